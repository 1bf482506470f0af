#pragma once

// The engine behind TextReader: it reads one line of text in a picture.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "read/picture.h"

namespace vex::read {

// One line read: its text (UTF-8) and, for each of its characters (code
// points), the probability the engine gave it.
struct LineReading {
    std::string text;
    std::vector<float> confidence;
};

class Engine {
public:
    virtual ~Engine() = default;
    // Reads the one line of text that line holds (a colour picture of any size,
    // as captured); nothing when nothing was read.
    [[nodiscard]] virtual std::optional<LineReading> readLine(const Picture& line) = 0;
};

// Makes an engine from the model in modelDirectory (some tenths of a second at
// most); null when there is no readable model there.
[[nodiscard]] std::unique_ptr<Engine> makeEngine(const std::filesystem::path& modelDirectory);

}  // namespace vex::read
