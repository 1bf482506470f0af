#pragma once

// The screen as pictures: the region a player drags over the frozen screen, and
// what the screen shows in a region. The program is aware of each monitor's
// DPI (its manifest), so screen coordinates here are real pixels.

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <optional>

#include "window/window_core.h"

namespace vex::platform {

// Freezes the whole desktop (every monitor), shows it dimmed in a topmost
// window and lets the player drag a rectangle; Esc, a right click or a click
// without a drag cancels.
[[nodiscard]] std::optional<Rect> selectScreenRegion(HWND owner, const RegionQuestion& question);

// What the screen shows in region now, ARGB, without this program's windows:
// BitBlt from the screen's DC where Windows keeps them out of it
// (excludeFromCapture), else from the DC of the other program's window under
// the region.
[[nodiscard]] std::optional<ScreenPicture> grabScreenRegion(const Rect& region);

// Keeps a window of this program out of every picture of the screen where
// Windows can (10 version 2004 and later); false where it cannot.
bool excludeFromCapture(HWND hwnd);

}  // namespace vex::platform
