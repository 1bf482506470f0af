// The engine: PaddleOCR's PP-OCRv4 recogniser (read/ocr_network.h) and CTC's
// greedy decoding of what it gives.

#include <algorithm>
#include <cstddef>

#include "read/engine.h"
#include "read/ocr_network.h"

namespace vex::read {

namespace {

// The number of code points in UTF-8 text (its bytes that start one).
std::size_t codePoints(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

class OcrEngine final : public Engine {
public:
    explicit OcrEngine(std::unique_ptr<OcrNetwork> network) : network_(std::move(network)) {}

    std::optional<LineReading> readLine(const Picture& line) override {
        const NetworkInput input = networkInput(line);
        if (input.width == 0) return std::nullopt;
        const StepReadings steps = network_->run(input);
        // Each run of one class is one character, and the blank (0) none; a
        // character's probability is the best of its run's.
        const std::vector<std::string>& keys = network_->keys();
        LineReading reading;
        int previous = 0;
        for (std::size_t t = 0; t < steps.best.size(); ++t) {
            const int c = steps.best[t];
            const float p = steps.probability[t];
            if (c == previous) {
                if (c != 0) {
                    float& last = reading.confidence.back();
                    last = std::max(last, p);
                }
                continue;
            }
            previous = c;
            if (c == 0) continue;
            const std::size_t key = static_cast<std::size_t>(c - 1);
            const std::string& text = key < keys.size() ? keys[key] : space_;
            reading.text += text;
            // A key of several code points gives each of them the probability.
            reading.confidence.insert(reading.confidence.end(), codePoints(text), p);
        }
        if (reading.text.empty()) return std::nullopt;
        return reading;
    }

private:
    const std::string space_ = " ";  // the class after the last key
    std::unique_ptr<OcrNetwork> network_;
};

}  // namespace

std::unique_ptr<Engine> makeEngine(const std::filesystem::path& modelDirectory) {
    std::unique_ptr<OcrNetwork> network =
        OcrNetwork::load(modelDirectory / std::string(kRecognitionModelName));
    if (!network) return nullptr;
    return std::make_unique<OcrEngine>(std::move(network));
}

}  // namespace vex::read
