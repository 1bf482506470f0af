#pragma once

// The program's one window, seen through the operations the handlers use. The
// widgets behind it are Qt's; nothing of Qt shows here. Texts in and out are GBK.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rows.h"
#include "platform/text.h"

#ifdef _WIN32
struct HWND__;
#else
class QMainWindow;
#endif

// moc cannot read identifiers outside ASCII; it needs nothing from this header.
#ifndef Q_MOC_RUN

namespace vex::platform {

enum class List { 题目, 答案 };
enum class MenuItem { 下载题库, 发布题目, 总是在最前, 关键字长度, 作者, 疑难解答 };
// The keys that move the current row of the lists from the edit box.
enum class MoveKey { Up, Down, PageUp, PageDown };

// The routing table: one handler per event the window raises.
struct WindowHandlers {
    std::function<void()> created;
    std::function<void()> closeRequested;
    std::function<void()> keywordChanged;
    std::function<void()> questionSelected;
    std::function<void()> answerSelected;
    std::function<void()> reloadBank;
    std::function<void()> openSubmitPage;
    std::function<void()> toggleAlwaysOnTop;
    std::function<void()> askKeywordLength;
    std::function<void()> showAuthor;
    std::function<void()> showFaq;
    // Up, Down, PageUp or PageDown in the edit box.
    std::function<void(MoveKey)> moveRequested;
    // Enter in the edit box; Enter or Ctrl+C in a list; a double-click on a row.
    std::function<void()> copyRequested;
    // Esc in the edit box.
    std::function<void()> escapePressed;
};

class MainWindow {
public:
    // Builds the window with its controls and menus, hidden.
    MainWindow();
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Binds the routing table and raises the created event.
    void loadWindow(WindowHandlers handlers);

    // Asks the window to close as the close button does. While a handler runs, the
    // close waits until it has returned; an open dialog is cancelled first.
    void requestClose();

    void listClear(List list);
    void listAppend(List list, std::string_view text);
    // Empties the list and gives its row storage, memory included, to be filled and
    // handed back through listAppendRows: a search reuses the last one's memory.
    [[nodiscard]] Rows listTakeRows(List list);
    // Appends many rows at once; the list converts only the rows it paints.
    void listAppendRows(List list, Rows&& rows);
    [[nodiscard]] Text listItemText(List list, std::int64_t index) const;
    [[nodiscard]] std::int64_t listCount(List list) const;
    // The selected row, or -1 when none.
    [[nodiscard]] std::int64_t listSelection(List list) const;
    // Selects a row without raising the selection event and scrolls it into view;
    // an index that names no row leaves the list without a selection.
    void setListSelection(List list, std::int64_t index);
    // How many rows the list shows whole at once; at least 1.
    [[nodiscard]] std::int64_t listPageRows(List list) const;
    // Marks every occurrence of keyword at a character boundary in the rows the
    // list paints; the empty text marks nothing.
    void setListHighlight(List list, std::string_view keyword);

    [[nodiscard]] Text editContent() const;
    // Replaces the edit box's text; raises the content-changed event as typing does.
    void setEditContent(std::string_view text);
    // Puts the text on the clipboard, whole.
    void copyToClipboard(std::string_view text);
    // Shows the text at once, even when the caller then blocks.
    void setStatusText(std::string_view text);
    [[nodiscard]] Text statusText() const;

    void setWindowVisible(bool visible);
    // Switches the flag on the existing native window, without hiding or recreating it.
    void setWindowAlwaysOnTop(bool onTop);
    [[nodiscard]] bool windowAlwaysOnTop() const;

    [[nodiscard]] bool menuChecked(MenuItem item) const;
    void setMenuChecked(MenuItem item, bool checked);

    // Modal whole-number dialog. Confirmed: stores the number in value, gives true.
    // Cancelled: value unchanged, false. An empty title keeps the default title.
    bool inputBox(std::string_view prompt, std::string_view title, std::string_view initial,
                  std::int32_t& value);

    // The toolkit's own window, for tests and the screenshot tool.
#ifdef _WIN32
    [[nodiscard]] HWND__* widget() const;
#else
    [[nodiscard]] QMainWindow* widget() const;
#endif

private:
    class Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace vex::platform

#endif  // Q_MOC_RUN
