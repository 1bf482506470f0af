#pragma once

// The bank page, the bank file and its line format.

#include <filesystem>
#include <string_view>

#include "platform/paths.h"

namespace vex::bank {

// The portal page that holds the question bank.
inline constexpr std::string_view bankPageUrl = "http://www.17173.com/zhuanti/caizhi.shtml";

// The bank file's name beside the program, as the file system spells it.
inline const std::filesystem::path bankFileName = platform::pathFromUtf16(u"题库.tk");

// A question line begins with these two bytes; the line after it is its answer.
inline constexpr std::string_view kQuestionMarker = "Q(";

// True when the line's first two bytes are the question marker.
[[nodiscard]] constexpr bool isQuestionLine(std::string_view line) {
    return line.substr(0, kQuestionMarker.size()) == kQuestionMarker;
}

}  // namespace vex::bank
