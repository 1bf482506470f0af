#pragma once

// The bank's line format: a question line begins with the question marker, and
// the line after it is its answer. Lines end as text/lines.h says.

#include <string_view>

namespace vex::bank {

// A question line begins with these two bytes.
inline constexpr std::string_view kQuestionMarker = "Q(";

// True when the line's first two bytes are the question marker.
[[nodiscard]] constexpr bool isQuestionLine(std::string_view line) {
    return line.substr(0, kQuestionMarker.size()) == kQuestionMarker;
}

}  // namespace vex::bank
