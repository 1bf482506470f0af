#include "platform/win32/answer_window.h"

#include <algorithm>

#include "platform/win32/screen_text.h"

namespace vex::platform {
namespace {

constexpr wchar_t kClass[] = L"VexmoraAnswer";
// Layered (drawn with its own opacity), transparent (every mouse message goes
// to the window below: a layered window with WS_EX_TRANSPARENT is skipped by
// hit-testing), topmost, never activated, and no taskbar button.
constexpr DWORD kExStyle =
    WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
constexpr COLORREF kPlate = RGB(0x1E, 0x1E, 0x1E);
constexpr COLORREF kInk = RGB(0xFF, 0xE0, 0x66);
constexpr int kPadX = 10, kPadY = 4;  // at 96 dots per inch

int scaled(int pixels, int dpi) {
    return MulDiv(pixels, dpi, 96);
}

}  // namespace

AnswerWindow::~AnswerWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
    if (font_) DeleteObject(font_);
}

void AnswerWindow::create() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(instance, kClass, &wc)) {
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = windowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClass;
        RegisterClassExW(&wc);
    }
    hwnd_ = CreateWindowExW(kExStyle, kClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance,
                            this);
    if (!hwnd_) return;
    SetLayeredWindowAttributes(hwnd_, 0, 235, LWA_ALPHA);
    // Kept out of every screen capture, this program's own included, on Windows
    // 10 version 2004 and later; earlier ones refuse the value, and the window
    // then stays out of the region by its place beside it. Wine accepts the
    // call and keeps no window out of its captures.
    SetWindowDisplayAffinity(hwnd_, WDA_EXCLUDEFROMCAPTURE);
}

void AnswerWindow::showBeside(const Rect& region, std::string_view text) {
    if (!hwnd_) create();
    if (!hwnd_) return;
    text_ = toScreen(text);
    SetWindowTextW(hwnd_, text_.c_str());  // what a screen reader, or a test, reads
    const RECT r{region.x, region.y, region.x + region.width, region.y + region.height};
    const HMONITOR monitor = MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    const RECT work = info.rcWork;
    // The monitor's own DPI: the program is aware of each monitor's.
    UINT dpi = GetDpiForWindow(hwnd_);
    if (dpi == 0) dpi = 96;
    if (!font_ || fontDpi_ != static_cast<int>(dpi)) {
        if (font_) DeleteObject(font_);
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        LOGFONTW face = metrics.lfMessageFont;
        face.lfHeight = -scaled(24, static_cast<int>(dpi));
        face.lfWeight = FW_BOLD;
        font_ = CreateFontIndirectW(&face);
        fontDpi_ = static_cast<int>(dpi);
    }
    // As wide as the region, or as the text needs up to half the monitor's width.
    const int widest = std::max<int>(region.width, (work.right - work.left) / 2);
    const int padX = scaled(kPadX, static_cast<int>(dpi)),
              padY = scaled(kPadY, static_cast<int>(dpi));
    RECT measure{0, 0, widest - 2 * padX, 0};
    HDC dc = GetDC(hwnd_);
    const HGDIOBJ before = SelectObject(dc, font_);
    DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &measure,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, before);
    ReleaseDC(hwnd_, dc);
    const Size size{measure.right + 2 * padX, measure.bottom + 2 * padY};
    const Rect place = answerWindowPlace(
        region, size, Rect{work.left, work.top, work.right - work.left, work.bottom - work.top});
    SetWindowPos(hwnd_, HWND_TOPMOST, place.x, place.y, place.width, place.height,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(hwnd_, nullptr, TRUE);
    UpdateWindow(hwnd_);
}

void AnswerWindow::hide() {
    if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
}

void AnswerWindow::paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT client;
    GetClientRect(hwnd_, &client);
    const HBRUSH plate = CreateSolidBrush(kPlate);
    FillRect(dc, &client, plate);
    DeleteObject(plate);
    const HBRUSH edge = CreateSolidBrush(kInk);
    FrameRect(dc, &client, edge);
    DeleteObject(edge);
    const int dpi = fontDpi_ > 0 ? fontDpi_ : 96;
    RECT inside = client;
    InflateRect(&inside, -scaled(kPadX, dpi), -scaled(kPadY, dpi));
    const HGDIOBJ before = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kInk);
    DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &inside,
              DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, before);
    EndPaint(hwnd_, &ps);
}

LRESULT CALLBACK AnswerWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<AnswerWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
        case WM_PAINT:
            if (self) {
                self->paint();
                return 0;
            }
            break;
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        case WM_NCDESTROY:
            if (self) self->hwnd_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace vex::platform
