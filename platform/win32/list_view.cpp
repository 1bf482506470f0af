#include "platform/win32/list_view.h"

#include <windowsx.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/win32/screen_text.h"
#include "platform/win32/window_messages.h"

namespace vex::platform {
namespace {

bool held(int virtualKey) {
    return GetKeyState(virtualKey) < 0;
}

int textHeight(HDC dc) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    return metrics.tmHeight;
}

}  // namespace

Key toKey(WPARAM virtualKey) {
    const bool control = held(VK_CONTROL), alt = held(VK_MENU), shift = held(VK_SHIFT);
    if (virtualKey == VK_TAB && !control && !alt) return shift ? Key::BackTab : Key::Tab;
    if (control && !alt && !shift && virtualKey == 'C') return Key::Copy;
    if (control || alt || shift) return Key::Other;
    switch (virtualKey) {
        case VK_UP:
            return Key::Up;
        case VK_DOWN:
            return Key::Down;
        case VK_PRIOR:
            return Key::PageUp;
        case VK_NEXT:
            return Key::PageDown;
        case VK_RETURN:
            return Key::Enter;
        case VK_ESCAPE:
            return Key::Escape;
        default:
            return Key::Other;
    }
}

ListView::ListView(MainWindow& window, List list, HWND parent, int id, HWND edit)
    : window_(window), list_(list), edit_(edit) {
    hwnd_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER |
                                LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                            0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                            GetModuleHandleW(nullptr), nullptr);
    ListView_SetExtendedListViewStyle(hwnd_,
                                      LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP | LVS_EX_DOUBLEBUFFER);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    ListView_InsertColumn(hwnd_, 0, &column);
    SetWindowSubclass(hwnd_, subclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

void ListView::setFont(HFONT font) {
    font_ = font;
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void ListView::place(int x, int y, int width, int height) {
    MoveWindow(hwnd_, x, y, width, height, TRUE);
    fitColumn();
}

// The one column spans the client area, so that the selected row is highlighted
// to the list's right edge; the client area is narrower while the vertical
// scroll bar shows (the list view then sends itself WM_SIZE).
void ListView::fitColumn() {
    RECT client{};
    GetClientRect(hwnd_, &client);
    if (ListView_GetColumnWidth(hwnd_, 0) != client.right)
        ListView_SetColumnWidth(hwnd_, 0, std::max<int>(1, client.right));
}

// A search empties both lists and fills them again in one handler: three counts
// per list (the rows cleared, taken for reuse, appended). Each LVM_SETITEMCOUNT
// on a shown list is slow on some systems (about 10 ms and more under Wine,
// which redoes the scroll bar and the list's frame), and only the last count is
// ever seen. So the count is kept here and given to the list view once, before
// it handles its next message: any question from the window or elsewhere
// (selection, top row, page size, a hit test), painting, or the message posted
// here that comes once the handler is over.
void ListView::setRowCount(std::size_t count) {
    const int rows =
        static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
    if (!pending_) {
        pending_ = true;
        pendingLow_ = rows;
        PostMessageW(hwnd_, kApplyRowCount, 0, 0);
    }
    pendingLow_ = std::min(pendingLow_, rows);
    pendingCount_ = rows;
}

void ListView::applyRowCount() {
    if (!pending_) return;
    pending_ = false;  // before any message below, which comes back here
    const int low = pendingLow_, rows = pendingCount_;
    constexpr UINT both = LVIS_SELECTED | LVIS_FOCUSED;
    if (low < count_ && low < rows) {
        // The rows from low on were gone in between: their marks and the scroll
        // position go as the list view would have dropped them then, which
        // a count set straight from the old to the new would keep.
        if (selected_ >= low) ListView_SetItemState(hwnd_, selected_, 0, both);
        if (focused_ >= low) ListView_SetItemState(hwnd_, focused_, 0, LVIS_FOCUSED);
        const int top = ListView_GetTopIndex(hwnd_);
        const int highest = std::max(0, low - ListView_GetCountPerPage(hwnd_));
        if (top > highest) {
            RECT rect{};
            ListView_GetItemRect(hwnd_, top, &rect, LVIR_BOUNDS);
            ListView_Scroll(hwnd_, 0, (highest - top) * std::max<LONG>(1, rect.bottom - rect.top));
        }
    }
    if (rows == count_) {
        // Every row shown may hold another text, also when the count is the same.
        InvalidateRect(hwnd_, nullptr, TRUE);
        return;
    }
    // The scroll bar may come or go, and the column follow the client area: Wine
    // paints the list's frame and scroll bar at once for each (tens of ms on a
    // shown list). With drawing off they are only marked for the next painting,
    // which then draws the frame, the scroll bar and the rows once, as Windows
    // does anyway. (Drawing on again shows the window: only for a shown list.)
    //
    // Drawing off is DefWindowProc's WM_SETREDRAW, which takes WS_VISIBLE away
    // (and gives it back, without WM_STYLECHANGED) so that nothing paints the
    // window meanwhile. Windows' list view passes the message on to it; Wine's
    // keeps it to itself, stays visible and draws the scroll bar where it comes
    // or goes, then again when drawing is on again (about 10 ms each there). So
    // DefWindowProc is also asked here: for Windows the same again, a no-op.
    const bool shown = (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0;
    if (shown) {
        SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
        DefWindowProcW(hwnd_, WM_SETREDRAW, FALSE, 0);
    }
    // No LVSICF_NOINVALIDATEALL: the whole list is painted again below anyway.
    ListView_SetItemCountEx(hwnd_, rows, LVSICF_NOSCROLL);
    count_ = ListView_GetItemCount(hwnd_);
    // The list view drops the states of rows past the new end without a word.
    if (selected_ >= count_) selected_ = -1;
    if (focused_ >= count_) focused_ = -1;
    fitColumn();  // the scroll bar may have come or gone
    if (shown) {
        // The list view sets its scroll bar here, while the window is still hidden.
        SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
        DefWindowProcW(hwnd_, WM_SETREDRAW, TRUE, 0);
    }
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// The current row is the program's (the window keeps it); the list view is only
// told what changes, one row at a time. Asking it for its selected rows, or
// setting a state on all rows at once (item -1), walks every row of a virtual
// list on some systems: on Wine a keystroke that listed a million rows held the
// window for over a second. So the rows it shows as selected and focused are
// remembered here, kept in step by its notifications (it also changes them by
// itself on a click or a key), and only those rows are touched.
void ListView::showSelection(std::int64_t row, bool scroll) {
    const int count = ListView_GetItemCount(hwnd_);
    const int target = row >= 0 && row < count ? static_cast<int>(row) : -1;
    constexpr UINT both = LVIS_SELECTED | LVIS_FOCUSED;
    if (selected_ >= 0 && selected_ != target) ListView_SetItemState(hwnd_, selected_, 0, both);
    if (target < 0) {
        if (focused_ >= 0) ListView_SetItemState(hwnd_, focused_, 0, LVIS_FOCUSED);
        return;
    }
    // As it should be already: no state notifications.
    if ((ListView_GetItemState(hwnd_, target, both) & both) != both)
        ListView_SetItemState(hwnd_, target, both, both);
    if (scroll) ListView_EnsureVisible(hwnd_, target, FALSE);
}

// Follows a state change the list view reports for rows first..last (-1: all).
void ListView::stateChanged(int first, int last, UINT oldState, UINT newState) {
    const auto follow = [&](int& remembered, UINT state) {
        if (newState & state)
            remembered = first;  // one row at most: the list takes one selection
        else if ((oldState & state) && (first < 0 || (remembered >= first && remembered <= last)))
            remembered = -1;
    };
    follow(selected_, LVIS_SELECTED);
    follow(focused_, LVIS_FOCUSED);
}

void ListView::showTopRow(std::int64_t row) {
    const int count = ListView_GetItemCount(hwnd_);
    if (count <= 0) return;
    const int top = ListView_GetTopIndex(hwnd_);
    const std::int64_t target = std::clamp<std::int64_t>(row, 0, count - 1);
    if (target == top) return;
    // LVM_SCROLL takes pixels; in report view it scrolls by whole rows.
    RECT rect{};
    ListView_GetItemRect(hwnd_, top, &rect, LVIR_BOUNDS);
    const std::int64_t pixels = (target - top) * std::max<LONG>(1, rect.bottom - rect.top);
    ListView_Scroll(hwnd_, 0,
                    static_cast<int>(std::clamp<std::int64_t>(
                        pixels, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
}

std::int64_t ListView::pageRows() const {
    return ListView_GetCountPerPage(hwnd_);
}

LRESULT CALLBACK ListView::subclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<ListView*>(data);
    if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, subclassProc, 1);
    return self->handle(message, wParam, lParam);
}

LRESULT ListView::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kApplyRowCount) {
        applyRowCount();
        followTop();
        return 0;
    }
    if (message != WM_DESTROY && message != WM_NCDESTROY) applyRowCount();
    const LRESULT result = handleMessage(message, wParam, lParam);
    if (message != WM_DESTROY && message != WM_NCDESTROY) followTop();
    return result;
}

// However the top row changed (the wheel, the scroll bar, keys, a row made
// visible, fewer rows), the window hears of it once the message is done.
void ListView::followTop() {
    const auto top = static_cast<int>(DefSubclassProc(hwnd_, LVM_GETTOPINDEX, 0, 0));
    if (top == top_) return;
    top_ = top;
    window_.listScrolled(list_, top);
}

LRESULT ListView::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_GETDLGCODE:
            // Tab is the window's (its own order), also under a dialog manager.
            return DefSubclassProc(hwnd_, message, wParam, lParam) | DLGC_WANTTAB;
        case WM_SIZE: {
            const LRESULT result = DefSubclassProc(hwnd_, message, wParam, lParam);
            fitColumn();
            return result;
        }
        case WM_KEYDOWN:
            if (window_.listKey(list_, toKey(wParam)) == KeyRoute::Handled) return 0;
            break;
        case WM_CHAR:
            // A printable character goes to the edit box: the list's own
            // type-ahead would jump to some row instead (LVN_ODFINDITEM).
            if (wParam >= 0x20 && wParam != 0x7F && !held(VK_CONTROL) && !held(VK_MENU) &&
                window_.listKey(list_, Key::Character) == KeyRoute::ToEdit) {
                SendMessageW(edit_, WM_CHAR, wParam, lParam);
                return 0;
            }
            if (wParam == L'\r' || wParam == L'\t' || wParam == 27)
                return 0;  // handled as keys: no beep
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // A click chooses the row it is on, through the window, which shows
            // it as current touching only the rows that change. The list view's
            // own click handling is left out: on Wine it sets the state of every
            // row of a virtual list (half a second at a million rows), and
            // below the last row it would unselect its row alone, parting the
            // two lists. A double-click is such a click and then the copy.
            LVHITTESTINFO hit{};
            hit.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const int row = ListView_SubItemHitTest(hwnd_, &hit);
            SetFocus(hwnd_);
            window_.rowSelected(list_, row);
            if (message == WM_LBUTTONDBLCLK) window_.rowActivated(list_, row);
            return 0;
        }
        case WM_SETFOCUS: {
            const LRESULT result = DefSubclassProc(hwnd_, message, wParam, lParam);
            window_.listFocused(list_);
            return result;
        }
        default:
            break;
    }
    return DefSubclassProc(hwnd_, message, wParam, lParam);
}

LRESULT ListView::notify(NMHDR* header) {
    switch (header->code) {
        case LVN_GETDISPINFOW: {
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
            if (info->item.mask & LVIF_TEXT) {
                // Converted only for the rows the list paints or reads.
                shown_ = toScreen(window_.rowText(list_, info->item.iItem));
                info->item.pszText = shown_.data();
            }
            return 0;
        }
        case LVN_ITEMCHANGED: {
            const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
            if (change->uChanged & LVIF_STATE)
                stateChanged(change->iItem, change->iItem, change->uOldState, change->uNewState);
            const bool selectedNow = (change->uNewState & LVIS_SELECTED) &&
                                     !(change->uOldState & LVIS_SELECTED) && change->iItem >= 0;
            if (selectedNow) window_.rowSelected(list_, change->iItem);
            return 0;
        }
        case LVN_ODSTATECHANGED: {
            const auto* change = reinterpret_cast<NMLVODSTATECHANGE*>(header);
            stateChanged(change->iFrom, change->iTo, change->uOldState, change->uNewState);
            return 0;
        }
        case LVN_ODFINDITEMW:
            return -1;  // no row matches: typing is the edit box's
        case LVN_GETINFOTIPW:
            fillInfoTip(reinterpret_cast<NMLVGETINFOTIPW*>(header));
            return 0;
        case NM_CUSTOMDRAW:
            return customDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
        default:
            return 0;
    }
}

// Only a row that is cut gets its whole text as a tooltip.
void ListView::fillInfoTip(NMLVGETINFOTIPW* tip) {
    if (!tip->pszText || tip->cchTextMax < 1) return;
    const std::wstring text = toScreen(window_.rowText(list_, tip->iItem));
    HDC dc = GetDC(hwnd_);
    const HGDIOBJ old = SelectObject(dc, font_);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    const int width = ListView_GetColumnWidth(hwnd_, 0) - 12;
    std::size_t n = 0;
    if (size.cx > width)
        n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(tip->cchTextMax - 1));
    std::copy_n(text.data(), n, tip->pszText);
    tip->pszText[n] = L'\0';
}

// Draws a row with its marks: the highlight colours, or on the selected row
// their reverse. Only painted rows come here.
LRESULT ListView::customDraw(NMLVCUSTOMDRAW* draw) {
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (draw->nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;

    const int index = static_cast<int>(draw->nmcd.dwItemSpec);
    const std::vector<ScreenRange> marks = window_.rowMarks(list_, index);
    if (marks.empty()) {
        // The current row in the highlight colours also without the keyboard:
        // the list view would draw it in the button face colour then (on Wine
        // #F0F0F0 on white, hardly seen), and the player reads the answer beside
        // the question the keyboard moves in the other list. The row drawn as
        // unselected in these colours is the same row drawn selected.
        if ((draw->nmcd.uItemState & CDIS_SELECTED) && GetFocus() != hwnd_) {
            draw->nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED);
            draw->clrText = GetSysColor(COLOR_HIGHLIGHTTEXT);
            draw->clrTextBk = GetSysColor(COLOR_HIGHLIGHT);
        }
        return CDRF_DODEFAULT;
    }

    HDC dc = draw->nmcd.hdc;
    RECT rect{};
    ListView_GetItemRect(hwnd_, index, &rect, LVIR_BOUNDS);
    const bool selected = ListView_GetItemState(hwnd_, index, LVIS_SELECTED) & LVIS_SELECTED;
    const COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    const COLORREF fore = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    const COLORREF markBack = GetSysColor(selected ? COLOR_WINDOW : COLOR_HIGHLIGHT);
    const COLORREF markFore = GetSysColor(selected ? COLOR_WINDOWTEXT : COLOR_HIGHLIGHTTEXT);
    SetBkColor(dc, back);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);

    const std::wstring text = toScreen(window_.rowText(list_, index));
    const HGDIOBJ oldFont = SelectObject(dc, font_);
    RECT textRect = rect;
    textRect.left += 6;
    textRect.right -= 2;
    // Cut as the list cuts: as much as fits, then an ellipsis.
    std::wstring shown = text;
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    std::size_t visible = text.size();
    if (size.cx > textRect.right - textRect.left) {
        int fit = 0;
        SIZE ellipsis{};
        GetTextExtentPoint32W(dc, L"\u2026", 1, &ellipsis);
        GetTextExtentExPointW(dc, text.c_str(), static_cast<int>(text.size()),
                              std::max<int>(0, textRect.right - textRect.left - ellipsis.cx), &fit,
                              nullptr, &size);
        visible = static_cast<std::size_t>(fit);
        shown = text.substr(0, visible) + L'\u2026';
    }
    // The whole row first, then each mark over it at its own place.
    const int y = rect.top + ((rect.bottom - rect.top) - textHeight(dc)) / 2;
    SetBkColor(dc, back);
    SetTextColor(dc, fore);
    ExtTextOutW(dc, textRect.left, y, ETO_OPAQUE | ETO_CLIPPED, &textRect, shown.c_str(),
                static_cast<UINT>(shown.size()), nullptr);
    SetBkColor(dc, markBack);
    SetTextColor(dc, markFore);
    for (const ScreenRange& m : marks) {
        if (m.begin >= visible) break;
        const std::size_t end = std::min(visible, m.end);
        SIZE before{}, piece{};
        GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(m.begin), &before);
        GetTextExtentPoint32W(dc, shown.c_str() + m.begin, static_cast<int>(end - m.begin), &piece);
        RECT clip{textRect.left + before.cx, rect.top,
                  std::min<LONG>(textRect.left + before.cx + piece.cx, textRect.right),
                  rect.bottom};
        ExtTextOutW(dc, clip.left, y, ETO_OPAQUE | ETO_CLIPPED, &clip, shown.c_str() + m.begin,
                    static_cast<UINT>(end - m.begin), nullptr);
    }
    SelectObject(dc, oldFont);
    return CDRF_SKIPDEFAULT;
}

}  // namespace vex::platform
