// The player's hands and eyes for tests/win32/run: works the window of a running
// vexmora.exe by window messages, from another process, and prints what it
// shows in UTF-8, one item a line. (Menus are left to the keyboard: Wine cannot
// read another process's menu.)
//   vex_probe keyword TEXT      empties the edit box, then puts TEXT in it (as typing does)
//   vex_probe rows LIST         the rows of the list LIST (题目 or 答案)
//   vex_probe status            the status bar's text
//   vex_probe status BEFORE     the same, once a load has ended with a text other than BEFORE
//   vex_probe explorer EXE ...  starts EXE as Explorer starts a program (no console, no
//                               standard handles); prints the text of a message box it
//                               shows (and answers it), then "exit CODE"
// Every wait is bounded by a minute, which only ends a hang; exit code 1 on failure.

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <commctrl.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr auto kPatience = std::chrono::seconds(60);
constexpr UINT kPatienceMs = 60'000;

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
    std::fprintf(stderr, "vex_probe: %s\n", what);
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

// The rows of a list view of another process: the item text is copied into a
// buffer that has to live in that process.
void printRows(HWND list) {
    DWORD pid = 0;
    GetWindowThreadProcessId(list, &pid);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) fail("cannot open the program's process");
    constexpr std::size_t kChars = 1 << 16;
    auto* remote = static_cast<char*>(VirtualAllocEx(process, nullptr,
                                                     sizeof(LVITEMW) + kChars * sizeof(wchar_t),
                                                     MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!remote) fail("cannot reach the program's memory");
    auto* remoteText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
    const auto count = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        LVITEMW item{};
        item.pszText = remoteText;
        item.cchTextMax = static_cast<int>(kChars);
        WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
        const auto n = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i),
                                    reinterpret_cast<LPARAM>(remote));
        std::wstring text(static_cast<std::size_t>(n), L'\0');
        ReadProcessMemory(process, remoteText, text.data(), text.size() * sizeof(wchar_t), nullptr);
        print(text);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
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
    struct Search {
        DWORD pid;
        HWND box = nullptr;
    } search{info.dwProcessId};
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (WaitForSingleObject(info.hProcess, 50) == WAIT_TIMEOUT && !search.box) {
        EnumWindows(
            [](HWND w, LPARAM s) {
                auto* search = reinterpret_cast<Search*>(s);
                DWORD pid = 0;
                wchar_t windowClass[16] = {};
                GetWindowThreadProcessId(w, &pid);
                GetClassNameW(w, windowClass, 16);
                if (pid != search->pid || std::wstring_view(windowClass) != L"#32770" ||
                    !IsWindowVisible(w))
                    return TRUE;
                search->box = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (std::chrono::steady_clock::now() > deadline) fail("neither a message box nor an end");
    }
    if (search.box) {
        print(L"title " + textOf(search.box));
        for (HWND c = FindWindowExW(search.box, nullptr, L"Static", nullptr); c;
             c = FindWindowExW(search.box, c, L"Static", nullptr))
            if (const std::wstring text = textOf(c); !text.empty()) print(text);
        PostMessageW(search.box, WM_COMMAND, IDOK, 0);
    }
    if (WaitForSingleObject(info.hProcess, kPatienceMs) != WAIT_OBJECT_0) fail("it did not end");
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    print(L"exit " + std::to_wstring(code));
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const std::vector<std::wstring> args(argv, argv + argc);
    LocalFree(argv);
    const std::wstring command = args.size() > 1 ? args[1] : L"";
    if (command == L"explorer" && args.size() > 2)
        return startAsExplorer({args.begin() + 2, args.end()});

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
    } else {
        fail("usage: vex_probe keyword TEXT | rows LIST | status [BEFORE] | explorer EXE ...");
    }
    return 0;
}
