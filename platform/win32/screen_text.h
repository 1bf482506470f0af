#pragma once

// Conversion between GBK texts and what the Win32 controls show (UTF-16), with
// the program's own GBK codec, so both builds apply one rule. Every text crosses
// between the program and the screen here and nowhere else.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace vex::platform {

// GBK bytes as screen text, cut as shownPart cuts it (with an ellipsis); bytes
// that are no GBK character show as U+FFFD.
[[nodiscard]] std::wstring toScreen(std::string_view gbk);
// The same, never cut: for the clipboard, where the whole text is wanted.
[[nodiscard]] std::wstring toScreenWhole(std::string_view gbk);
// Screen text as GBK bytes; characters GBK cannot hold become kUnmappable.
[[nodiscard]] Text fromScreen(std::wstring_view screen);

// UTF-8 for a console or a pipe that is not a console.
[[nodiscard]] std::string toUtf8(std::wstring_view text);

}  // namespace vex::platform
