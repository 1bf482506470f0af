#pragma once

// The Win32 window behind the program's window, for the console's close and for
// tests that drive it by messages.

// clang-format off
#include <windows.h>
// clang-format on

#include "window/main_window.h"

namespace vex::platform {

// Null when the window runs on another toolkit (a test's own).
[[nodiscard]] HWND nativeWindow(const MainWindow& window);

}  // namespace vex::platform
