// Reads one line of Chinese from an 8-bit PGM picture with the Tesseract and
// Leptonica linked into this program, the model chi_sim.traineddata taken from
// the given folder, and writes the text as UTF-8 to standard output and how
// long the engine took to standard error. tests/win32/run compares the text.
//   Usage: vex_ocr_smoke MODEL_FOLDER PICTURE.pgm
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

struct GreyPicture {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

// A binary PGM ("P5") with a maximum of 255: one byte a pixel.
bool readPgm(const char* path, GreyPicture& picture) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    if (!(in >> magic >> picture.width >> picture.height >> maximum) || magic != "P5" ||
        maximum != 255 || picture.width <= 0 || picture.height <= 0)
        return false;
    in.get();  // the one white-space character before the pixels
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    in.read(reinterpret_cast<char*>(picture.pixels.data()),
            static_cast<std::streamsize>(picture.pixels.size()));
    return in.gcount() == static_cast<std::streamsize>(picture.pixels.size());
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vex_ocr_smoke MODEL_FOLDER PICTURE.pgm\n");
        return 2;
    }
    GreyPicture picture;
    if (!readPgm(argv[2], picture)) {
        std::fprintf(stderr, "not an 8-bit PGM: %s\n", argv[2]);
        return 2;
    }
    // Leptonica built without image libraries would report each one missing.
    setMsgSeverity(L_SEVERITY_NONE);

    auto start = std::chrono::steady_clock::now();
    tesseract::TessBaseAPI engine;
    if (engine.Init(argv[1], "chi_sim", tesseract::OEM_LSTM_ONLY) != 0) {
        std::fprintf(stderr, "no engine: chi_sim.traineddata not read from %s\n", argv[1]);
        return 1;
    }
    double initMs = millisecondsSince(start);
    engine.SetPageSegMode(tesseract::PSM_SINGLE_LINE);

    start = std::chrono::steady_clock::now();
    engine.SetImage(picture.pixels.data(), picture.width, picture.height, 1, picture.width);
    std::unique_ptr<char[]> text(engine.GetUTF8Text());
    double readMs = millisecondsSince(start);
    if (!text) {
        std::fprintf(stderr, "no text\n");
        return 1;
    }
    std::fputs(text.get(), stdout);
    std::fprintf(stderr, "engine made in %.0f ms, line read in %.0f ms\n", initMs, readMs);
    engine.End();
    return 0;
}
