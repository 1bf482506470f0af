#pragma once

// A result list on Win32: a virtual list view over the window's rows, which it
// converts only for the rows the list paints or reads, draws with the window's
// marks, and whose clicks, keys and focus it reports to the window.

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <commctrl.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/main_window.h"

namespace vex::platform {

// A virtual key (of WM_KEYDOWN) as the window sees it, with the modifiers held now.
[[nodiscard]] Key toKey(WPARAM virtualKey);

class ListView {
public:
    // Creates the list as a child of parent with control identifier id; typing in
    // it goes to edit.
    ListView(MainWindow& window, List list, HWND parent, int id, HWND edit);
    ListView(const ListView&) = delete;
    ListView& operator=(const ListView&) = delete;

    [[nodiscard]] HWND hwnd() const { return hwnd_; }
    // The font its rows are drawn in; the list keeps it, the caller owns it.
    void setFont(HFONT font);
    // Places the list and fits its one column to it.
    void place(int x, int y, int width, int height, int dpi);

    void setRowCount(std::size_t count);
    void showCurrentRow(std::int64_t row, bool scroll);
    [[nodiscard]] std::int64_t pageRows() const;

    // The parent's answer to a WM_NOTIFY from this list.
    LRESULT notify(NMHDR* header);

private:
    static LRESULT CALLBACK subclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT customDraw(NMLVCUSTOMDRAW* draw);
    void fillInfoTip(NMLVGETINFOTIPW* tip);
    void stateChanged(int first, int last, UINT oldState, UINT newState);

    MainWindow& window_;
    List list_;
    HWND hwnd_ = nullptr;
    HWND edit_ = nullptr;
    HFONT font_ = nullptr;
    std::wstring shown_;  // the buffer handed to the list view for one row
    // The rows the list view shows selected and focused, -1 for none (see
    // showCurrentRow).
    int selected_ = -1;
    int focused_ = -1;
};

}  // namespace vex::platform
