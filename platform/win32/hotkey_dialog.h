#pragma once

// The modal dialog of the Win32 build that asks for a new hotkey: a prompt, the
// combination in use, the line saying why a combination was refused, and 取消.
// While it waits it sees every key; the next key pressed that makes a
// combination (hotkeyOfKeyPress) the question does not refuse ends it; Esc
// alone cancels it.

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <functional>
#include <optional>

#include "window/hotkey.h"
#include "window/window_core.h"

namespace vex::platform {

// Shows the dialog over owner; the combination pressed, or nothing when cancelled.
[[nodiscard]] std::optional<Hotkey> askHotkey(HWND owner, const HotkeyQuestion& question);

// The dialog's texts, for tests that read them.
enum HotkeyDialogId : int { kHotkeyPromptId = 310, kHotkeyInUseId, kHotkeyRefusedId };

}  // namespace vex::platform
