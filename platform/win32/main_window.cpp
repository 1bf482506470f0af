#include "window/main_window.h"

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <array>
#include <cwchar>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/win32/answer_window.h"
#include "platform/win32/hotkey_dialog.h"
#include "platform/win32/list_view.h"
#include "platform/win32/message_font.h"
#include "platform/win32/native_window.h"
#include "platform/win32/number_dialog.h"
#include "platform/win32/screen_region.h"
#include "platform/win32/screen_text.h"
#include "platform/win32/window_messages.h"
#include "window/version.h"
#include "window/window_toolkit.h"

namespace vex::platform {
namespace {

constexpr wchar_t kWindowClass[] = L"VexmoraMainWindow";
constexpr wchar_t kTitle[] = L"Vexmora V" VEX_VERSION L" \u6D4B\u8BD5\u7248";  // 测试版
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = WS_EX_TOPMOST;

int menuId(MenuItem item) {
    return kMenuFirst + static_cast<int>(item);
}

// "*.tk *.txt" as the file dialog takes it: "*.tk;*.txt"; "*" is "*.*".
std::wstring dialogPatterns(std::string_view patterns) {
    if (patterns == "*") return L"*.*";
    std::wstring out(patterns.begin(), patterns.end());
    for (wchar_t& c : out)
        if (c == L' ') c = L';';
    return out;
}

// Closes every dialog the window owns as its Cancel button would: the
// whole-number dialog and the system's file dialog alike.
BOOL CALLBACK cancelOwnedDialog(HWND candidate, LPARAM owner) {
    wchar_t name[16] = {};
    GetClassNameW(candidate, name, 16);
    if (GetWindow(candidate, GW_OWNER) != reinterpret_cast<HWND>(owner)) return TRUE;
    if (std::wstring_view(name) == L"#32770")
        SendMessageW(candidate, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    else if (std::wstring_view(name) == L"VexmoraRegion")  // the region selection
        SendMessageW(candidate, WM_CLOSE, 0, 0);
    return TRUE;
}

// Opens the clipboard for window. The program that changed it last, or a
// clipboard manager reading it, may still hold it open for a moment: tried again
// a few times, 10 ms apart (as the .NET clipboard does), rather than the window
// kept waiting long.
bool openClipboard(HWND window) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (OpenClipboard(window)) return true;
        Sleep(10);
    }
    return false;
}

}  // namespace

class Win32Toolkit final : public WindowToolkit {
public:
    explicit Win32Toolkit(MainWindow& core);
    ~Win32Toolkit() override {
        if (hwnd_) DestroyWindow(hwnd_);
        if (font_) DeleteObject(font_);
    }

    void setRowCount(List list, std::size_t count, bool) override { view(list).setRowCount(count); }
    void showSelection(List list, std::int64_t row, bool scroll) override {
        view(list).showSelection(row, scroll);
    }
    void repaintRows(List list) override { InvalidateRect(view(list).hwnd(), nullptr, FALSE); }
    std::int64_t pageRows(List list) const override { return view(list).pageRows(); }
    void showTopRow(List list, std::int64_t row) override { view(list).showTopRow(row); }
    void focusEditAtEnd() override {
        SetFocus(edit_);
        const LPARAM end = GetWindowTextLengthW(edit_);
        SendMessageW(edit_, EM_SETSEL, static_cast<WPARAM>(end), end);
    }
    void focusControl(Control control) override {
        switch (control) {
            case Control::编辑框1:
                SetFocus(edit_);
                SendMessageW(edit_, EM_SETSEL, 0, -1);  // as a dialog's Tab selects it
                break;
            case Control::题目:
                SetFocus(questions_->hwnd());  // chooses no row (MainWindow::listFocused)
                break;
            case Control::答案:
                SetFocus(answers_->hwnd());
                break;
        }
    }
    std::optional<Control> focusedControl() const override {
        const HWND focus = GetFocus();
        if (focus && focus == edit_) return Control::编辑框1;
        if (focus && focus == questions_->hwnd()) return Control::题目;
        if (focus && focus == answers_->hwnd()) return Control::答案;
        return std::nullopt;
    }
    void refocusControl(Control control) override {
        SetFocus(control == Control::编辑框1 ? edit_
                 : control == Control::题目  ? questions_->hwnd()
                                             : answers_->hwnd());
    }
    Text editText() const override {
        const int n = GetWindowTextLengthW(edit_);
        std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(edit_, text.data(), n + 1)));
        return fromScreen(text);
    }
    void setEditText(std::string_view text) override {
        SetWindowTextW(edit_, toScreen(text).c_str());  // raises EN_CHANGE, as typing does
    }
    void showStatus(std::string_view text) override {
        const std::wstring shown = toScreen(text);
        SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(shown.c_str()));
        UpdateWindow(status_);  // painted now: the handler may block right after
    }
    void startStatusTimer(int milliseconds) override {
        SetTimer(hwnd_, kStatusTimerId, static_cast<UINT>(milliseconds), nullptr);
    }
    void setMenuText(MenuItem item, std::string_view text) override {
        // A tab in a menu item's text right-aligns what follows, as shortcuts show.
        std::wstring shown = toScreen(text);
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STRING;
        info.dwTypeData = shown.data();
        SetMenuItemInfoW(menu_, static_cast<UINT>(menuId(item)), FALSE, &info);
    }
    void setMenuChecked(MenuItem item, bool checked) override {
        CheckMenuItem(menu_, menuId(item), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    }
    void setVisible(bool visible) override {
        ShowWindow(hwnd_, visible ? SW_SHOW : SW_HIDE);
        if (visible) {
            if (!lastFocus_) SetFocus(edit_);
            UpdateWindow(hwnd_);
        }
    }
    void setAlwaysOnTop(bool onTop) override {
        SetWindowPos(hwnd_, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    bool alwaysOnTop() const override {
        return (GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    }
    void copyToClipboard(std::string_view text) override;
    std::optional<std::int32_t> askNumber(const NumberQuestion& question) override {
        return platform::askNumber(hwnd_, question);
    }
    std::optional<std::filesystem::path> askOpenFile(const FileQuestion& question) override;
    void cancelDialog() override {
        EnumThreadWindows(GetCurrentThreadId(), cancelOwnedDialog, reinterpret_cast<LPARAM>(hwnd_));
    }
    HotkeyResult setHotkey(HotkeyUse use, std::optional<Hotkey> hotkey) override;
    std::optional<Rect> askScreenRegion(const RegionQuestion& question) override {
        return selectScreenRegion(hwnd_, question);
    }
    std::optional<ScreenPicture> captureScreen(const Rect& region) override {
        return grabScreenRegion(region);
    }
    bool hotkeysAvailable() const override { return true; }
    bool isActive() const override { return hwnd_ && GetForegroundWindow() == hwnd_; }
    void activate() override;
    void giveBackKeyboard() override {
        // The foreground window's process may give the foreground away.
        if (before_ && IsWindow(before_)) SetForegroundWindow(before_);
    }
    std::optional<Hotkey> askHotkey(const HotkeyQuestion& question) override {
        return platform::askHotkey(hwnd_, question);
    }
    void setWatchTimer(int intervalMs) override {
        if (intervalMs > 0)
            SetTimer(hwnd_, kWatchTimerId, static_cast<UINT>(intervalMs), nullptr);
        else
            KillTimer(hwnd_, kWatchTimerId);
    }
    void post(std::function<void()> task) override {
        {
            const std::lock_guard lock(postedMutex_);
            posted_.push_back(std::move(task));
        }
        // One message may carry several tasks: each message runs all that wait.
        PostMessageW(hwnd_, kRunPosted, 0, 0);
    }
    void showAnswerWindow(const Rect& region, std::string_view text) override {
        answerWindow_.showBeside(region, text);
    }
    void hideAnswerWindow() override { answerWindow_.hide(); }
    void close() override {
        if (hwnd_) SendMessageW(hwnd_, WM_CLOSE, 0, 0);
    }
    void closeLater() override { PostMessageW(hwnd_, WM_CLOSE, 0, 0); }

    HWND hwnd_ = nullptr;

private:
    ListView& view(List list) const { return list == List::题目 ? *questions_ : *answers_; }
    void applyDpi(int dpi);
    void layout();
    static LRESULT CALLBACK windowProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK editProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void takeDrop(HDROP drop);
    void fillStatusTip(NMTTDISPINFOW* tip);
    void readClipboard();

    MainWindow& core_;
    HWND edit_ = nullptr;
    HWND status_ = nullptr;
    HWND lastFocus_ = nullptr;
    std::array<std::optional<Hotkey>, kHotkeyUses> hotkeys_;  // registered, by HotkeyUse
    HWND before_ = nullptr;        // the foreground window before activate()
    DWORD clipboardReported_ = 0;  // the clipboard's sequence number last reported
    HMENU menu_ = nullptr;
    HFONT font_ = nullptr;
    HWND statusTip_ = nullptr;    // the status bar's tooltip
    std::wstring statusTipText_;  // what it shows, while it shows it
    int dpi_ = 96;
    int lineHeight_ = 16;
    std::unique_ptr<ListView> questions_;
    std::unique_ptr<ListView> answers_;
    AnswerWindow answerWindow_;
    std::mutex postedMutex_;  // posted_ is filled from any thread
    std::deque<std::function<void()>> posted_;
};

Win32Toolkit::Win32Toolkit(MainWindow& core) : core_(core) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(instance, kWindowClass, &wc)) {
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = windowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kWindowClass;
        wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        wc.hIconSm = wc.hIcon;
        RegisterClassExW(&wc);
    }

    menu_ = CreateMenu();
    for (const Menu& menu : menuBar()) {
        HMENU sub = CreatePopupMenu();
        for (const MenuEntry& entry : menu.entries)
            AppendMenuW(sub, MF_STRING, menuId(entry.item), toScreen(entry.caption).c_str());
        AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(sub),
                    toScreen(menu.caption).c_str());
    }

    hwnd_ = CreateWindowExW(kExStyle, kWindowClass, kTitle, kStyle, 50, 50, 485, 231, nullptr,
                            menu_, instance, this);
    // Never in the picture 识题 reads, where Windows can keep it out.
    excludeFromCapture(hwnd_);
    DragAcceptFiles(hwnd_, TRUE);
    // Every change of the clipboard, by any program, comes as WM_CLIPBOARDUPDATE.
    AddClipboardFormatListener(hwnd_);

    edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 0, 0, hwnd_,
                            reinterpret_cast<HMENU>(kEditId), instance, nullptr);
    SendMessageW(edit_, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);  // a pasted text arrives whole
    SetWindowSubclass(edit_, editProc, 1, reinterpret_cast<DWORD_PTR>(this));
    questions_ = std::make_unique<ListView>(core, List::题目, hwnd_, kQuestionsId, edit_);
    answers_ = std::make_unique<ListView>(core, List::答案, hwnd_, kAnswersId, edit_);
    // 题目 and 答案: the names a screen reader gives the lists.
    SetWindowTextW(questions_->hwnd(), L"\u9898\u76EE");
    SetWindowTextW(answers_->hwnd(), L"\u7B54\u6848");
    status_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"",
                              WS_CHILD | WS_VISIBLE | CCS_NOPARENTALIGN | CCS_NORESIZE, 0, 0, 0, 0,
                              hwnd_, reinterpret_cast<HMENU>(kStatusId), instance, nullptr);
    int parts[1] = {-1};
    SendMessageW(status_, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));
    // The status bar's text whole where the bar cuts it, as a cut row's. A
    // tooltip of the window's own rather than the bar's SBT_TOOLTIPS: asked for
    // its text (TTN_GETDISPINFO, sent to the tool's window), the window gives it
    // only when cut; Wine's status bar gives its tooltip no text at all. Owned
    // by no window: under Wine the window made topmost again (总是在最前) lost
    // the flag to a tooltip it owned, and a tooltip makes itself topmost
    // whenever it shows anyway.
    statusTip_ = CreateWindowExW(
        0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(status_);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(statusTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    const int dpi = static_cast<int>(GetDpiForWindow(hwnd_));
    applyDpi(dpi > 0 ? dpi : 96);
}

// The system's message font at the window's DPI, and the layout for it.
void Win32Toolkit::applyDpi(int dpi) {
    dpi_ = dpi;
    const HFONT old = font_;
    font_ = createMessageFont(dpi);
    HDC dc = GetDC(hwnd_);
    const HGDIOBJ before = SelectObject(dc, font_);
    TEXTMETRICW text{};
    GetTextMetricsW(dc, &text);
    SelectObject(dc, before);
    ReleaseDC(hwnd_, dc);
    lineHeight_ = text.tmHeight;
    for (HWND control : {edit_, status_})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    questions_->setFont(font_);
    answers_->setFont(font_);
    if (old) DeleteObject(old);
    layout();
}

void Win32Toolkit::layout() {
    const Size wanted = clientSize(dpi_, lineHeight_);
    RECT outer{0, 0, wanted.width, wanted.height};
    AdjustWindowRectExForDpi(&outer, kStyle, TRUE, kExStyle, static_cast<UINT>(dpi_));
    SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A menu bar that wraps takes more height: the client area keeps its size.
    RECT client;
    GetClientRect(hwnd_, &client);
    if (client.bottom < wanted.height) {
        SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left,
                     outer.bottom - outer.top + wanted.height - client.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        GetClientRect(hwnd_, &client);
    }
    const WindowLayout l = windowLayout({client.right, client.bottom}, dpi_, lineHeight_);
    MoveWindow(edit_, l.edit.x, l.edit.y, l.edit.width, l.edit.height, TRUE);
    questions_->place(l.questions.x, l.questions.y, l.questions.width, l.questions.height);
    answers_->place(l.answers.x, l.answers.y, l.answers.width, l.answers.height);
    MoveWindow(status_, l.status.x, l.status.y, l.status.width, l.status.height, TRUE);
}

LRESULT CALLBACK Win32Toolkit::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<Win32Toolkit*>(create->lpCreateParams)->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<Win32Toolkit*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT Win32Toolkit::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id == kEditId && HIWORD(wParam) == EN_CHANGE) {
                core_.editChanged();
                return 0;
            }
            if (HIWORD(wParam) == 0 && id >= kMenuFirst && id < kMenuFirst + menuItemCount()) {
                core_.menuChosen(static_cast<MenuItem>(id - kMenuFirst));
                return 0;
            }
            break;
        }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->code == TTN_GETDISPINFOW &&
                header->idFrom == reinterpret_cast<UINT_PTR>(status_)) {
                fillStatusTip(reinterpret_cast<NMTTDISPINFOW*>(header));
                return 0;
            }
            for (ListView* list : {questions_.get(), answers_.get()})
                if (list && header->hwndFrom == list->hwnd()) return list->notify(header);
            return 0;
        }
        case WM_HOTKEY:
            if (wParam >= kHotkeyId && wParam < kHotkeyId + kHotkeyUses)
                core_.hotkeyPressed(static_cast<HotkeyUse>(wParam - kHotkeyId));
            return 0;
        case WM_CLIPBOARDUPDATE:
            readClipboard();
            return 0;
        case WM_TIMER:
            if (wParam == kWatchTimerId) {
                core_.watchTimerFired();
                return 0;
            }
            if (wParam != kStatusTimerId) break;
            KillTimer(hwnd_, kStatusTimerId);  // once, as WindowToolkit says
            core_.statusTimerFired();
            return 0;
        case kRunPosted: {
            std::deque<std::function<void()>> tasks;
            {
                const std::lock_guard lock(postedMutex_);
                tasks.swap(posted_);
            }
            for (const std::function<void()>& task : tasks) task();
            return 0;
        }
        case WM_DROPFILES:
            takeDrop(reinterpret_cast<HDROP>(wParam));
            return 0;
        case kRequestClose:
            core_.requestClose();
            return 0;
        case WM_CLOSE:
            if (core_.closeAsked()) DestroyWindow(hwnd_);
            return 0;
        case WM_ACTIVATE:
            // Keyboard focus goes back where it was when the window is activated
            // again; at first, to the edit box, so typing starts a search at once.
            if (LOWORD(wParam) == WA_INACTIVE) {
                const HWND focus = GetFocus();
                if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
                break;
            } else {
                const LRESULT result = DefWindowProcW(hwnd_, message, wParam, lParam);
                if (!HIWORD(wParam)) core_.windowActivated();  // not while minimised
                return result;
            }
        // A menu takes no keyboard focus on Windows; reported all the same, as
        // the window's rule is the same on every toolkit.
        case WM_ENTERMENULOOP:
            if (!wParam) core_.menuOpened();  // the menu bar's, not a shortcut menu
            break;
        case WM_EXITMENULOOP:
            if (!wParam) core_.menuClosed();
            break;
        case WM_SETFOCUS:
            SetFocus(lastFocus_ && IsWindow(lastFocus_) ? lastFocus_ : edit_);
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            if (wParam) core_.sessionEnding();
            return 0;
        case WM_DESTROY:
            if (statusTip_) DestroyWindow(statusTip_);  // owned by none: not destroyed with this
            KillTimer(hwnd_, kWatchTimerId);
            answerWindow_.hide();
            RemoveClipboardFormatListener(hwnd_);
            for (std::size_t use = 0; use < kHotkeyUses; ++use)
                (void)setHotkey(static_cast<HotkeyUse>(use), std::nullopt);
            hwnd_ = nullptr;
            PostQuitMessage(0);
            return 0;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            applyDpi(HIWORD(wParam));
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// The first file of a drop, not a folder, goes to the window.
void Win32Toolkit::takeDrop(HDROP drop) {
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::optional<std::filesystem::path> file;
    for (UINT i = 0; i < count && !file; ++i) {
        std::wstring name(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        name.resize(DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size())));
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            file = std::filesystem::path(name);
    }
    DragFinish(drop);
    if (file) core_.fileDropped(*file);
}

LRESULT CALLBACK Win32Toolkit::editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<Win32Toolkit*>(data);
    if (message == WM_KEYDOWN && self->core_.editKey(toKey(wParam)) == KeyRoute::Handled) return 0;
    // Enter, Escape and Tab were handled as keys: no beep, no tab typed.
    if (message == WM_CHAR && (wParam == L'\r' || wParam == 27 || wParam == L'\t')) return 0;
    // Tab is the window's (its own order), also under a dialog manager.
    if (message == WM_GETDLGCODE)
        return DefSubclassProc(hwnd, message, wParam, lParam) | DLGC_WANTTAB;
    if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, editProc, 1);
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

void Win32Toolkit::copyToClipboard(std::string_view text) {
    const std::wstring wide = toScreenWhole(text);
    if (!openClipboard(hwnd_)) return;
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t))) {
        auto* target = static_cast<wchar_t*>(GlobalLock(memory));
        std::copy(wide.begin(), wide.end(), target);
        target[wide.size()] = L'\0';
        GlobalUnlock(memory);
        if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    }
    CloseClipboard();
}

HotkeyResult Win32Toolkit::setHotkey(HotkeyUse use, std::optional<Hotkey> hotkey) {
    // One registration under one identifier a use: on Windows a second
    // RegisterHotKey with it would keep the first combination as well (Wine
    // refuses it).
    const int id = kHotkeyId + static_cast<int>(use);
    std::optional<Hotkey>& held = hotkeys_[static_cast<std::size_t>(use)];
    if (held) UnregisterHotKey(hwnd_, id);
    held.reset();
    if (!hotkey) return HotkeyResult::Registered;
    UINT modifiers = MOD_NOREPEAT;  // held down, the key brings the window once
    if (hotkey->modifiers & kCtrl) modifiers |= MOD_CONTROL;
    if (hotkey->modifiers & kAlt) modifiers |= MOD_ALT;
    if (hotkey->modifiers & kShift) modifiers |= MOD_SHIFT;
    if (hotkey->modifiers & kWin) modifiers |= MOD_WIN;
    // The virtual-key codes of Hotkey are Windows' own.
    if (RegisterHotKey(hwnd_, id, modifiers, hotkey->key)) {
        held = hotkey;
        return HotkeyResult::Registered;
    }
    // ERROR_HOTKEY_ALREADY_REGISTERED: another program holds the combination,
    // or Windows keeps it for itself (Win+L, F12 for debuggers); either way the
    // player has to choose another.
    return HotkeyResult::Taken;
}

// On Windows a program in the background may not take the foreground (the
// foreground lock: SetForegroundWindow would only flash its taskbar button),
// but the process a hotkey's WM_HOTKEY went to received the last input event,
// and that process may: this runs while that message is handled. Wine has no
// foreground lock at all, so its tests show these calls and their order, not
// the right to make them; nothing here forces the foreground in the ways meant
// for programs without that right (AttachThreadInput, simulated keys).
// Only a text the bar cuts gets its whole self as the tooltip, wrapped to the
// window's width.
void Win32Toolkit::fillStatusTip(NMTTDISPINFOW* tip) {
    statusTipText_ = toScreen(core_.statusText());
    HDC dc = GetDC(status_);
    const HGDIOBJ old = SelectObject(dc, font_);
    SIZE size{};
    GetTextExtentPoint32W(dc, statusTipText_.c_str(), static_cast<int>(statusTipText_.size()),
                          &size);
    SelectObject(dc, old);
    ReleaseDC(status_, dc);
    RECT part{};
    SendMessageW(status_, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part));
    const int borders = 2 * GetSystemMetricsForDpi(SM_CXEDGE, static_cast<UINT>(dpi_)) + 4;
    if (size.cx <= part.right - part.left - borders) statusTipText_.clear();
    RECT client{};
    GetClientRect(hwnd_, &client);
    SendMessageW(tip->hdr.hwndFrom, TTM_SETMAXTIPWIDTH, 0, client.right);
    tip->lpszText = statusTipText_.data();
    tip->hinst = nullptr;
}

void Win32Toolkit::activate() {
    const HWND foreground = GetForegroundWindow();
    // Not one of the program's own dialogs: the keyboard goes back to another program.
    if (foreground && foreground != hwnd_ && GetAncestor(foreground, GA_ROOTOWNER) != hwnd_)
        before_ = foreground;
    ShowWindow(hwnd_, IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW);
    BringWindowToTop(hwnd_);
    SetForegroundWindow(hwnd_);
}

// The clipboard's text, reported to the window with whether this window put it
// there (copyToClipboard opens the clipboard as hwnd_, which makes it the owner).
void Win32Toolkit::readClipboard() {
    const DWORD sequence = GetClipboardSequenceNumber();
    if (sequence != 0 && sequence == clipboardReported_) return;  // this change was reported
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return;  // no text (CF_TEXT counts, converted)
    if (!openClipboard(hwnd_)) return;  // held elsewhere: this change is let go
    std::wstring text;
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            // Within the memory block, whether or not its text ends in a zero.
            text.assign(chars, wcsnlen(chars, GlobalSize(data) / sizeof(wchar_t)));
            GlobalUnlock(data);
        }
    }
    const bool ownCopy = GetClipboardOwner() == hwnd_;
    CloseClipboard();  // before the window's handlers run
    clipboardReported_ = sequence;
    core_.clipboardChanged(fromScreen(text), ownCopy);
}

std::optional<std::filesystem::path> Win32Toolkit::askOpenFile(const FileQuestion& question) {
    std::wstring filter;
    for (const FileFilter& f : question.filters) {
        const std::wstring patterns = dialogPatterns(f.patterns);
        filter += toScreen(f.name) + L" (" + patterns + L")" + L'\0' + patterns + L'\0';
    }
    filter += L'\0';
    const std::wstring title = toScreen(question.title);
    std::wstring file(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd_;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    if (!GetOpenFileNameW(&ofn)) return std::nullopt;
    file.resize(wcslen(file.c_str()));
    return std::filesystem::path(file);
}

std::unique_ptr<WindowToolkit> makeWindowToolkit(MainWindow& window) {
    return std::make_unique<Win32Toolkit>(window);
}

HWND nativeWindow(const MainWindow& window) {
    auto* win32 = dynamic_cast<Win32Toolkit*>(&window.toolkit());
    return win32 ? win32->hwnd_ : nullptr;
}

}  // namespace vex::platform
