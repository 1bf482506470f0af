#include "platform/win32/screen_region.h"

// clang-format off
#include <dwmapi.h>
// clang-format on

#include <algorithm>
#include <string>

#include "platform/win32/screen_text.h"

namespace vex::platform {
namespace {

// A 32-bit top-down DIB section of the given size, and its pixels.
HBITMAP makeDib(HDC dc, int width, int height, void** bits) {
    // With 32 bits per pixel the rows need no padding, so the callers can treat the pixels as one
    // array of width * height values.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// Copies the rectangle of a window (of the screen, when nullptr), in its own
// coordinates, into a new DIB section.
HBITMAP grab(int x, int y, int width, int height, void** bits, HWND from = nullptr) {
    HDC screen = from ? GetWindowDC(from) : GetDC(nullptr);
    if (!screen) return nullptr;
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP dib = makeDib(screen, width, height, bits);
    bool ok = false;
    if (dib) {
        HGDIOBJ old = SelectObject(memory, dib);
        // CAPTUREBLT: layered windows (a game's overlay) are in the picture too.
        ok = BitBlt(memory, 0, 0, width, height, screen, x, y, SRCCOPY | CAPTUREBLT) != 0;
        SelectObject(memory, old);
    }
    DeleteDC(memory);
    ReleaseDC(from, screen);
    if (!ok && dib) {
        DeleteObject(dib);
        return nullptr;
    }
    return dib;
}

bool ownWindow(HWND hwnd) {
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    return process == GetCurrentProcessId();
}

// True when every window of this program the screen shows over the region
// (the main window, a dialog, an open menu) is kept out of the screen's picture.
bool ownWindowsExcluded(const RECT& region) {
    struct Search {
        RECT region;
        bool excluded = true;
    } search{region, true};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(param);
            RECT r{}, overlap{};
            if (!IsWindowVisible(hwnd) || !ownWindow(hwnd) || !GetWindowRect(hwnd, &r) ||
                !IntersectRect(&overlap, &r, &s.region))
                return TRUE;
            DWORD affinity = WDA_NONE;
            if (!GetWindowDisplayAffinity(hwnd, &affinity) || affinity != WDA_EXCLUDEFROMCAPTURE) {
                s.excluded = false;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.excluded;
}

// The topmost shown window of another program over any part of the region,
// when it holds the whole region; nothing when the region spans several.
HWND windowUnder(const RECT& region) {
    for (HWND hwnd = GetTopWindow(nullptr); hwnd; hwnd = GetWindow(hwnd, GW_HWNDNEXT)) {
        if (!IsWindowVisible(hwnd) || IsIconic(hwnd) || ownWindow(hwnd)) continue;
        // A cloaked window (a suspended store app, another virtual desktop's)
        // is not on the screen, though Windows calls it visible.
        BOOL cloaked = FALSE;
        if (SUCCEEDED(DwmGetWindowAttribute(hwnd, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) &&
            cloaked)
            continue;
        RECT r{}, overlap{};
        if (!GetWindowRect(hwnd, &r) || !IntersectRect(&overlap, &r, &region)) continue;
        return EqualRect(&overlap, &region) ? hwnd : nullptr;
    }
    return nullptr;
}

// State of one selection. from and to are client coordinates, counted from the desktop's top left
// corner; chosen is in screen coordinates and stays empty on a cancel.
struct Overlay {
    RECT desktop{};
    HBITMAP frozen = nullptr;  // the desktop as it was
    HBITMAP dimmed = nullptr;  // the same, darkened
    std::wstring prompt;
    POINT from{}, to{};
    bool dragging = false;
    bool done = false;
    std::optional<Rect> chosen;

    // Orders the corners, since a drag may go in any direction: from (300, 200) to (100, 250)
    // gives left 100, top 200, right 300, bottom 250.
    RECT dragged() const {
        return {std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x),
                std::max(from.y, to.y)};
    }
};

void paint(HWND hwnd, Overlay& o) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const int w = o.desktop.right - o.desktop.left, h = o.desktop.bottom - o.desktop.top;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, o.dimmed);
    BitBlt(dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
    if (o.dragging) {
        const RECT r = o.dragged();
        // Both bitmaps have the desktop's size and origin, so the same coordinates cut the
        // matching bright part out of the frozen one. old still holds the DC's first bitmap for
        // the restore below.
        SelectObject(memory, o.frozen);
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, r.left, r.top,
               SRCCOPY);
        HBRUSH frame = CreateSolidBrush(RGB(0, 170, 255));
        FrameRect(dc, &r, frame);
        DeleteObject(frame);
    }
    SelectObject(memory, old);
    DeleteDC(memory);
    // The prompt comes last, so a bright rectangle dragged beneath it does not cover it.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT top{0, 20, w, 60};
    DrawTextW(dc, o.prompt.c_str(), static_cast<int>(o.prompt.size()), &top,
              DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK overlayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* o = reinterpret_cast<Overlay*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The Overlay passed to CreateWindowExW arrives here first. Messages before this one find a
    // null pointer and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    if (!o) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_PAINT:
            paint(hwnd, *o);
            return 0;
        case WM_ERASEBKGND:
            // Claims the background is erased, because paint covers the whole client area; a real
            // erase would flicker on each mouse move.
            return 1;
        case WM_LBUTTONDOWN:
            // The coordinates are signed 16-bit values: with the mouse captured they can be
            // negative, and without the cast -5 would read as 65531.
            o->from =
                o->to = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            o->dragging = true;
            SetCapture(hwnd);
            return 0;
        case WM_MOUSEMOVE:
            if (o->dragging) {
                o->to = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_LBUTTONUP:
            if (o->dragging) {
                ReleaseCapture();
                o->to = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                const RECT r = o->dragged();
                // Below 2 pixels either way it counts as a click, and chosen stays empty. Adding
                // the desktop's origin gives screen coordinates: with desktop.left at -1920, a
                // drag from 100 to 300 gives x = -1820 and width 200.
                if (r.right - r.left >= 2 && r.bottom - r.top >= 2)
                    o->chosen = Rect{static_cast<int>(r.left + o->desktop.left),
                                     static_cast<int>(r.top + o->desktop.top),
                                     static_cast<int>(r.right - r.left),
                                     static_cast<int>(r.bottom - r.top)};
                o->done = true;
            }
            return 0;
        case WM_RBUTTONDOWN:
            o->done = true;
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) o->done = true;
            return 0;
        case WM_CLOSE:
        case WM_CANCELMODE:
            o->done = true;
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace

std::optional<Rect> selectScreenRegion(HWND owner, const RegionQuestion& question) {
    Overlay o;
    o.desktop = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
    o.desktop.right = o.desktop.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    o.desktop.bottom = o.desktop.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    const int w = o.desktop.right - o.desktop.left, h = o.desktop.bottom - o.desktop.top;
    void* frozenBits = nullptr;
    void* dimmedBits = nullptr;
    o.frozen = grab(o.desktop.left, o.desktop.top, w, h, &frozenBits);
    if (!o.frozen) return std::nullopt;
    o.dimmed = grab(o.desktop.left, o.desktop.top, w, h, &dimmedBits);
    if (!o.dimmed) {
        DeleteObject(o.frozen);
        return std::nullopt;
    }
    GdiFlush();
    auto* px = static_cast<std::uint32_t*>(dimmedBits);
    for (std::size_t i = 0, n = static_cast<std::size_t>(w) * h; i < n; ++i)
        px[i] = (px[i] >> 1) & 0x007F7F7F;  // half as bright
    o.prompt = toScreen(question.prompt);

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = overlayProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    wc.lpszClassName = L"VexmoraRegion";
    RegisterClassW(&wc);  // a second registration fails harmlessly
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP,
                                o.desktop.left, o.desktop.top, w, h, owner, nullptr, instance, &o);
    if (hwnd) {
        excludeFromCapture(hwnd);
        ShowWindow(hwnd, SW_SHOW);
        SetForegroundWindow(hwnd);
        SetFocus(hwnd);
        // A modal loop of its own, with the owner disabled as a dialog's is.
        const bool ownerEnabled = owner && IsWindowEnabled(owner);
        if (ownerEnabled) EnableWindow(owner, FALSE);
        MSG msg;
        while (!o.done && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (ownerEnabled) EnableWindow(owner, TRUE);
        DestroyWindow(hwnd);
        if (msg.message == WM_QUIT) PostQuitMessage(static_cast<int>(msg.wParam));
    }
    DeleteObject(o.frozen);
    DeleteObject(o.dimmed);
    return o.chosen;
}

bool excludeFromCapture(HWND hwnd) {
    // Windows before 10 version 2004 answer ERROR_INVALID_PARAMETER. Wine 8
    // has the call as a stub that fails (ERROR_NOT_ENOUGH_MEMORY) and keeps
    // nothing out: there the window under the region gives the picture.
    return SetWindowDisplayAffinity(hwnd, WDA_EXCLUDEFROMCAPTURE) != 0;
}

std::optional<ScreenPicture> grabScreenRegion(const Rect& region) {
    if (region.width <= 0 || region.height <= 0) return std::nullopt;
    void* bits = nullptr;
    const RECT r{region.x, region.y, region.x + region.width, region.y + region.height};
    HBITMAP dib = nullptr;
    // The screen holds every window, a game's drawn by DirectX too; where
    // Windows cannot keep ours out of it, the game's own window DC (with the
    // desktop composited, a window's DC reads its own pixels also where
    // another window covers it; a window drawn by DirectX may read black
    // there, which the reading reports as a picture of one colour). A region
    // over several windows comes from the screen, ours in it.
    if (!ownWindowsExcluded(r))
        if (HWND game = windowUnder(r)) {
            RECT at{};
            GetWindowRect(game, &at);
            dib = grab(r.left - at.left, r.top - at.top, region.width, region.height, &bits, game);
        }
    if (!dib) dib = grab(region.x, region.y, region.width, region.height, &bits);
    if (!dib) return std::nullopt;
    GdiFlush();
    ScreenPicture picture;
    picture.width = region.width;
    picture.height = region.height;
    const auto* px = static_cast<const std::uint32_t*>(bits);
    picture.pixels.assign(px, px + static_cast<std::size_t>(region.width) * region.height);
    for (std::uint32_t& p : picture.pixels) p |= 0xFF000000u;  // the screen is opaque
    DeleteObject(dib);
    return picture;
}

}  // namespace vex::platform
