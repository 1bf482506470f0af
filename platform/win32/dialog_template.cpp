/*
 * Builds a Win32 dialog template as raw bytes in one vector, and centres a dialog over its owner.
 * The constructor writes the header; each item call appends one control and raises the header's
 * count. An append may move the bytes, so a pointer from get lasts only until the next item call.
 */
#include "platform/win32/dialog_template.h"

#include <algorithm>
#include <cwchar>

namespace vex::platform {

DialogTemplate::DialogTemplate(const wchar_t* title, short width, short height) {
    DLGTEMPLATE t{};
    t.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.cx = width;
    t.cy = height;
    append(&t, sizeof t);
    word(0);  // no menu
    word(0);  // the standard dialog class
    text(title);
    word(9);  // point size of the font below
    text(L"MS Shell Dlg");
}

void DialogTemplate::item(DWORD style, short x, short y, short cx, short cy, WORD id,
                          WORD classAtom, const wchar_t* title) {
    // Each item must start on a 4-byte boundary. A one-letter dialog title ends the header at 54
    // bytes, so two zero bytes bring the first item to 56.
    align(4);
    DLGITEMTEMPLATE i{};
    i.style = style | WS_CHILD | WS_VISIBLE;
    i.x = x;
    i.y = y;
    i.cx = cx;
    i.cy = cy;
    i.id = id;
    append(&i, sizeof i);
    // 0xFFFF tells the system that a class atom follows, not a class name.
    word(0xFFFF);
    word(classAtom);
    text(title);
    word(0);  // no creation data
    auto* t = reinterpret_cast<DLGTEMPLATE*>(bytes_.data());
    ++t->cdit;
}

void DialogTemplate::append(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
}

void DialogTemplate::text(const wchar_t* s) {
    append(s, (std::wcslen(s) + 1) * sizeof(wchar_t));
}

void DialogTemplate::align(std::size_t n) {
    while (bytes_.size() % n) bytes_.push_back(0);
}

void centreOnOwner(HWND dialog) {
    const HWND owner = GetWindow(dialog, GW_OWNER);
    if (!owner) return;
    RECT over{}, own{};
    GetWindowRect(owner, &over);
    GetWindowRect(dialog, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    // For a dialog wider than the work area the upper bound would fall below the lower, which
    // std::clamp forbids; max makes both work.left.
    const int x = std::clamp<int>((over.left + over.right - width) / 2, work.left,
                                  std::max<int>(work.left, work.right - width));
    const int y = std::clamp<int>((over.top + over.bottom - height) / 2, work.top,
                                  std::max<int>(work.top, work.bottom - height));
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace vex::platform
