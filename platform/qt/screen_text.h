#pragma once

// Conversion between GBK texts and what the widgets show. Every text crosses
// between the program and the screen here and nowhere else.

#include <QString>
#include <string_view>

#include "platform/text.h"

namespace vex::platform {

// GBK bytes as screen text, cut as shownPart cuts it (with an ellipsis); bytes that are no GBK
// character show as U+FFFD.
[[nodiscard]] QString toScreen(std::string_view gbk);

// The same, never cut: for the clipboard, where the whole text is wanted.
[[nodiscard]] QString toScreenWhole(std::string_view gbk);

// Screen text as GBK bytes; characters GBK cannot hold become kUnmappable.
[[nodiscard]] Text fromScreen(const QString& screen);

}  // namespace vex::platform
