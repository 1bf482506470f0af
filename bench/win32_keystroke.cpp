// Times vexmora.exe from outside, as another program on the desktop sees it:
// the load, and keystrokes from the change in the edit box to the rows being in
// the 题目 list, and how long the window went without answering meanwhile. Runs
// under Wine (or Windows) beside the program, for bench/windows.
//
//   vex_bench_win32 PROGRAM BANK RELOADS CASE...
//
// Starts PROGRAM --bank BANK in its own folder (a fresh process), waits for the
// load to end, then has it load the bank again RELOADS times (下载题库, sent as
// the menu's command). Each CASE then, the lists emptied before it:
//   key:TEXT    TEXT's characters as key presses (WM_CHAR posted to the edit box,
//               as a key's translation arrives); timed from the last one
//   move:TEXT   TEXT put in the box, then Down sent to the edit box, Down to the
//               题目 list and a click on its top row, each timed to its answer
//   set:TEXT    TEXT put in the box at once (WM_SETTEXT, as an input method
//               commits a word), sent from a thread of its own
// TEXT is UTF-8. While a case runs, the main thread asks the 题目 list for its
// row count (LVM_GETITEMCOUNT) every kPollMs, each question waiting until the
// window answers it. Printed, one line each (times in ms):
//   load first STATUS_MS WALL_MS    the start's load: the program's own time in
//                                   its status bar, and from the start of the process
//   load again STATUS_MS WALL_MS    a reload: the status bar's time, and the menu
//                                   command's from sending to its answer
//   case TEXT ROWS SHOWN_MS SILENT_MS DONE_MS
//     ROWS      the list's rows once the change was handled
//     SHOWN_MS  the first answer that gave that count (the rows are in the list)
//     SILENT_MS the longest a question waited for its answer: the window did
//               not answer for that long
//     DONE_MS   set: the answer to WM_SETTEXT (its handler over); key: SHOWN_MS
//   move TEXT ROWS EDIT_MS LIST_MS CLICK_MS   a move:TEXT case: the three answers
// The program is closed as its close button does at the end; on a failure it is
// ended (exit code 1). Every wait is bounded by a minute, which only ends a hang.

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/window_messages.h"
#include "window/window_core.h"

namespace {

using Clock = std::chrono::steady_clock;
using vex::platform::kAnswersId;
using vex::platform::kEditId;
using vex::platform::kMenuFirst;
using vex::platform::kQuestionsId;
using vex::platform::kStatusId;
using vex::platform::MenuItem;

constexpr UINT kPatienceMs = 60'000;
constexpr auto kPatience = std::chrono::milliseconds(kPatienceMs);
constexpr DWORD kPollMs = 2;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

double msSince(Clock::time_point t0, Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t - t0).count();
}

std::string utf8(const std::wstring& text) {
    std::string out(
        static_cast<std::size_t>(WideCharToMultiByte(
            CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                        static_cast<int>(out.size()), nullptr, nullptr);
    return out;
}

// A message sent and answered, or a failure when the window does not answer
// within the bound.
LRESULT ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const char* what) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kPatienceMs, &result))
        throw Failure(std::string("no answer to ") + what);
    return static_cast<LRESULT>(result);
}

std::wstring textOf(HWND window) {
    const auto length =
        static_cast<std::size_t>(ask(window, WM_GETTEXTLENGTH, 0, 0, "the text's length"));
    std::wstring text(length + 1, L'\0');
    const auto got = static_cast<std::size_t>(
        ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), "WM_GETTEXT"));
    text.resize(std::min(got, length));
    return text;
}

// The program's process, ended at the latest when this goes.
class Program {
public:
    Program(const std::wstring& program, const std::wstring& bank) {
        std::wstring commandLine = L"\"" + program + L"\" --bank \"" + bank + L"\"";
        const std::wstring folder = program.substr(0, program.find_last_of(L"\\/"));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started_ = Clock::now();
        if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                            nullptr, folder.c_str(), &startup, &info_))
            throw Failure("cannot start the program");
        CloseHandle(info_.hThread);
    }
    ~Program() {
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(info_.hProcess, 1);
            WaitForSingleObject(info_.hProcess, kPatienceMs);
        }
        CloseHandle(info_.hProcess);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    Clock::time_point started() const { return started_; }
    bool running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

    // Its main window, once its controls are there.
    HWND window() const {
        const auto deadline = Clock::now() + kPatience;
        struct Search {
            DWORD pid;
            HWND found = nullptr;
        } search{info_.dwProcessId};
        while (!search.found) {
            if (!running()) throw Failure("the program ended");
            if (Clock::now() > deadline) throw Failure("no window of the program");
            EnumWindows(
                [](HWND w, LPARAM s) {
                    auto* search = reinterpret_cast<Search*>(s);
                    DWORD pid = 0;
                    wchar_t name[32] = {};
                    GetWindowThreadProcessId(w, &pid);
                    GetClassNameW(w, name, 32);
                    if (pid == search->pid && std::wstring_view(name) == L"VexmoraMainWindow" &&
                        GetDlgItem(w, kStatusId)) {
                        search->found = w;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            if (!search.found) Sleep(20);
        }
        return search.found;
    }

    // Closes it as its close button does and waits for its end.
    void close(HWND window) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(info_.hProcess, kPatienceMs) != WAIT_OBJECT_0)
            throw Failure("the program did not end after its close");
    }

private:
    PROCESS_INFORMATION info_{};
    Clock::time_point started_;
};

// "题库下载并载入成功！题库量：N     耗时（下载题库，载入题库）MS毫秒": MS, or a
// failure when the load failed.
constexpr std::wstring_view kLoaded = L"\u9898\u5E93\u4E0B\u8F7D\u5E76\u8F7D\u5165\u6210\u529F";
constexpr std::wstring_view kLoadFailed = L"\u9898\u5E93\u4E0B\u8F7D\u5931\u8D25";
constexpr std::wstring_view kElapsed = L"\uFF09";  // the label's last character

double loadedMs(const std::wstring& status) {
    const auto at = status.rfind(kElapsed);
    if (!status.starts_with(kLoaded) || at == std::wstring::npos)
        throw Failure("the status bar says " + utf8(status));
    return std::stod(status.substr(at + 1));
}

// The status bar's text once a load has ended.
std::wstring loadEnded(HWND status, const Program& program) {
    const auto deadline = Clock::now() + kPatience;
    for (;;) {
        std::wstring text = textOf(status);
        if (text.starts_with(kLoaded) || text.starts_with(kLoadFailed)) return text;
        if (!program.running()) throw Failure("the program ended");
        if (Clock::now() > deadline) throw Failure("no load ended: " + utf8(text));
        Sleep(5);
    }
}

struct CaseResult {
    LRESULT rows = 0;
    double shownMs = -1, silentMs = 0, doneMs = -1;
};

class Window {
public:
    Window(HWND main) : main_(main) {
        edit_ = GetDlgItem(main, kEditId);
        questions_ = GetDlgItem(main, kQuestionsId);
        answers_ = GetDlgItem(main, kAnswersId);
        status_ = GetDlgItem(main, kStatusId);
        if (!edit_ || !questions_ || !answers_ || !status_) throw Failure("a control is missing");
    }

    HWND status() const { return status_; }

    // 下载题库, as the menu sends it; the handler answers once the load is over.
    double reload() {
        const auto t0 = Clock::now();
        ask(main_, WM_COMMAND,
            static_cast<WPARAM>(kMenuFirst + static_cast<int>(MenuItem::下载题库)), 0, "下载题库");
        return msSince(t0, Clock::now());
    }

    void clear() {
        ask(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""), "emptying the edit box");
        for (HWND list : {questions_, answers_})
            if (ask(list, LVM_GETITEMCOUNT, 0, 0, "a list's count") != 0)
                throw Failure("a list kept rows after the box was emptied");
    }

    CaseResult keys(const std::wstring& text) {
        // All but the last key, each answered before the next.
        for (std::size_t i = 0; i + 1 < text.size(); ++i) ask(edit_, WM_CHAR, text[i], 1, "a key");
        if (textOf(edit_) != text.substr(0, text.size() - 1))
            throw Failure("the keys did not reach the edit box");
        const auto t0 = Clock::now();
        if (!PostMessageW(edit_, WM_CHAR, text.back(), 1)) throw Failure("cannot post a key");
        // The search runs at the last key: over once the list answers with rows.
        CaseResult r = poll(t0, [](LRESULT count) { return count > 0; });
        r.doneMs = r.shownMs;
        return r;
    }

    struct MoveResult {
        LRESULT rows = 0;
        double editMs = 0, listMs = 0, clickMs = 0;
    };
    // The cost of a move from the edit box and from the list, and of a click on
    // a row, with TEXT's rows listed.
    MoveResult moves(const std::wstring& text) {
        ask(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), "the keyword");
        MoveResult r;
        r.rows = ask(questions_, LVM_GETITEMCOUNT, 0, 0, "LVM_GETITEMCOUNT");
        const auto timed = [&](HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
            const auto t0 = Clock::now();
            ask(target, message, wParam, lParam, "a key or click");
            return msSince(t0, Clock::now());
        };
        r.editMs = timed(edit_, WM_KEYDOWN, VK_DOWN, 1);
        ask(edit_, WM_KEYUP, VK_DOWN, 1, "a key");
        r.listMs = timed(questions_, WM_KEYDOWN, VK_DOWN, 1);
        ask(questions_, WM_KEYUP, VK_DOWN, 1, "a key");
        // The button's release first: a list view follows the mouse until it comes up.
        PostMessageW(questions_, WM_LBUTTONUP, 0, MAKELPARAM(20, 5));
        r.clickMs = timed(questions_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5));
        return r;
    }

    CaseResult set(const std::wstring& text) {
        std::atomic<bool> answered = false;
        Clock::time_point answeredAt;
        bool ok = false;
        const auto t0 = Clock::now();
        std::thread sender([&] {
            DWORD_PTR ignored = 0;
            ok = SendMessageTimeoutW(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                                     SMTO_NORMAL, kPatienceMs, &ignored) != 0;
            answeredAt = Clock::now();
            answered = true;
        });
        CaseResult r;
        try {
            r = poll(t0, [&](LRESULT) { return answered.load(); });
        } catch (...) {
            sender.join();
            throw;
        }
        sender.join();
        if (!ok) throw Failure("no answer to WM_SETTEXT");
        r.doneMs = msSince(t0, answeredAt);
        return r;
    }

private:
    // Asks the 题目 list for its count every kPollMs until over(count) holds,
    // then once more: the last count is the case's rows, the first answer that
    // gave it the time they were shown.
    template <typename Over>
    CaseResult poll(Clock::time_point t0, Over over) {
        struct Sample {
            Clock::time_point at;
            LRESULT count;
        };
        std::vector<Sample> samples;
        CaseResult r;
        const auto deadline = t0 + kPatience;
        for (bool last = false;;) {
            const bool lastNow = last;
            const auto asked = Clock::now();
            const LRESULT count = ask(questions_, LVM_GETITEMCOUNT, 0, 0, "LVM_GETITEMCOUNT");
            const auto at = Clock::now();
            r.silentMs = std::max(r.silentMs, msSince(asked, at));
            samples.push_back({at, count});
            if (lastNow) break;
            if (at > deadline) throw Failure("no rows within a minute");
            last = over(count);
            if (!last) Sleep(kPollMs);
        }
        r.rows = samples.back().count;
        for (const Sample& s : samples)
            if (s.count == r.rows) {
                r.shownMs = msSince(t0, s.at);
                break;
            }
        return r;
    }

    HWND main_, edit_, questions_, answers_, status_;
};

int run(const std::vector<std::wstring>& args) {
    if (args.size() < 4) throw Failure("usage: vex_bench_win32 PROGRAM BANK RELOADS CASE...");
    Program program(args[0], args[1]);
    const HWND main = program.window();
    Window window(main);
    const std::wstring first = loadEnded(window.status(), program);
    std::printf("load first %.1f %.1f\n", loadedMs(first),
                msSince(program.started(), Clock::now()));
    std::fflush(stdout);
    for (int i = std::stoi(args[2]); i > 0; --i) {
        const double wall = window.reload();
        std::printf("load again %.1f %.1f\n", loadedMs(textOf(window.status())), wall);
        std::fflush(stdout);
    }
    for (std::size_t i = 3; i < args.size(); ++i) {
        const std::wstring& c = args[i];
        const auto colon = c.find(L':');
        if (colon == std::wstring::npos) throw Failure("a case is key:TEXT or set:TEXT");
        const std::wstring kind = c.substr(0, colon), text = c.substr(colon + 1);
        if (text.empty()) throw Failure("a case without text");
        window.clear();
        if (kind == L"move") {
            const Window::MoveResult m = window.moves(text);
            std::printf("move %s %lld %.1f %.1f %.1f\n", utf8(text).c_str(),
                        static_cast<long long>(m.rows), m.editMs, m.listMs, m.clickMs);
            std::fflush(stdout);
            continue;
        }
        CaseResult r;
        if (kind == L"key")
            r = window.keys(text);
        else if (kind == L"set")
            r = window.set(text);
        else
            throw Failure("a case is key:TEXT or set:TEXT");
        std::printf("case %s %lld %.1f %.1f %.1f\n", utf8(text).c_str(),
                    static_cast<long long>(r.rows), r.shownMs, r.silentMs, r.doneMs);
        std::fflush(stdout);
    }
    window.clear();
    program.close(main);
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args(argv + std::min(argc, 1), argv + argc);
    LocalFree(argv);
    try {
        return run(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vex_bench_win32: %s\n", e.what());
        return 1;
    }
}
