#pragma once

// The Qt window behind the program's window, for tests and the tools that drive
// it as a player does.

#include <QMainWindow>

#include "window/main_window.h"

namespace vex::platform {

// Null when the window runs on another toolkit (a test's own).
[[nodiscard]] QMainWindow* nativeWindow(const MainWindow& window);

}  // namespace vex::platform
