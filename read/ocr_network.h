#pragma once

// PaddleOCR's PP-OCRv4 text-line recogniser, run in process: the network that
// tools/gen_ocr_model.py writes into the model file, and the picture as it takes
// it. read/ocr_engine.cpp reads lines with it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "read/picture.h"

namespace vex::read {

namespace detail {
struct Kernels;  // read/ocr_kernels.h
}

// The model file's name in the model directory (the build writes it there from
// PaddleOCR's ch_PP-OCRv4_rec_infer.onnx and its dictionary).
inline constexpr std::string_view kRecognitionModelName = "ppocr-rec.model";

// The network's input: a line's picture scaled to kNetworkHeight pixels, its
// width as its aspect gives it (at least kNetworkMinWidth, the rest zero), the
// values v / 127.5 - 1, three planes in the order blue, green, red, each row by
// row.
inline constexpr int kNetworkHeight = 48;
inline constexpr int kNetworkMinWidth = 320;
struct NetworkInput {
    int width = 0;
    std::vector<float> values;  // 3 x kNetworkHeight x width
};

// line as the network takes it, scaled as PaddleOCR scales it (bilinear, pixel
// centres aligned, as OpenCV's resize); a line wider than kNetworkMaxWidth after
// scaling is squeezed to it. Empty (width 0) for an empty picture.
inline constexpr int kNetworkMaxWidth = 4800;
[[nodiscard]] NetworkInput networkInput(const Picture& line);

// For each time step (8 pixels of the input's width), the class the network
// gives the highest probability and that probability. Class 0 is CTC's blank,
// class i the i-th key, the class after the last key a space.
struct StepReadings {
    std::vector<int> best;
    std::vector<float> probability;
};

class OcrNetwork {
public:
    // The network in file, or null when it is missing or not a model this
    // engine reads.
    [[nodiscard]] static std::unique_ptr<OcrNetwork> load(const std::filesystem::path& file);
    ~OcrNetwork();
    OcrNetwork(const OcrNetwork&) = delete;
    OcrNetwork& operator=(const OcrNetwork&) = delete;

    // Runs the network on input (not empty). Not to be called from two threads
    // at once: the working buffers are kept from one line to the next.
    [[nodiscard]] StepReadings run(const NetworkInput& input);
    // The same with the given kernels, whichever this processor would run.
    [[nodiscard]] StepReadings run(const NetworkInput& input, const detail::Kernels& kernels);

    // The dictionary: key i - 1 is class i (UTF-8).
    [[nodiscard]] const std::vector<std::string>& keys() const;

    struct Model;  // the layers, the keys and the working buffers (read/ocr_network.cpp)

private:
    explicit OcrNetwork(std::unique_ptr<Model> model);
    std::unique_ptr<Model> model_;
};

}  // namespace vex::read
