// Reading a question off the screen, part by part, on one line of 16-pixel text
// (tests/data/ocr/plain.png, as a game shows its question): the picture split
// into its lines, the lines read by the engine, and the engine's making
// (which the program does once, at start, on a thread of its own).
//
//   vex_bench_read [google-benchmark flags]
// Each is repeated and reported by its median (--benchmark_repetitions to change).

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <string>

#include "read/picture.h"
#include "read/text_reader.h"

namespace {

vex::read::Picture loadPicture(const char* path) {
    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    vex::read::Picture p{image.width(), image.height(), {}};
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        p.pixels.insert(p.pixels.end(), row, row + image.width());
    }
    return p;
}

const std::string kModel(VEX_OCR_MODEL_DIR);

void split(benchmark::State& state, const vex::read::Picture& picture) {
    for (auto _ : state) benchmark::DoNotOptimize(vex::read::textLines(picture));
}

void readLine(benchmark::State& state, const vex::read::Picture& picture) {
    vex::read::TextReader reader(kModel);
    const auto lines = reader.read(picture);  // the engine made, and the line read once
    if (!lines || lines->empty()) {
        state.SkipWithError("the engine reads nothing: was its model made?");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(reader.read(picture));
}

// From the reader's construction to the engine's first answer, on a blank
// picture (which reads nothing at once).
void makeEngine(benchmark::State& state) {
    const vex::read::Picture blank{16, 16, std::vector<std::uint32_t>(256, 0xFFFFFFFF)};
    for (auto _ : state) {
        vex::read::TextReader reader(kModel);
        benchmark::DoNotOptimize(reader.read(blank));
    }
}

}  // namespace

int main(int argc, char** argv) {
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    const vex::read::Picture line = loadPicture(VEX_TEST_DATA "/ocr/plain.png");
    if (line.pixels.empty()) {
        std::fprintf(stderr, "cannot read %s\n", VEX_TEST_DATA "/ocr/plain.png");
        return 1;
    }
    benchmark::RegisterBenchmark("read/split", split, line)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(9)
        ->ReportAggregatesOnly();
    benchmark::RegisterBenchmark("read/read", readLine, line)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(9)
        ->ReportAggregatesOnly();
    benchmark::RegisterBenchmark("read/engine", makeEngine)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(5)
        ->ReportAggregatesOnly();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
