#pragma once

// What a toolkit does for the window: the primitives of its controls. Which key
// does what, which row is current and what a menu item runs is the window's own
// (platform/main_window.cpp); a backend creates the controls, draws, and reports
// its events to the window in its terms (window_core.h). Texts are GBK.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "text/text.h"
#include "window/window_core.h"

namespace vex::platform {

class MainWindow;

class WindowToolkit {
public:
    virtual ~WindowToolkit() = default;

    // The list now holds `count` rows (read through MainWindow::rowText);
    // `appended` when its earlier rows stayed as they were.
    virtual void setRowCount(List list, std::size_t count, bool appended) = 0;
    // Makes row the current and selected row of the list, scrolled into view
    // when `scroll`; -1 leaves the list without one. Reports no choice back.
    virtual void showSelection(List list, std::int64_t row, bool scroll) = 0;
    // The marks of the list's rows changed.
    virtual void repaintRows(List list) = 0;
    // How many rows the list shows whole at once; at least 1.
    [[nodiscard]] virtual std::int64_t pageRows(List list) const = 0;
    // Scrolls the list so that row is its top row (or as near as its rows allow),
    // current row untouched. Reports the scroll back through MainWindow::listScrolled.
    virtual void showTopRow(List list, std::int64_t row) = 0;

    // Gives the edit box the keyboard with the caret at the end of its text.
    virtual void focusEditAtEnd() = 0;
    // Gives the control the keyboard as Tab does: the edit box with its whole text
    // selected; a list choosing no row by itself (MainWindow::listFocused).
    virtual void focusControl(Control control) = 0;
    // The control that has the keyboard within the window, if one has (none:
    // the menu bar has it, or nothing has).
    [[nodiscard]] virtual std::optional<Control> focusedControl() const = 0;
    // Gives the control the keyboard back as it had it: the edit box's text as
    // it was, a list's current row untouched.
    virtual void refocusControl(Control control) = 0;
    [[nodiscard]] virtual Text editText() const = 0;
    // Replaces the edit box's text; the change is reported as typing's is.
    virtual void setEditText(std::string_view text) = 0;

    // Shows the text in the status bar at once, even when the caller then blocks;
    // the whole text also shows where the player rests the mouse on it, as it
    // may be longer than the bar.
    virtual void showStatus(std::string_view text) = 0;
    // Calls MainWindow::statusTimerFired once, `milliseconds` from now, from the
    // event loop; a new start replaces the one running.
    virtual void startStatusTimer(int milliseconds) = 0;
    virtual void setMenuChecked(MenuItem item, bool checked) = 0;
    // Replaces the item's text: its caption, then after a tab the key it runs
    // by, which the menu shows right-aligned as the desktop shows shortcuts.
    virtual void setMenuText(MenuItem item, std::string_view text) = 0;
    virtual void setVisible(bool visible) = 0;
    // Switches the flag on the existing native window, without hiding or recreating it.
    virtual void setAlwaysOnTop(bool onTop) = 0;
    [[nodiscard]] virtual bool alwaysOnTop() const = 0;
    // Puts the text on the clipboard, whole. Every change of the clipboard, this
    // one too, comes back through MainWindow::clipboardChanged.
    virtual void copyToClipboard(std::string_view text) = 0;

    // The modal whole-number dialog: it stays open until its text is a whole
    // number (parseWholeNumber) or it is cancelled. Nothing when cancelled.
    [[nodiscard]] virtual std::optional<std::int32_t> askNumber(const NumberQuestion& question) = 0;
    // The system's modal dialog for opening one existing file. Nothing when cancelled.
    [[nodiscard]] virtual std::optional<std::filesystem::path> askOpenFile(
        const FileQuestion& question) = 0;
    // Ends the open dialog, if any, as its Cancel would.
    virtual void cancelDialog() = 0;

    // The system-wide key of a use: replaces the combination registered for it
    // before, if any; nothing registers none. Presses come back through
    // MainWindow::hotkeyPressed, wherever the keyboard is.
    [[nodiscard]] virtual HotkeyResult setHotkey(HotkeyUse use, std::optional<Hotkey> hotkey) = 0;
    // False where the desktop gives programs no system-wide keys.
    [[nodiscard]] virtual bool hotkeysAvailable() const = 0;
    // True when the window is the active one, with the keyboard.
    [[nodiscard]] virtual bool isActive() const = 0;
    // Shows the window (restored when minimised), raises it and makes it the
    // active window, as the system allows a program answering a hotkey; the
    // window that was active before is remembered for giveBackKeyboard.
    virtual void activate() = 0;
    // Makes the window that was active before activate() the active one again.
    virtual void giveBackKeyboard() = 0;
    // The modal dialog that asks for a new combination: while it waits it sees
    // every key, also one another program holds; a combination
    // HotkeyQuestion::refusal refuses keeps it open with that line shown.
    // Nothing when cancelled.
    [[nodiscard]] virtual std::optional<Hotkey> askHotkey(const HotkeyQuestion& question) = 0;

    // The modal selection of a screen region: the screen frozen and dimmed over
    // every monitor, the player drags a rectangle, Esc cancels. In the screen's
    // real pixels. Nothing when cancelled.
    [[nodiscard]] virtual std::optional<Rect> askScreenRegion(const RegionQuestion& question) = 0;
    // What the screen shows in the region (real pixels), as it is now, without
    // this program's own windows. Nothing when the desktop gives no picture.
    [[nodiscard]] virtual std::optional<ScreenPicture> captureScreen(const Rect& region) = 0;
    // How this desktop gives the screen's picture (None: 识题 cannot work
    // there at all).
    [[nodiscard]] virtual ScreenAccess screenAccess() const { return ScreenAccess::Open; }
    // The region reading takes from now on: a desktop that shares the screen
    // only on request is asked now, so that the first reading need not wait.
    virtual void readRegionChanged(const Rect& region) { (void)region; }
    // False where the desktop lets no program keep its window above the others.
    [[nodiscard]] virtual bool alwaysOnTopAvailable() const { return true; }

    // A repeating timer: MainWindow::watchTimerFired every intervalMs from the
    // event loop, until set again; 0 stops it.
    virtual void setWatchTimer(int intervalMs) = 0;
    // Runs task on the window's thread from the event loop, once the event
    // being handled has returned; callable from any thread. A task left when
    // the window is gone is dropped.
    virtual void post(std::function<void()> task) = 0;
    // The answer window: the text (GBK) in large letters in a window of its own
    // beside region (answerWindowPlace, on the screen that holds the region),
    // above every window, never activated, and transparent to the mouse;
    // nothing of it is ever in captureScreen's pictures. Shown again with each
    // text; hideAnswerWindow takes it away.
    virtual void showAnswerWindow(const Rect& region, std::string_view text) = 0;
    virtual void hideAnswerWindow() = 0;

    // Closes the window now; the close comes back through MainWindow::closeAsked.
    virtual void close() = 0;
    // The same, once the event being handled has returned to the event loop.
    virtual void closeLater() = 0;
};

}  // namespace vex::platform
