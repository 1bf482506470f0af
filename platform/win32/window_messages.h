#pragma once

// The identifiers the Win32 window gives its controls and menu items, and the
// messages it takes from elsewhere in the program.

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

namespace vex::platform {

enum ControlId : int { kEditId = 100, kQuestionsId, kAnswersId, kStatusId };
// A menu item's command is kMenuFirst + its MenuItem.
inline constexpr int kMenuFirst = 200;
// The identifier of the window's hotkey registration of each use (WM_HOTKEY's
// wParam): kHotkeyId + the HotkeyUse.
inline constexpr int kHotkeyId = 1;
// The window's timer of WindowToolkit::startStatusTimer (WM_TIMER's wParam).
inline constexpr UINT_PTR kStatusTimerId = 1;

// Asks the window to close as the close button does, posted from another thread
// (a console's Ctrl+C): handled on the window's own.
inline constexpr UINT kRequestClose = WM_APP + 1;
// Posted by a result list to itself: gives the list view the row count the
// window set in the handler just ended (see ListView::setRowCount).
inline constexpr UINT kApplyRowCount = WM_APP + 2;
// Posted to the window by WindowToolkit::post, from any thread: runs the tasks
// waiting in the window's queue.
inline constexpr UINT kRunPosted = WM_APP + 3;
// The timer of the watch over the region (WM_TIMER's wParam), beside the
// status timer.
inline constexpr UINT_PTR kWatchTimerId = 2;

}  // namespace vex::platform
