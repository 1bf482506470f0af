#pragma once

// Vectorised byte searches for the bank scan.

#include <cstddef>
#include <string_view>

namespace vex::bank {

// Position of the first occurrence of needle (non-empty) in hay, bytes only, or npos.
[[nodiscard]] std::size_t findBytes(std::string_view hay, std::string_view needle);

// Position of the first CR or LF in hay, or npos.
[[nodiscard]] std::size_t findLineBreak(std::string_view hay);

}  // namespace vex::bank
