#pragma once

// Vectorised byte searches for the bank scan.

#include <cstddef>
#include <string_view>

namespace vex::bank {

// Position of the first occurrence of needle (non-empty) in hay, bytes only, or npos.
[[nodiscard]] std::size_t findBytes(std::string_view hay, std::string_view needle);

// Position of the first CR or LF in hay, or npos.
[[nodiscard]] std::size_t findLineBreak(std::string_view hay);

// The line break (platform/lines.h) at or after `from` in text, or its end.
[[nodiscard]] inline std::size_t lineBreakAt(std::string_view text, std::size_t from) {
    if (from >= text.size()) return text.size();
    const std::size_t b = findLineBreak(text.substr(from));
    return b == std::string_view::npos ? text.size() : from + b;
}

}  // namespace vex::bank
