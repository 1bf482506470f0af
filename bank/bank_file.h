#pragma once

// The bank page and the bank file.

#include <filesystem>
#include <string_view>

#include "text/paths.h"

namespace vex::bank {

// The portal page that holds the question bank.
inline constexpr std::string_view bankPageUrl = "http://www.17173.com/zhuanti/caizhi.shtml";

// The bank file's name beside the program, as the file system spells it.
inline const std::filesystem::path bankFileName = platform::pathFromUtf16(u"题库.tk");

}  // namespace vex::bank
