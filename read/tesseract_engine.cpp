// The engine: Tesseract's LSTM recogniser with the Simplified Chinese model.

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>
#ifdef _OPENMP
#include <omp.h>
#endif

#include "read/engine.h"
#include "read/text_reader.h"

namespace vex::read {

namespace {

class TesseractEngine final : public Engine {
public:
    bool init(const std::filesystem::path& dataDirectory) {
        // The model is looked for as DIRECTORY/chi_sim.traineddata; without it
        // Init would print its complaint and fail, so say nothing and fail here.
        std::error_code error;
        const std::filesystem::path model =
            dataDirectory / (std::string(kModelName) + ".traineddata");
        if (!std::filesystem::is_regular_file(model, error)) return false;
        // Leptonica prints to stderr whatever it finds odd; the program has no
        // console to show it on, and nothing in it is for the player.
        setMsgSeverity(L_SEVERITY_NONE);
        // Tesseract opens the model with the narrow fopen: on Windows the path in
        // the system's code page, as string() gives it. A folder whose name the
        // code page cannot spell has no model to read.
        std::string directory;
        try {
            directory = dataDirectory.string();
        } catch (const std::exception&) {
            return false;
        }
        const std::string language(kModelName);
        // Tesseract's own messages (a resolution guessed, a line too small) go to
        // its debug file, from the start: the null device (VEX_NULL_DEVICE, set
        // per system).
        const std::vector<std::string> variables{"debug_file"}, settings{VEX_NULL_DEVICE};
        if (api_.Init(directory.c_str(), language.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0,
                      &variables, &settings, false) != 0)
            return false;
        // One line at a time: the reader has cut the picture into its lines.
        api_.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
        return true;
    }

    ~TesseractEngine() override { api_.End(); }

    std::optional<LineReading> readLine(const Picture& line) override {
        const GreyPicture picture = preparePicture(line);
        if (picture.width <= 0 || picture.height <= 0) return std::nullopt;
#ifdef _OPENMP
        // A Tesseract built with OpenMP (Debian's) runs parts of a line on
        // several threads: as many as the machine has cores free, not a fixed
        // four, or on a busy two-core machine the line waits for threads that
        // wait for a core (measured: 225 ms against 46 ms). Set on the thread
        // that reads, as OpenMP keeps it per thread.
        omp_set_dynamic(1);
#endif
        api_.SetImage(picture.pixels.data(), picture.width, picture.height, 1, picture.width);
        // A prepared line is about 36 pixels tall, as 10-point text is at 300 dpi.
        api_.SetSourceResolution(300);
        if (api_.Recognize(nullptr) != 0) {
            api_.Clear();
            return std::nullopt;
        }
        // Symbol by symbol, with its confidence (0 to 100); the spaces between
        // words as the text has them.
        LineReading reading;
        const std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
        if (it) {
            constexpr auto kSymbol = tesseract::RIL_SYMBOL;
            do {
                const std::unique_ptr<char[]> symbol(it->GetUTF8Text(kSymbol));
                if (!symbol) continue;
                if (it->IsAtBeginningOf(tesseract::RIL_WORD) && !reading.text.empty()) {
                    reading.text += ' ';
                    reading.confidence.push_back(1.0F);
                }
                const float confidence = std::clamp(it->Confidence(kSymbol) / 100.0F, 0.0F, 1.0F);
                for (const char* c = symbol.get(); *c; ++c) {
                    reading.text += *c;
                    // One probability a code point: at each byte that begins one.
                    if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80)
                        reading.confidence.push_back(confidence);
                }
            } while (it->Next(tesseract::RIL_SYMBOL));
        }
        api_.Clear();
        if (reading.text.empty()) return std::nullopt;
        return reading;
    }

private:
    tesseract::TessBaseAPI api_;
};

}  // namespace

std::unique_ptr<Engine> makeEngine(const std::filesystem::path& dataDirectory) {
    auto engine = std::make_unique<TesseractEngine>();
    if (!engine->init(dataDirectory)) return nullptr;
    return engine;
}

}  // namespace vex::read
