// A build without Tesseract: the reader is always unavailable.

#include "read/engine.h"

namespace vex::read {

std::unique_ptr<Engine> makeEngine(const std::filesystem::path&) {
    return nullptr;
}

}  // namespace vex::read
