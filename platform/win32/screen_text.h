#pragma once

// Conversion between the program's texts and what the Win32 controls show
// (UTF-16), with the program's own codec, so both builds apply one rule. Every
// text crosses between the program and the screen here and nowhere else.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "text/text.h"

namespace vex::platform {

// Text in the program's form (GBK, and GB18030's four-byte sequences) as screen
// text, cut as shownPart cuts it (with an ellipsis); bytes that are no character
// show as U+FFFD.
[[nodiscard]] std::wstring toScreen(std::string_view gbk);
// The same, never cut: for the clipboard, where the whole text is wanted.
[[nodiscard]] std::wstring toScreenWhole(std::string_view gbk);
// Screen text in the program's form: GBK bytes, and GB18030's four bytes for a
// character GBK does not hold; a code point no bytes decode to (a lone
// surrogate, U+E5E5) becomes kUnmappable.
[[nodiscard]] Text fromScreen(std::wstring_view screen);

}  // namespace vex::platform
