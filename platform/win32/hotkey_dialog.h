#pragma once

// The modal dialog of the Win32 build that asks for a new hotkey: a prompt and
// 取消. The next key pressed that makes a combination (hotkeyOfKeyPress) ends
// it; Esc alone cancels it.

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <optional>

#include "window/hotkey.h"
#include "window/window_core.h"

namespace vex::platform {

// Shows the dialog over owner; the combination pressed, or nothing when cancelled.
[[nodiscard]] std::optional<Hotkey> askHotkey(HWND owner, const HotkeyQuestion& question);

// The dialog's prompt, for tests that read it.
enum HotkeyDialogId : int { kHotkeyPromptId = 310 };

}  // namespace vex::platform
