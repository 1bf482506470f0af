#pragma once

// The font the Win32 build writes in: the system's message font (Microsoft
// YaHei UI on a Chinese Windows) at a DPI, for the window and whatever it shows
// over the screen.

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

namespace vex::platform {

// The message font at dpi dots per inch; the caller deletes it (DeleteObject).
// The screen's default font when the system gives none.
[[nodiscard]] HFONT createMessageFont(int dpi);

}  // namespace vex::platform
