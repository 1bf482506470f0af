#pragma once

// The engine behind TextReader, one per build: read/tesseract_engine.cpp where
// the build has Tesseract, read/no_engine.cpp where it has none.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "read/picture.h"

namespace vex::read {

class Engine {
public:
    virtual ~Engine() = default;
    // The UTF-8 text read in picture; nothing when nothing was read.
    [[nodiscard]] virtual std::optional<std::string> read(const GreyPicture& picture) = 0;
};

// Makes an engine from the model in dataDirectory (slow: some tenths of a
// second); null when there is no model there or no engine in this build.
[[nodiscard]] std::unique_ptr<Engine> makeEngine(const std::filesystem::path& dataDirectory);

}  // namespace vex::read
