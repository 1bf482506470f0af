#pragma once

// The modal whole-number dialog of the Win32 build: a prompt, one field, 确定 and
// 取消. It stays open until its text is a whole number (parseWholeNumber).

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <cstdint>
#include <optional>

#include "window/window_core.h"

namespace vex::platform {

// Shows the dialog over owner; the number confirmed, or nothing when cancelled.
[[nodiscard]] std::optional<std::int32_t> askNumber(HWND owner, const NumberQuestion& question);

// The dialog's controls, for tests that answer it.
enum NumberDialogId : int { kNumberPromptId = 300, kNumberFieldId };

}  // namespace vex::platform
