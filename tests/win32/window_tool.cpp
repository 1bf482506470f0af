// The player's hands and eyes for tests/win32/run, the one program that reads
// and works the window of a running vexmora.exe: by window messages, from
// another process, printing what it shows in UTF-8, one item a line. (Menus are
// left to the keyboard: Wine cannot read another process's menu.)
//   vex_window_tool keyword TEXT   empties the edit box, then puts TEXT in it (as typing does)
//   vex_window_tool rows LIST      the rows of the list LIST (题目 or 答案)
//   vex_window_tool status         the status bar's text
//   vex_window_tool status BEFORE  the same, once a load has ended with a text other than BEFORE
//   vex_window_tool show           the whole window at once, if it is there now:
//                                    编辑框1：TEXT
//                                    题目：COUNT, then one line per row
//                                    答案：COUNT, then one line per row
//                                    状态条1：TEXT
//   vex_window_tool clipboard-search
//                                  配置 > 搜索剪贴板 chosen (its command, as the menu sends it);
//                                  returns once the window has handled it
//   vex_window_tool explorer EXE ...  starts EXE as Explorer starts a program (no console,
//                                  no standard handles); prints the text of a message box
//                                  it shows (and answers it), then "exit CODE"
//   vex_window_tool picture X Y LINE...
//                                  a game's window of its own at screen pixel X,Y, with a
//                                  caption, showing each LINE black on white in WenQuanYi
//                                  Micro Hei at 20 pixels, one under another; once the
//                                  screen shows it (read back as vexmora.exe reads it), prints
//                                  each line's rectangle on the screen as X,Y,W,H, then
//                                  "shown", takes the foreground and stays until stopped
//   vex_window_tool foreground     the class of the foreground window
//   vex_window_tool read-key       the reading key (HotkeyUse::ReadQuestion) pressed: its
//                                  WM_HOTKEY posted as the system posts it; returns at once
//   vex_window_tool region X Y X2 Y2
//                                  配置 > 识题区域… chosen (its command, posted: the overlay
//                                  is modal); on the overlay a drag from screen pixel X,Y to
//                                  X2,Y2 with the left button; returns once the overlay is gone
//   vex_window_tool region escape  the same, the overlay cancelled with Esc instead
// Every wait is bounded by a minute, which only ends a hang; exit code 1 on failure.
//
// The list views and the status bar answer with texts only into memory of the
// window's own process (the system copies nothing across processes for their
// messages), so the buffers are made inside the program and read back.

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win32/window_messages.h"
#include "window/window_core.h"

namespace {

constexpr auto kPatience = std::chrono::seconds(60);
constexpr UINT kPatienceMs = 60'000;
// The control identifiers the window gives its children.
constexpr int kEditId = 100, kQuestionsId = 101, kAnswersId = 102, kStatusId = 103;
// The command of 配置 > 搜索剪贴板, as the window numbers its menu commands.
constexpr int kClipboardSearchCommand =
    vex::platform::kMenuFirst + static_cast<int>(vex::platform::MenuItem::搜索剪贴板);
// The command of 配置 > 识题区域…, and the overlay's window class.
constexpr int kReadRegionCommand =
    vex::platform::kMenuFirst + static_cast<int>(vex::platform::MenuItem::识题区域);
constexpr wchar_t kRegionClass[] = L"VexmoraRegion";
// The command of 配置 > 答案浮窗, and the answer window's class.
constexpr int kAnswerWindowCommand =
    vex::platform::kMenuFirst + static_cast<int>(vex::platform::MenuItem::答案浮窗);
constexpr wchar_t kAnswerClass[] = L"VexmoraAnswer";
// WM_HOTKEY's identifier for the reading key, and the key itself (the default).
constexpr WPARAM kReadHotkeyId =
    vex::platform::kHotkeyId + static_cast<int>(vex::platform::HotkeyUse::ReadQuestion);
constexpr LPARAM kReadHotkeyKeys = MAKELPARAM(MOD_CONTROL | MOD_ALT, 'R');
// The window class of the game's window `picture` shows.
constexpr wchar_t kPictureClass[] = L"VexToolPicture";
constexpr int kMaxText = 1 << 16;  // characters; a shown row is far shorter

void print(std::wstring_view line) {
    std::string utf8(
        static_cast<std::size_t>(WideCharToMultiByte(
            CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(),
                        static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8 += '\n';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()),
              &written, nullptr);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "vex_window_tool: %s\n", what);
    std::exit(1);
}

// Polls for something that comes by itself (a window being created); gives up
// after kPatience.
template <typename F>
auto waitFor(F found) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        if (auto result = found()) return result;
        if (std::chrono::steady_clock::now() > deadline) return decltype(found())();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::wstring textOf(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kPatienceMs, &length))
        fail("the window does not answer");
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_NORMAL, kPatienceMs, &got);
    text.resize(got);
    return text;
}

// The program's main window: the one whose title begins with "Vexmora V".
HWND mainWindow() {
    HWND main = waitFor([] {
        HWND found = nullptr;
        EnumWindows(
            [](HWND w, LPARAM out) {
                wchar_t title[64] = {};
                GetWindowTextW(w, title, 64);
                // Found once its controls are there too.
                if (std::wstring_view(title).starts_with(L"Vexmora V") &&
                    FindWindowExW(w, nullptr, STATUSCLASSNAMEW, nullptr)) {
                    *reinterpret_cast<HWND*>(out) = w;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    });
    if (!main) fail("no window of vexmora.exe");
    return main;
}

HWND child(HWND parent, const wchar_t* windowClass, const wchar_t* text = nullptr) {
    HWND found = FindWindowExW(parent, nullptr, windowClass, text);
    if (!found) fail("no such control");
    return found;
}

// A block of memory inside the window's process, for one message at a time.
class Remote {
public:
    explicit Remote(HWND window) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        process_ =
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (!process_) fail("cannot open the program's process");
        base_ = static_cast<char*>(
            VirtualAllocEx(process_, nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!base_) fail("cannot reach the program's memory");
    }
    ~Remote() {
        VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
        CloseHandle(process_);
    }
    Remote(const Remote&) = delete;
    Remote& operator=(const Remote&) = delete;

    // Row `row` of a list view.
    std::wstring listText(HWND list, int row) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = reinterpret_cast<wchar_t*>(base_ + sizeof item);
        item.cchTextMax = kMaxText;
        if (!WriteProcessMemory(process_, base_, &item, sizeof item, nullptr)) return L"?";
        const auto n = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                    reinterpret_cast<LPARAM>(base_));
        return readText(sizeof item, static_cast<std::size_t>(n));
    }

    // Part 0 of a status bar.
    std::wstring statusText(HWND status) {
        const auto n = LOWORD(SendMessageW(status, SB_GETTEXTLENGTHW, 0, 0));
        if (n >= kMaxText) return L"?";
        SendMessageW(status, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(base_));
        return readText(0, n);
    }

private:
    static constexpr std::size_t kSize = sizeof(LVITEMW) + (kMaxText + 1) * sizeof(wchar_t);

    std::wstring readText(std::size_t offset, std::size_t length) {
        std::wstring text(length, L'\0');
        if (length > 0 && !ReadProcessMemory(process_, base_ + offset, text.data(),
                                             length * sizeof(wchar_t), nullptr))
            return L"?";
        return text;
    }

    HANDLE process_ = nullptr;
    char* base_ = nullptr;
};

void printRows(HWND list) {
    Remote remote(list);
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) print(remote.listText(list, row));
}

// The whole window as it is now; no window, no waiting: the caller asks again.
int show() {
    const HWND window = FindWindowW(L"VexmoraMainWindow", nullptr);
    if (!window) fail("no vexmora window");
    Remote remote(window);
    // WM_GETTEXT is one of the messages the system does copy across processes.
    std::wstring edit(kMaxText, L'\0');
    edit.resize(static_cast<std::size_t>(SendDlgItemMessageW(
        window, kEditId, WM_GETTEXT, kMaxText, reinterpret_cast<LPARAM>(edit.data()))));
    print(std::wstring(L"\u7F16\u8F91\u6846"
                       L"1\uFF1A") +
          edit);                                                                    // 编辑框1：
    for (const auto& [id, name] : {std::pair{kQuestionsId, L"\u9898\u76EE\uFF1A"},  // 题目：
                                   std::pair{kAnswersId, L"\u7B54\u6848\uFF1A"}}) {  // 答案：
        const HWND list = GetDlgItem(window, id);
        const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        print(name + std::to_wstring(count));
        for (int row = 0; row < count; ++row) print(remote.listText(list, row));
    }
    print(std::wstring(L"\u72B6\u6001\u6761"
                       L"1\uFF1A") +  // 状态条1：
          remote.statusText(GetDlgItem(window, kStatusId)));
    return 0;
}

// The top-level window of the class that the process pid shows, if any.
HWND shownWindowOf(DWORD pid, const wchar_t* windowClass) {
    struct Search {
        DWORD pid;
        const wchar_t* windowClass;
        HWND found = nullptr;
    } search{pid, windowClass};
    EnumWindows(
        [](HWND w, LPARAM s) {
            auto* search = reinterpret_cast<Search*>(s);
            DWORD pid = 0;
            wchar_t name[32] = {};
            GetWindowThreadProcessId(w, &pid);
            GetClassNameW(w, name, 32);
            if (pid != search->pid || std::wstring_view(name) != search->windowClass ||
                !IsWindowVisible(w))
                return TRUE;
            search->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The same for the process that shows owner.
HWND shownWindowOf(HWND owner, const wchar_t* windowClass) {
    DWORD pid = 0;
    GetWindowThreadProcessId(owner, &pid);
    return shownWindowOf(pid, windowClass);
}

// Starts the program as Explorer does: no console to attach to, no handles.
int startAsExplorer(std::vector<std::wstring> args) {
    std::wstring commandLine;
    for (const std::wstring& arg : args) {
        if (!commandLine.empty()) commandLine += L' ';
        commandLine += L'"' + arg + L'"';
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                        nullptr, nullptr, &startup, &info))
        fail("cannot start the program");
    CloseHandle(info.hThread);
    // A message box of that process, or its end.
    HWND box = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (WaitForSingleObject(info.hProcess, 50) == WAIT_TIMEOUT &&
           !(box = shownWindowOf(info.dwProcessId, L"#32770"))) {
        if (std::chrono::steady_clock::now() > deadline) fail("neither a message box nor an end");
    }
    if (box) {
        print(L"title " + textOf(box));
        for (HWND c = FindWindowExW(box, nullptr, L"Static", nullptr); c;
             c = FindWindowExW(box, c, L"Static", nullptr))
            if (const std::wstring text = textOf(c); !text.empty()) print(text);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    if (WaitForSingleObject(info.hProcess, kPatienceMs) != WAIT_OBJECT_0) fail("it did not end");
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    print(L"exit " + std::to_wstring(code));
    return 0;
}

// A 32-bit top-down bitmap whose pixels are at *bits.
HBITMAP makeBitmap(HDC dc, int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// The pixels a screen DC shows in the rectangle, as 0x00RRGGBB (BitBlt from the
// screen's DC, as vexmora.exe captures its region); empty if it cannot.
std::vector<std::uint32_t> screenPixels(const RECT& r) {
    const int width = r.right - r.left, height = r.bottom - r.top;
    std::vector<std::uint32_t> pixels;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    if (HBITMAP dib = makeBitmap(screen, width, height, &bits)) {
        const HGDIOBJ old = SelectObject(memory, dib);
        if (BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY | CAPTUREBLT)) {
            GdiFlush();
            const auto* px = static_cast<const std::uint32_t*>(bits);
            pixels.assign(px, px + static_cast<std::size_t>(width) * height);
            for (std::uint32_t& p : pixels) p &= 0x00FFFFFFu;
        }
        SelectObject(memory, old);
        DeleteObject(dib);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// What the game's window shows: the lines drawn once into a bitmap of their own,
// which its WM_PAINT copies to the window, so that the screen can be compared
// with it pixel for pixel.
struct Picture {
    int width = 0, height = 0;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    std::uint32_t* bits = nullptr;
    std::vector<RECT> lines;  // each line's rectangle in the client area
};

LRESULT CALLBACK pictureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(
                              reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams));
    const auto* picture = reinterpret_cast<const Picture*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_PAINT && picture) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        BitBlt(dc, 0, 0, picture->width, picture->height, picture->dc, 0, 0, SRCCOPY);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Draws the lines into a new picture.
void drawLines(Picture& picture, const std::vector<std::wstring>& lines) {
    constexpr int kMargin = 12, kPad = 6, kGap = 40;
    // 20 pixels a character, smoothed as a game's text is.
    HFONT font = CreateFontW(-20, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             DEFAULT_PITCH, L"WenQuanYi Micro Hei");
    HDC screen = GetDC(nullptr);
    picture.dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ oldFont = SelectObject(picture.dc, font);
    LONG y = kMargin, width = 0;
    for (const std::wstring& line : lines) {
        SIZE extent{};
        GetTextExtentPoint32W(picture.dc, line.c_str(), static_cast<int>(line.size()), &extent);
        picture.lines.push_back(
            {kMargin - kPad, y - kPad, kMargin + extent.cx + kPad, y + extent.cy + kPad});
        width = std::max(width, kMargin + extent.cx + kMargin);
        y += extent.cy + kGap;
    }
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(y - kGap + kMargin);
    void* bits = nullptr;
    picture.bitmap = makeBitmap(picture.dc, picture.width, picture.height, &bits);
    if (!picture.bitmap) fail("no bitmap for the picture");
    picture.bits = static_cast<std::uint32_t*>(bits);
    SelectObject(picture.dc, picture.bitmap);
    const RECT all{0, 0, picture.width, picture.height};
    FillRect(picture.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(picture.dc, RGB(0, 0, 0));
    SetBkMode(picture.dc, TRANSPARENT);
    for (std::size_t i = 0; i < lines.size(); ++i)
        TextOutW(picture.dc, picture.lines[i].left + kPad, picture.lines[i].top + kPad,
                 lines[i].c_str(), static_cast<int>(lines[i].size()));
    SelectObject(picture.dc, oldFont);
    DeleteObject(font);
    GdiFlush();
}

// The game's window: shown, then compared with the screen until the screen
// shows it, read back as vexmora.exe reads its region; the rectangles printed
// once it does. Stays, with the foreground, until stopped.
int showPicture(int x, int y, const std::vector<std::wstring>& lines) {
    Picture picture;
    drawLines(picture, lines);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = pictureProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kPictureClass;
    RegisterClassW(&wc);
    constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    RECT outer{0, 0, picture.width, picture.height};
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    HWND hwnd =
        CreateWindowExW(0, kPictureClass, L"vex game", style, x, y, outer.right - outer.left,
                        outer.bottom - outer.top, nullptr, nullptr, instance, &picture);
    if (!hwnd) fail("cannot make the picture's window");
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    SetForegroundWindow(hwnd);

    // The client area where it is now on the screen (the window manager places
    // the frame), and whether the screen shows the picture there.
    RECT client{};
    const auto onScreen = [&] {
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        client = {origin.x, origin.y, origin.x + picture.width, origin.y + picture.height};
        const std::vector<std::uint32_t> shown = screenPixels(client);
        if (shown.size() != static_cast<std::size_t>(picture.width) * picture.height) return false;
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i] != (picture.bits[i] & 0x00FFFFFFu)) return false;
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    bool shown = false;
    MSG msg;
    while (!(shown = onScreen()) && std::chrono::steady_clock::now() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    if (!shown) fail("the screen's DC does not show the picture's window");
    for (const RECT& line : picture.lines)
        print(std::to_wstring(client.left + line.left) + L',' +
              std::to_wstring(client.top + line.top) + L',' +
              std::to_wstring(line.right - line.left) + L',' +
              std::to_wstring(line.bottom - line.top));
    print(L"shown");
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

// 识题区域… chosen, and on the overlay either a drag between two screen points
// or Esc; returns once the overlay is gone.
void chooseRegion(HWND main, std::optional<std::pair<POINT, POINT>> drag) {
    if (!PostMessageW(main, WM_COMMAND, MAKEWPARAM(kReadRegionCommand, 0), 0))
        fail("the window takes no command");
    const HWND overlay = waitFor([main] { return shownWindowOf(main, kRegionClass); });
    if (!overlay) fail("no overlay to drag on");
    // The overlay's messages come in its client coordinates; the posted ones are
    // taken before any the mouse itself makes.
    const auto at = [overlay](POINT p) {
        ScreenToClient(overlay, &p);
        return MAKELPARAM(p.x, p.y);
    };
    if (drag) {
        const auto [from, to] = *drag;
        PostMessageW(overlay, WM_LBUTTONDOWN, MK_LBUTTON, at(from));
        PostMessageW(overlay, WM_MOUSEMOVE, MK_LBUTTON,
                     at({(from.x + to.x) / 2, (from.y + to.y) / 2}));
        PostMessageW(overlay, WM_MOUSEMOVE, MK_LBUTTON, at(to));
        PostMessageW(overlay, WM_LBUTTONUP, 0, at(to));
    } else {
        PostMessageW(overlay, WM_KEYDOWN, VK_ESCAPE, 1);
        PostMessageW(overlay, WM_KEYUP, VK_ESCAPE, 0xC0000001);
    }
    if (!waitFor([overlay] { return !IsWindow(overlay); })) fail("the overlay stays");
}

}  // namespace

int main() {
    // Screen pixels, as vexmora.exe (aware of each monitor's DPI) counts them:
    // the picture's rectangles and the points dragged on the overlay.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const std::vector<std::wstring> args(argv, argv + argc);
    LocalFree(argv);
    const std::wstring command = args.size() > 1 ? args[1] : L"";
    if (command == L"explorer" && args.size() > 2)
        return startAsExplorer({args.begin() + 2, args.end()});
    if (command == L"show" && args.size() == 2) return show();
    if (command == L"picture" && args.size() > 4)
        return showPicture(std::stoi(args[2]), std::stoi(args[3]), {args.begin() + 4, args.end()});
    if (command == L"codepage" && args.size() == 2) {
        print(std::to_wstring(GetACP()));  // the code page narrow file names are read in
        return 0;
    }
    if (command == L"foreground" && args.size() == 2) {
        wchar_t name[64] = {};
        if (const HWND foreground = GetForegroundWindow()) GetClassNameW(foreground, name, 64);
        print(name);
        return 0;
    }

    HWND main = mainWindow();
    if (command == L"keyword" && args.size() == 3) {
        HWND edit = child(main, L"Edit");
        for (const std::wstring& text : {std::wstring(), args[2]}) {
            DWORD_PTR ignored = 0;
            if (!SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                                     SMTO_NORMAL, kPatienceMs, &ignored))
                fail("the edit box does not answer");
        }
    } else if (command == L"rows" && args.size() == 3) {
        printRows(child(main, WC_LISTVIEWW, args[2].c_str()));
    } else if (command == L"status" && args.size() <= 3) {
        HWND status = child(main, STATUSCLASSNAMEW);
        std::wstring text = textOf(status);
        if (args.size() == 3) {
            // A load ends in 题库下载并载入成功… or 题库下载失败…
            const auto ended = [&] {
                text = textOf(status);
                return text != args[2] && text.starts_with(L"\u9898\u5E93\u4E0B\u8F7D");
            };
            if (!waitFor(ended)) {
                print(text);
                fail("no load ended");
            }
        }
        print(text);
    } else if (command == L"minimise" && args.size() == 2) {
        ShowWindow(main, SW_MINIMIZE);
        if (!waitFor([main] { return IsIconic(main) != FALSE; })) fail("not minimised");
    } else if (command == L"windows" && args.size() == 2) {
        // How many windows of the program there are, and whether the one is
        // minimised and in front.
        int count = 0;
        EnumWindows(
            [](HWND w, LPARAM out) {
                wchar_t name[64] = {};
                GetClassNameW(w, name, 64);
                if (std::wstring_view(name) == L"VexmoraMainWindow") ++*reinterpret_cast<int*>(out);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&count));
        print(std::to_wstring(count) + (IsIconic(main) ? L" minimised" : L" shown") +
              (GetForegroundWindow() == main ? L" in front" : L" behind"));
    } else if (command == L"clipboard-search" && args.size() == 2) {
        DWORD_PTR ignored = 0;
        if (!SendMessageTimeoutW(main, WM_COMMAND, MAKEWPARAM(kClipboardSearchCommand, 0), 0,
                                 SMTO_NORMAL, kPatienceMs, &ignored))
            fail("the window does not answer");
    } else if (command == L"answer-window" && args.size() == 2) {
        DWORD_PTR ignored = 0;
        if (!SendMessageTimeoutW(main, WM_COMMAND, MAKEWPARAM(kAnswerWindowCommand, 0), 0,
                                 SMTO_NORMAL, kPatienceMs, &ignored))
            fail("the window does not answer");
    } else if (command == L"answer-shown" && args.size() == 2) {
        // The answer window: "X,Y,W,H", its text, whether its styles let every
        // click through and keep it from the keyboard, and the class of the
        // window a click at its centre goes to.
        const HWND answer = FindWindowW(kAnswerClass, nullptr);
        if (!answer || !IsWindowVisible(answer)) fail("no answer window shown");
        RECT r;
        GetWindowRect(answer, &r);
        print(std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," +
              std::to_wstring(r.right - r.left) + L"," + std::to_wstring(r.bottom - r.top));
        print(textOf(answer));
        constexpr LONG_PTR kThrough =
            WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
        print((GetWindowLongPtrW(answer, GWL_EXSTYLE) & kThrough) == kThrough ? L"click-through"
                                                                              : L"takes clicks");
        wchar_t name[64] = {};
        if (const HWND under = WindowFromPoint({(r.left + r.right) / 2, (r.top + r.bottom) / 2}))
            GetClassNameW(GetAncestor(under, GA_ROOT), name, 64);
        print(name);
    } else if (command == L"read-key" && args.size() == 2) {
        // The system posts it to the window that registered the combination.
        if (!PostMessageW(main, WM_HOTKEY, kReadHotkeyId, kReadHotkeyKeys))
            fail("the window takes no message");
    } else if (command == L"region" && args.size() == 3 && args[2] == L"escape") {
        chooseRegion(main, std::nullopt);
    } else if (command == L"region" && args.size() == 6) {
        chooseRegion(main, std::pair{POINT{std::stoi(args[2]), std::stoi(args[3])},
                                     POINT{std::stoi(args[4]), std::stoi(args[5])}});
    } else {
        fail(
            "usage: vex_window_tool keyword TEXT | rows LIST | status [BEFORE] | show | "
            "clipboard-search | answer-window | answer-shown | read-key | region X Y X2 Y2 | "
            "region escape | foreground | minimise | windows | codepage | "
            "picture X Y LINE... | explorer EXE ...");
    }
    return 0;
}
