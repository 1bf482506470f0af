#pragma once

// The program's one window, seen through the operations the handlers use. It
// holds the window's policy, once for every toolkit: the rows of both lists and
// their current rows, the menus and what each runs, the keys, the marks, the
// dialogs' rules and the close. The controls are a toolkit's (window_toolkit.h);
// nothing of a toolkit shows here. Texts in and out are GBK.

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "text/rows.h"
#include "text/text.h"
#include "window/event_gate.h"
#include "window/window_core.h"

namespace vex::platform {

class WindowToolkit;

class MainWindow {
public:
    using ToolkitFactory = std::function<std::unique_ptr<WindowToolkit>(MainWindow&)>;

    // Builds the window with its controls and menus, hidden, on the toolkit
    // makeToolkit gives: the system's (platform::makeWindowToolkit) or a test's own.
    explicit MainWindow(const ToolkitFactory& makeToolkit);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // ---- What the handlers use

    // Binds the routing table and raises the created event.
    void loadWindow(WindowHandlers handlers);

    // Asks the window to close as the close button does, and cancels an open
    // dialog first. While a handler runs, the close waits until it has returned.
    void requestClose();
    // Stopped once a close was asked for while a handler runs: whatever that
    // handler waits for (a download) gives up, so the close follows at once.
    [[nodiscard]] std::stop_token closeToken() const { return gate_.closeToken(); }

    void listClear(List list);
    void listAppend(List list, std::string_view text);
    // Empties the list and gives its row storage, memory included, to be filled and
    // handed back through listAppendRows: a search reuses the last one's memory.
    [[nodiscard]] Rows listTakeRows(List list);
    // Makes room for `rows` rows now, so that a search listing that many writes
    // into memory the program already has (see Rows::prepare).
    void listPrepareRows(List list, std::size_t rows);
    // Appends many rows at once; the list converts only the rows it paints.
    void listAppendRows(List list, Rows&& rows);
    [[nodiscard]] Text listItemText(List list, std::int64_t index) const;
    [[nodiscard]] std::int64_t listCount(List list) const;
    // The current row, or -1 when none.
    [[nodiscard]] std::int64_t listSelection(List list) const;
    // Makes a row current without raising the selection event and scrolls it into
    // view; an index that names no row leaves the list without a current row.
    void setListSelection(List list, std::int64_t index);
    // How many rows the list shows whole at once; at least 1.
    [[nodiscard]] std::int64_t listPageRows(List list) const;
    // Marks in each row the list paints what marker gives for it; an empty
    // marker marks nothing.
    void setListMarker(List list, RowMarker marker);

    [[nodiscard]] Text editContent() const;
    // Replaces the edit box's text; raises the content-changed event as typing does.
    void setEditContent(std::string_view text);
    // The edit box's text searched again, as if it had just been set.
    void searchEditAgain();
    // Puts the text on the clipboard, whole.
    void copyToClipboard(std::string_view text);
    // Shows the text at once, even when the caller then blocks.
    void setStatusText(std::string_view text);
    [[nodiscard]] Text statusText() const;
    // Shows a notice in the status bar after what it shows now, once that has
    // been there kNoticeDelayMs and no handler runs; notices before it come
    // first, each there at least kNoticeReadMs. A text written meanwhile (a
    // search's answer, a load's result) puts the notice off until that text
    // has had its kNoticeDelayMs too. The last notice stays, as any text does.
    void showStatusNotice(std::string_view text);
    static constexpr int kNoticeDelayMs = 3000;
    static constexpr int kNoticeReadMs = 6000;

    void setWindowVisible(bool visible);
    // Switches the flag on the existing native window, without hiding or recreating it.
    void setWindowAlwaysOnTop(bool onTop);
    [[nodiscard]] bool windowAlwaysOnTop() const;

    [[nodiscard]] bool menuChecked(MenuItem item) const;
    void setMenuChecked(MenuItem item, bool checked);

    // Registers the combination of a use (none: no hotkey for it). The menu
    // items it runs show the combination while it is registered.
    [[nodiscard]] HotkeyResult setHotkey(HotkeyUse use, std::optional<Hotkey> hotkey);
    [[nodiscard]] bool hotkeysAvailable() const;
    // The dialog that asks for a new combination of a use; it shows the one in
    // use, and refuses the other use's and one another program holds (the
    // combination it gives is registered already). Nothing when cancelled.
    [[nodiscard]] std::optional<Hotkey> askHotkey(HotkeyUse use);
    // The region of the screen the player drags. Nothing when cancelled.
    [[nodiscard]] std::optional<Rect> askScreenRegion();
    // What the screen shows in region now, without this program's windows;
    // nothing when the desktop gives no picture.
    [[nodiscard]] std::optional<ScreenPicture> captureScreen(const Rect& region);
    // How this desktop gives the screen's picture (None: 识题 cannot work
    // there at all).
    [[nodiscard]] ScreenAccess screenAccess() const;
    // The region reading takes from now on.
    void readRegionChanged(const Rect& region);
    // False where 总是在最前 can have no effect.
    [[nodiscard]] bool alwaysOnTopAvailable() const;

    // Looks at the region every intervalMs (WindowHandlers::watchTick) from the
    // event loop, skipped while a handler runs (a dialog, a download); 0 stops.
    void setWatchInterval(int intervalMs);
    // Runs task as a handler on the window's thread, from the event loop;
    // callable from any thread. While another handler runs it waits for the
    // next look (or the next task).
    void runOnWindowThread(std::function<void()> task);
    // The answer window beside region, showing text; hidden.
    void showAnswerWindow(const Rect& region, std::string_view text);
    void hideAnswerWindow();
    // The player is typing: the window is active and the edit box was changed
    // by typing since the program last set its text.
    [[nodiscard]] bool playerTyping() const;

    // Modal whole-number dialog (parseWholeNumber's numbers). Confirmed: stores the
    // number in value, gives true. Cancelled: value unchanged, false. An empty
    // title keeps the default title.
    bool inputBox(std::string_view prompt, std::string_view title, std::string_view initial,
                  std::int32_t& value);
    // The system's dialog for choosing a bank file. Nothing when cancelled.
    [[nodiscard]] std::optional<std::filesystem::path> chooseBankFile();

    // ---- What the toolkit reports, in the window's terms, and reads

    void menuChosen(MenuItem item);
    // A menu of the menu bar opened, and the menus all closed again (chosen
    // from or not): the keyboard goes back to the control that had it, wherever
    // the toolkit put it meanwhile.
    void menuOpened();
    void menuClosed();
    // The window became the active one: when no control has the keyboard, the
    // edit box takes it, so that typing always arrives somewhere.
    void windowActivated();
    // The edit box's text changed, by typing or by program.
    void editChanged();
    // A key pressed in the edit box / in a list: acts on it, and says where it goes.
    [[nodiscard]] KeyRoute editKey(Key key);
    [[nodiscard]] KeyRoute listKey(List list, Key key);
    // The user chose a row of the list: a click on it (the current row too), or a
    // key or drag that made it current. -1: a click on no row (below the last one).
    void rowSelected(List list, std::int64_t row);
    // A double-click on a row.
    void rowActivated(List list, std::int64_t row);
    // The list got the keyboard. The toolkit may have made a row current by itself.
    void listFocused(List list);
    // The list now shows `top` as its top row, by the user's wheel, scroll bar or
    // keys or by the toolkit itself: the other list is scrolled to the same row,
    // so that each question stays beside its answer.
    void listScrolled(List list, std::int64_t top);
    // The toolkit changed the list's selection by itself, with no row chosen (a
    // Ctrl+click unselecting the current row): the current row shows again.
    void keepSelection(List list);
    // The close button or its like: true when the window may close now (the close
    // handler has run); false when it waits for a running handler.
    [[nodiscard]] bool closeAsked();
    // The timer of WindowToolkit::startStatusTimer ran out.
    void statusTimerFired();
    // The session ends: the process may not outlive this call.
    void sessionEnding();
    // A file dropped on the window.
    void fileDropped(const std::filesystem::path& file);
    // The program was started again (window/second_start.h): the window comes
    // to the front, restored when minimised, with the keyboard in the edit box,
    // and a source the start named is loaded as 打开题库文件… loads a file. While
    // a handler runs (a download, a dialog), the source waits for its end; a
    // later one replaces it.
    void startedAgain(BankSource source);
    // A hotkey was pressed. The window's: the window comes to the front with the
    // keyboard in the edit box, its text selected so that typing replaces it;
    // pressed while the window is active, the keyboard goes back where it was.
    // The reading one: the question is read (WindowHandlers::readQuestion), and
    // the window stays as it is.
    void hotkeyPressed(HotkeyUse use);
    // The clipboard now holds text (GBK), put there by this program (ownCopy) or
    // another. While 搜索剪贴板 is checked, another program's text gives the
    // edit box its keyword (clipboardKeyword), searched as typing is.
    void clipboardChanged(std::string_view text, bool ownCopy);
    // The watch timer (setWatchInterval) came round.
    void watchTimerFired();
    // A row's text, "" for an index that names no row, and its marks as shown.
    [[nodiscard]] std::string_view rowText(List list, std::int64_t row) const;
    [[nodiscard]] std::vector<ScreenRange> rowMarks(List list, std::int64_t row) const;

    // The toolkit the window runs on (a backend's gives its native window).
    [[nodiscard]] WindowToolkit& toolkit() const { return *toolkit_; }

private:
    struct ListState {
        Rows rows;
        std::int64_t current = -1;
        RowMarker marker;
    };
    ListState& state(List list) { return lists_[static_cast<std::size_t>(list)]; }
    const ListState& state(List list) const { return lists_[static_cast<std::size_t>(list)]; }
    void dispatch(const std::function<void()>& handler);
    void rowsChanged(List list, bool appended);
    KeyRoute keyPressed(Control control, KeyRule rule);
    void showRow(List list, bool scroll);
    void comeToFront();
    void runWaiting();

    WindowHandlers handlers_;
    std::array<ListState, 2> lists_;
    std::vector<bool> checked_;  // by MenuItem
    Text statusText_;
    std::deque<Text> notices_;                // shown in turn after the status bar's text
    bool noticeTimer_ = false;                // the status timer runs
    bool followingScroll_ = false;            // one list is being scrolled to the other's top row
    std::optional<BankSource> handedSource_;  // from a later start, waiting for a handler's end
    std::optional<Control> beforeMenu_;       // the control that had the keyboard as a menu opened
    std::array<std::optional<Hotkey>, kHotkeyUses> hotkeys_;  // registered, by HotkeyUse
    int dialogsOpen_ = 0;  // no hotkey acts while a dialog is open
    // Runs a toolkit's modal dialog, counted as open meanwhile.
    template <typename Ask>
    auto inDialog(Ask ask) {
        ++dialogsOpen_;
        auto answer = ask();
        --dialogsOpen_;
        return answer;
    }
    bool settingEdit_ = false;                    // the program is setting the edit box's text
    bool typedByPlayer_ = false;                  // the edit box changed by typing since then
    std::vector<std::function<void()>> waiting_;  // tasks posted while a handler ran
    EventGate gate_;
    std::unique_ptr<WindowToolkit> toolkit_;  // last: it is built on the members above
};

}  // namespace vex::platform
