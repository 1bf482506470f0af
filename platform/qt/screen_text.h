#pragma once

// Conversion between the program's texts and what the widgets show, and between
// paths and Qt's. Every text crosses between the program and the screen here and
// nowhere else.

#include <QString>
#include <filesystem>
#include <string_view>

#include "text/text.h"

namespace vex::platform {

// Text in the program's form (GBK, and GB18030's four-byte sequences) as screen
// text, cut as shownPart cuts it (with an ellipsis); bytes that are no character
// show as U+FFFD.
[[nodiscard]] QString toScreen(std::string_view gbk);

// The same, never cut: for the clipboard, where the whole text is wanted.
[[nodiscard]] QString toScreenWhole(std::string_view gbk);

// Screen text in the program's form: GBK bytes, and GB18030's four bytes for a
// character GBK does not hold; a code point no bytes decode to (a lone
// surrogate, U+E5E5) becomes kUnmappable.
[[nodiscard]] Text fromScreen(const QString& screen);

// A path as Qt's file classes take it, and back: UTF-8 on the file system here.
[[nodiscard]] QString toQtPath(const std::filesystem::path& path);
[[nodiscard]] std::filesystem::path fromQtPath(const QString& path);

}  // namespace vex::platform
