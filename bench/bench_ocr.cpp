// The reading engine on line pictures (binary PPM, as tests/data/ocr/lines/
// holds them): the engine's making, each line's reading, and the process's peak
// resident memory with the engine made and every line read. bench/ocr prints
// these beside ONNX Runtime's on the same lines.
//
//   vex_bench_ocr MODEL_DIR RUNS PICTURE.ppm...
// Prints "NAME WIDTH MS" per picture (the median of RUNS readings), then
// "engine MS" (the median of 5 makings) and "peak-rss-kb KB" (before the
// makings, which hold two engines for a moment).

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "read/engine.h"
#include "read/ocr_network.h"
#include "support/ppm_picture.h"

namespace {

template <typename F>
double timeMs(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: vex_bench_ocr MODEL_DIR RUNS PICTURE.ppm...\n");
        return 2;
    }
    const std::filesystem::path model = argv[1];
    const int runs = std::max(1, std::atoi(argv[2]));
    std::unique_ptr<vex::read::Engine> engine = vex::read::makeEngine(model);
    if (!engine) {
        std::fprintf(stderr, "vex_bench_ocr: no model in %s\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const vex::read::Picture line = vex::test::loadPpm(argv[i]);
        if (line.pixels.empty()) {
            std::fprintf(stderr, "vex_bench_ocr: cannot read %s\n", argv[i]);
            return 1;
        }
        (void)engine->readLine(line);  // the buffers grown once
        std::vector<double> times;
        for (int r = 0; r < runs; ++r)
            times.push_back(timeMs([&] { (void)engine->readLine(line); }));
        std::printf("%s %d %.2f\n", std::filesystem::path(argv[i]).filename().string().c_str(),
                    vex::read::networkInput(line).width, median(times));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::vector<double> makings;
    for (int i = 0; i < 5; ++i) {
        engine.reset();
        makings.push_back(timeMs([&] { engine = vex::read::makeEngine(model); }));
    }
    std::printf("engine %.1f\n", median(makings));
    std::printf("peak-rss-kb %ld\n", usage.ru_maxrss);
    return 0;
}
