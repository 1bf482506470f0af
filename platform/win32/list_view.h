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

#include "window/main_window.h"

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
    void place(int x, int y, int width, int height);

    // The list's rows are now count; the list view hears of it before it next
    // handles a message (see the .cpp).
    void setRowCount(std::size_t count);
    void showSelection(std::int64_t row, bool scroll);
    [[nodiscard]] std::int64_t pageRows() const;
    // Scrolls so that row is the top row, as far as the rows allow.
    void showTopRow(std::int64_t row);

    // The parent's answer to a WM_NOTIFY from this list.
    LRESULT notify(NMHDR* header);

private:
    static LRESULT CALLBACK subclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void followTop();
    void applyRowCount();
    void fitColumn();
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
    // showSelection).
    int selected_ = -1;
    int focused_ = -1;
    int top_ = 0;  // the top row the window last heard of
    // The row count the list view has, and the one it is to get: the lowest
    // count set since (rows from there on were gone meanwhile) and the last.
    int count_ = 0;
    bool pending_ = false;
    int pendingLow_ = 0;
    int pendingCount_ = 0;
};

}  // namespace vex::platform
