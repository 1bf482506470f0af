// The Windows window driven by window messages, as the system delivers a user's
// typing, keys, menu choices and close: the same handlers answer as through the
// window interface.

// windows.h first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <doctest/doctest.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stop_token>
#include <thread>

#include "app/shell.h"
#include "bank/bank_file.h"
#include "bank/bank_texts.h"
#include "context/app_context.h"
#include "platform/services.h"
#include "platform/win32/hotkey_dialog.h"
#include "platform/win32/native_window.h"
#include "platform/win32/number_dialog.h"
#include "platform/win32/screen_text.h"
#include "platform/win32/window_messages.h"
#include "support/common.h"
#include "support/loopback_server.h"
#include "support/run.h"
#include "text/paths.h"
#include "window/window_texts.h"

using namespace vex;
using platform::kEditId;
using platform::kQuestionsId;
using platform::List;
using platform::MenuItem;
using vex::test::gbk;

namespace {

// The command of a menu item.
WPARAM menuCommand(MenuItem item) {
    return MAKEWPARAM(platform::kMenuFirst + static_cast<int>(item), 0);
}

// The quit an earlier test's window posted as it closed: a modal loop (the file
// dialog's) would end on it at once. Dropped before the window is made.
struct QuitDropped {
    QuitDropped() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
};

// The handler tests' fixture on the real Win32 window, with its handle; the
// system's clock.
struct Window : QuitDropped, test::Run {
    HWND hwnd = nullptr;

    explicit Window(std::string bankBytes = test::fixture("rules_lf.gbk"))
        : test::Run(options(std::move(bankBytes))) {
        hwnd = platform::nativeWindow(ctx->window);
    }
    static test::RunOptions options(std::string bankBytes) {
        test::RunOptions o;
        o.bank = std::move(bankBytes);
        o.tickStep = std::nullopt;
        return o;
    }
    HWND child(int id) const { return GetDlgItem(hwnd, id); }
    void typeChars(std::wstring_view text) const {
        for (const wchar_t c : text) SendMessageW(child(kEditId), WM_CHAR, c, 0);
    }
    void key(HWND target, WPARAM vk) const {
        SendMessageW(target, WM_KEYDOWN, vk, 0);
        SendMessageW(target, WM_KEYUP, vk, 0);
    }
    // A left click on a row of a list; past the last row: below it.
    void click(int list, int row) const {
        const HWND view = child(list);
        const int count = ListView_GetItemCount(view);
        RECT rect{};
        ListView_GetItemRect(view, std::min(row, count - 1), &rect, LVIR_BOUNDS);
        const int y = row < count ? (rect.top + rect.bottom) / 2 : rect.bottom + 4;
        const LPARAM at = MAKELPARAM(rect.left + 20, y);
        // The list view follows the mouse until the button comes up: it is queued first.
        PostMessageW(view, WM_LBUTTONUP, 0, at);
        SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, at);
        MSG msg;
        while (PeekMessageW(&msg, view, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    int selected(int list) const { return ListView_GetNextItem(child(list), -1, LVNI_SELECTED); }
};

// Runs the thread's message loop until the status bar says what `shows`
// accepts (a notice comes by the window's timer); two minutes only end a hang.
template <typename Shows>
void waitForStatus(const Window& w, Shows shows) {
    const ULONGLONG deadline = GetTickCount64() + 120'000;
    MSG msg;
    while (!shows(w.ctx->window.statusText()) && GetTickCount64() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
}

// The open keyword-length dialog, answered from a timer: the dialog's own loop
// dispatches it. A timer procedure takes no context, hence the one value here.
const wchar_t* dialogAnswer = nullptr;
// An open dialog: shown, as a dialog an earlier case left behind hidden is not.
HWND shownDialog() {
    const HWND dialog = FindWindowW(L"#32770", nullptr);
    return dialog && IsWindowVisible(dialog) ? dialog : nullptr;
}

void CALLBACK answerDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    const HWND dialog = shownDialog();
    if (!dialog) return;
    KillTimer(nullptr, timer);
    if (dialogAnswer) {
        SetDlgItemTextW(dialog, platform::kNumberFieldId, dialogAnswer);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        if (!IsWindowVisible(dialog)) return;  // taken: the dialog ends
    }
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

// The open file dialog, answered from a timer as answerDialog answers its own:
// the file's name typed in, then Open; without a name, Cancel.
std::wstring fileAnswer;
std::wstring fileDialogTitle;
void CALLBACK answerFileDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    const HWND dialog = shownDialog();
    if (!dialog) return;
    KillTimer(nullptr, timer);
    wchar_t title[64] = {};
    GetWindowTextW(dialog, title, 64);
    fileDialogTitle = title;
    if (fileAnswer.empty()) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return;
    }
    SendMessageW(dialog, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(fileAnswer.c_str()));
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

}  // namespace

TEST_CASE("the keyword-length dialog") {
    Window w;
    struct Case {
        const wchar_t* answer;  // nullptr: cancelled
        std::int32_t minimum;
    };
    // Only a whole number closes it: the rest keeps it open, and a Cancel then
    // leaves the minimum as it was.
    for (const Case c :
         {Case{L"6", 6}, Case{nullptr, 6}, Case{L"\u4E34", 6}, Case{L"\u4E2D\u4E32", 6},
          Case{L"\uFF14\uFF12", 42}, Case{L"2147483648", 42},
          Case{L"0000000000000000000000000000000004", 4}, Case{L"1", 1}}) {
        dialogAnswer = c.answer;
        SetTimer(nullptr, 0, 50, answerDialog);
        SendMessageW(w.hwnd, WM_COMMAND, menuCommand(MenuItem::关键字长度), 0);
        CHECK(w.ctx->state.minKeywordBytes == c.minimum);
        // Afterwards the window follows the check mark again.
        CHECK(w.ctx->window.windowAlwaysOnTop());
    }
    w.typeChars(L"Q");  // one byte reaches a minimum of 1
    CHECK(w.ctx->window.listCount(List::题目) == 10);
}

TEST_CASE("the browser starts with the address as its one argument, without a shell") {
    test::TempDir dir;
    const auto echoed = dir.path() / "args.txt";
    SetEnvironmentVariableW(L"VEX_ECHO_FILE", echoed.c_str());
    // A program path with blanks, an argument with blanks, quotes and backslashes.
    const auto program = dir.path() / "Program Files" / "echo args.exe";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(VEX_ECHO_ARGS, program);
    const std::string argument = R"(http://host/p a\"q\ & | > x)";
    REQUIRE(platform::runCommandLine(program.string(), argument));
    // The stand-in renames its file into place when whole; a minute only ends a hang.
    for (int i = 0; i < 1200 && !std::filesystem::exists(echoed); ++i) Sleep(50);
    CHECK(test::readFile(echoed) == argument + "\n");
    // No program there and no web address: nothing starts.
    CHECK_FALSE(platform::runCommandLine((dir.path() / "none.exe").string(), "not an address"));
}

TEST_CASE("a cut row gives its whole text as a tooltip, a row that fits none") {
    const std::u16string longQuestion =
        u"Q(这一题很长很长，长得一行放不下，要看完整的题目只能把鼠标停在这一行上面";
    Window w(gbk(u"Q(短题\n答：甲\n" + longQuestion + u"\n答：乙\n"));
    w.typeChars(L"Q(");
    REQUIRE(w.ctx->window.listCount(List::题目) == 2);
    for (const int row : {0, 1}) {
        CAPTURE(row);
        wchar_t text[1024] = L"stale";
        NMLVGETINFOTIPW tip{};
        tip.hdr.hwndFrom = w.child(kQuestionsId);
        tip.hdr.idFrom = kQuestionsId;
        tip.hdr.code = LVN_GETINFOTIPW;
        tip.pszText = text;
        tip.cchTextMax = 1024;
        tip.iItem = row;
        SendMessageW(w.hwnd, WM_NOTIFY, kQuestionsId, reinterpret_cast<LPARAM>(&tip));
        const std::u16string shown(reinterpret_cast<const char16_t*>(text));
        CHECK(shown == (row == 1 ? longQuestion : u""));
    }
}

TEST_CASE("the status bar's text whole in its tooltip, and a notice after it by the timer") {
    Window w;
    const std::u16string loaded =
        u"题库下载并载入成功！题库量：12     耗时（下载题库，载入题库）291毫秒";
    const std::u16string notice =
        u"热键 Ctrl+Alt+Q 已被其他程序占用，请在“配置”菜单的“热键…”中另选一个";
    // What the status bar's tooltip is given when it asks, as the system asks.
    const auto tip = [&w] {
        NMTTDISPINFOW info{};
        info.hdr.code = TTN_GETDISPINFOW;
        info.hdr.idFrom = reinterpret_cast<UINT_PTR>(w.child(platform::kStatusId));
        SendMessageW(w.hwnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
        return info.lpszText ? std::u16string(reinterpret_cast<const char16_t*>(info.lpszText))
                             : u"none";
    };
    w.ctx->window.setStatusText(gbk(u"答案：答：麒麟"));
    CHECK(tip() == u"");                                 // shown whole already
    const std::u16string cut = loaded + u"  " + notice;  // longer than any bar
    w.ctx->window.setStatusText(gbk(cut));
    CHECK(tip() == cut);
    w.ctx->window.setStatusText(gbk(loaded));
    w.ctx->window.showStatusNotice(gbk(notice));
    CHECK(w.ctx->window.statusText() == gbk(loaded));
    waitForStatus(w, [&](const std::string& shown) { return shown == gbk(notice); });
    CHECK(w.ctx->window.statusText() == gbk(notice));
}

TEST_CASE("typing, keys and menus arrive as window messages") {
    Window w;
    REQUIRE(w.hwnd != nullptr);
    w.typeChars(L"Boss");
    CHECK(w.ctx->window.listCount(List::题目) == 1);
    CHECK(w.ctx->window.listItemText(List::题目, 0) == gbk(u"Q(大小写 Boss 战"));
    CHECK(ListView_GetItemCount(w.child(kQuestionsId)) == 1);

    SendMessageW(w.child(kEditId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Q("));
    CHECK(w.ctx->window.listCount(List::题目) == 10);
    w.key(w.child(kEditId), VK_DOWN);
    w.key(w.child(kEditId), VK_DOWN);
    CHECK(w.ctx->window.listSelection(List::题目) == 2);
    CHECK(ListView_GetNextItem(w.child(kQuestionsId), -1, LVNI_SELECTED) == 2);
    w.key(w.child(kEditId), VK_RETURN);
    CHECK(w.ctx->window.statusText() == gbk(u"已复制：麒麟"));
    w.key(w.child(kEditId), VK_ESCAPE);
    CHECK(w.ctx->window.listCount(List::题目) == 0);
    CHECK(GetWindowTextLengthW(w.child(kEditId)) == 0);

    // 关于 > 疑难解答, then 配置 > 总是在最前.
    SendMessageW(w.hwnd, WM_COMMAND, menuCommand(MenuItem::疑难解答), 0);
    CHECK(w.ctx->window.listCount(List::答案) == 4);
    SendMessageW(w.hwnd, WM_COMMAND, menuCommand(MenuItem::总是在最前), 0);
    CHECK_FALSE(w.ctx->window.windowAlwaysOnTop());
    CHECK((GetWindowLongPtrW(w.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0);
    CHECK((GetMenuState(GetMenu(w.hwnd), LOWORD(menuCommand(MenuItem::总是在最前)), MF_BYCOMMAND) &
           MF_CHECKED) == 0);
}

TEST_CASE("pinyin: rows as each letter of qilin arrives, and 拼音搜索 by its menu command") {
    Window w(
        gbk(u"Q(麒麟是神兽吗\n答：一\nQ(七里香\n答：二\nQ(骑马\n答：三\n"
            u"Q(答案是qilin吗\n答：四\nQ(别的\n答：五\n"));
    w.ctx->state.minKeywordBytes = 2;
    const int expected[] = {0, 4, 3, 3, 2};  // "q" is below the minimum
    const std::wstring_view typed = L"qilin";
    for (std::size_t i = 0; i < typed.size(); ++i) {
        w.typeChars(typed.substr(i, 1));
        CHECK(ListView_GetItemCount(w.child(kQuestionsId)) == expected[i]);
    }
    CHECK(w.ctx->window.listItemText(List::题目, 0) == gbk(u"Q(麒麟是神兽吗"));
    CHECK(w.ctx->window.rowMarks(List::题目, 0) == std::vector<platform::ScreenRange>{{2, 4}});

    const auto checked = [&w] {
        return (GetMenuState(GetMenu(w.hwnd), LOWORD(menuCommand(MenuItem::拼音搜索)),
                             MF_BYCOMMAND) &
                MF_CHECKED) != 0;
    };
    CHECK(checked());
    SendMessageW(w.hwnd, WM_COMMAND, menuCommand(MenuItem::拼音搜索), 0);
    CHECK_FALSE(checked());
    CHECK(ListView_GetItemCount(w.child(kQuestionsId)) == 1);
    CHECK(w.ctx->window.listItemText(List::题目, 0) == gbk(u"Q(答案是qilin吗"));
}

TEST_CASE("typing while a list has the keyboard refines the keyword") {
    Window w;
    w.typeChars(L"Q(");
    REQUIRE(w.ctx->window.listCount(List::题目) == 10);
    w.click(kQuestionsId, 5);
    REQUIRE(GetFocus() == w.child(kQuestionsId));
    // 大小: what a Chinese input method sends, one character at a time.
    SendMessageW(w.child(kQuestionsId), WM_CHAR, L'\u5927', 1);
    SendMessageW(GetFocus(), WM_CHAR, L'\u5C0F', 1);
    CHECK(GetFocus() == w.child(kEditId));
    CHECK(w.ctx->window.editContent() == gbk(u"Q(大小"));
    CHECK(w.ctx->window.listCount(List::题目) == 2);
    CHECK(w.ctx->window.statusText() == gbk(u"答案：答：boss 小写"));
    // The list view's own type-ahead finds no row.
    NMLVFINDITEMW find{};
    find.hdr.hwndFrom = w.child(kQuestionsId);
    find.hdr.idFrom = kQuestionsId;
    find.hdr.code = LVN_ODFINDITEMW;
    CHECK(SendMessageW(w.hwnd, WM_NOTIFY, kQuestionsId, reinterpret_cast<LPARAM>(&find)) == -1);
}

TEST_CASE("the mouse keeps both lists on one row") {
    Window w;
    w.typeChars(L"\u5927\u5C0F");  // 大小: two rows, room below them
    REQUIRE(w.ctx->window.listCount(List::答案) == 2);
    w.click(platform::kAnswersId, 1);
    CHECK(w.selected(kQuestionsId) == 1);
    CHECK(w.ctx->window.statusText() == gbk(u"答案：答：Boss"));

    w.click(platform::kAnswersId, 5);  // below the last row
    CHECK(w.selected(platform::kAnswersId) == 1);
    CHECK(w.selected(kQuestionsId) == 1);
    CHECK(w.ctx->window.listSelection(List::答案) == 1);
    w.key(w.child(platform::kAnswersId), VK_RETURN);
    CHECK(w.ctx->window.statusText() == gbk(u"已复制：Boss"));

    w.click(kQuestionsId, 1);  // the current row again: its answer again
    CHECK(w.ctx->window.statusText() == gbk(u"答案：答：Boss"));

    // Getting the keyboard chooses nothing.
    SendMessageW(w.hwnd, WM_COMMAND, menuCommand(MenuItem::作者), 0);
    const std::string status = w.ctx->window.statusText();
    SetFocus(w.child(kEditId));
    SetFocus(w.child(kQuestionsId));
    CHECK(w.selected(kQuestionsId) == -1);
    CHECK(w.ctx->window.listSelection(List::题目) == -1);
    CHECK(w.ctx->window.statusText() == status);
}

namespace {

// Dispatches the window's messages until it is gone, with a bound that only ends
// a hang; the exit code the message loop would end with, or -1.
int runUntilClosed(HWND hwnd) {
    int exitCode = -1;
    for (int i = 0; i < 200 && IsWindow(hwnd); ++i) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) exitCode = static_cast<int>(msg.wParam);
            DispatchMessageW(&msg);
        }
    }
    MSG quit;
    if (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        exitCode = static_cast<int>(quit.wParam);
    return exitCode;
}

// How the test asks the window to close while the keyword-length dialog is open.
enum class CloseBy { ConsoleCtrlC, SessionEnd };
CloseBy closeBy = CloseBy::ConsoleCtrlC;
HWND closing = nullptr;
bool bankGoneAtSessionEnd = false;
std::filesystem::path closingBank;
void CALLBACK closeDuringDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    if (!shownDialog() && !FindWindowW(L"VexmoraRegion", nullptr)) return;
    KillTimer(nullptr, timer);
    if (closeBy == CloseBy::SessionEnd) {
        SendMessageW(closing, WM_QUERYENDSESSION, 0, 0);
        SendMessageW(closing, WM_ENDSESSION, TRUE, 0);
        bankGoneAtSessionEnd = !std::filesystem::exists(closingBank);
    } else {
        // What the console's Ctrl+C handler does, from its own thread.
        std::thread([] { PostMessageW(closing, platform::kRequestClose, 0, 0); }).join();
    }
}

}  // namespace

TEST_CASE("打开题库文件… and a dropped file: the bank from that file, now and at 下载题库") {
    Window w;
    const auto loaded = [&w](int count) {
        const std::string prefix =
            gbk(u"题库下载并载入成功！题库量：") + std::to_string(count) + " ";
        return w.ctx->window.statusText().rfind(prefix, 0) == 0;
    };
    const auto chosen = w.dir.path() / platform::pathFromUtf16(u"选的 题库.txt");
    test::writeFile(chosen, gbk(u"Q(甲\n答：一\n"));
    fileAnswer = chosen.wstring();
    SetTimer(nullptr, 0, 50, answerFileDialog);
    SendMessageW(w.hwnd, WM_COMMAND, menuCommand(MenuItem::打开题库文件), 0);
    CHECK(fileDialogTitle == L"\u6253\u5F00\u9898\u5E93\u6587\u4EF6");  // 打开题库文件
    CHECK(loaded(1));
    test::writeFile(chosen, gbk(u"Q(甲\n答：一\nQ(乙\n答：二\n"));
    SendMessageW(w.hwnd, WM_COMMAND, menuCommand(MenuItem::下载题库), 0);
    CHECK(loaded(2));

    // Two files dropped: a folder is passed over for the file.
    const auto dropped = w.dir.path() / "dropped.gbk";
    test::writeFile(dropped, gbk(u"Q(丙\n答：三\nQ(丁\n答：四\nQ(戊\n答：五\n"));
    const std::wstring names = w.dir.path().wstring() + L'\0' + dropped.wstring() + L'\0';
    const HGLOBAL drop =
        GlobalAlloc(GHND, sizeof(DROPFILES) + (names.size() + 1) * sizeof(wchar_t));
    auto* files = static_cast<DROPFILES*>(GlobalLock(drop));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::copy(names.begin(), names.end(), reinterpret_cast<wchar_t*>(files + 1));
    GlobalUnlock(drop);
    SendMessageW(w.hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);  // the window frees it
    CHECK(loaded(3));
    test::writeFile(dropped, gbk(u"Q(丙\n答：三\n"));
    SendMessageW(w.hwnd, WM_COMMAND, menuCommand(MenuItem::下载题库), 0);
    CHECK(loaded(1));

    // A cancelled dialog changes nothing.
    fileAnswer.clear();
    SetTimer(nullptr, 0, 50, answerFileDialog);
    SendMessageW(w.hwnd, WM_COMMAND, menuCommand(MenuItem::打开题库文件), 0);
    CHECK(loaded(1));
    CHECK(w.ctx->state.bankSource.file == dropped);

    // A picture chosen by mistake holds no question: the bank in use and its file stay.
    const auto picture = w.dir.path() / "picture.png";
    test::writeFile(picture, test::fixture("picture.png"));
    fileAnswer = picture.wstring();
    SetTimer(nullptr, 0, 50, answerFileDialog);
    SendMessageW(w.hwnd, WM_COMMAND, menuCommand(MenuItem::打开题库文件), 0);
    CHECK(w.ctx->window.statusText() ==
          gbk(u"题库下载失败：页面中没有题目，继续使用已载入的题库，题库量：1"));
    CHECK(test::readFile(w.bankFile()) == gbk(u"Q(丙\n答：三\n"));
}

// The Wine run repeats this one at 144 and 192 dots per inch (VEX_TEST_DPI).
TEST_CASE("the window at the system's DPI: nothing cut, rows as tall as their text") {
    Window w;
    w.typeChars(L"Q(");
    const int dpi = static_cast<int>(GetDpiForWindow(w.hwnd));
    if (const char* wanted = std::getenv("VEX_TEST_DPI")) REQUIRE(dpi == std::atoi(wanted));
    const auto scaled = [dpi](int pixels) { return MulDiv(pixels, dpi, 96); };

    const HWND questions = w.child(kQuestionsId);
    HDC dc = GetDC(questions);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(questions, WM_GETFONT, 0, 0)));
    TEXTMETRICW font{};
    GetTextMetricsW(dc, &font);
    SelectObject(dc, old);
    ReleaseDC(questions, dc);
    CAPTURE(dpi);
    CAPTURE(font.tmHeight);
    CHECK(font.tmHeight >= scaled(11));  // the font follows the DPI too

    RECT client{};
    GetClientRect(w.hwnd, &client);
    CHECK(client.right == scaled(480));
    CHECK(client.bottom >= scaled(186) - 1);  // the menu bar took none of it

    struct Control {
        int id;
        int textHeight;  // the least height of its client area
    };
    std::vector<RECT> placed;
    for (const Control c :
         {Control{kEditId, font.tmHeight}, Control{kQuestionsId, 3 * font.tmHeight},
          Control{platform::kAnswersId, 3 * font.tmHeight},
          Control{platform::kStatusId, font.tmHeight}}) {
        CAPTURE(c.id);
        const HWND control = w.child(c.id);
        RECT rect{};
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, w.hwnd, reinterpret_cast<POINT*>(&rect), 2);
        CHECK(rect.left >= 0);
        CHECK(rect.top >= 0);
        CHECK(rect.right <= client.right);
        CHECK(rect.bottom <= client.bottom);
        for (const RECT& other : placed) {
            RECT overlap{};
            CHECK_FALSE(IntersectRect(&overlap, &rect, &other));
        }
        placed.push_back(rect);
        RECT inside{};
        GetClientRect(control, &inside);
        CHECK(inside.bottom >= c.textHeight);
    }
    for (const platform::ControlId id : {kQuestionsId, platform::kAnswersId}) {
        const HWND list = w.child(id);
        RECT row{};
        ListView_GetItemRect(list, 0, &row, LVIR_BOUNDS);
        CHECK(row.bottom - row.top >= font.tmHeight);
        RECT inside{};
        GetClientRect(list, &inside);
        CHECK(ListView_GetColumnWidth(list, 0) <= inside.right);  // no row cut on the right
        CHECK((GetWindowLongPtrW(list, GWL_STYLE) & WS_HSCROLL) == 0);
    }
}

TEST_CASE("the close button's message and the end of a session delete the bank file") {
    for (const bool sessionEnds : {false, true}) {
        CAPTURE(sessionEnds);
        Window w;
        const auto bankFile = w.programDir / bank::bankFileName;
        REQUIRE(std::filesystem::exists(bankFile));
        if (sessionEnds) {
            CHECK(SendMessageW(w.hwnd, WM_QUERYENDSESSION, 0, 0) == TRUE);
            SendMessageW(w.hwnd, WM_ENDSESSION, TRUE, 0);
        } else {
            // Alt+F4 and the close button both come as this system command.
            SendMessageW(w.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        CHECK(runUntilClosed(w.hwnd) == 0);
        CHECK_FALSE(IsWindow(w.hwnd));
        CHECK_FALSE(std::filesystem::exists(bankFile));
    }
}

TEST_CASE("a console's Ctrl+C and the end of a session cancel the open dialog and close") {
    for (const MenuItem dialog : {MenuItem::关键字长度, MenuItem::热键, MenuItem::识题区域})
        for (const CloseBy by : {CloseBy::ConsoleCtrlC, CloseBy::SessionEnd}) {
            CAPTURE(static_cast<int>(dialog));
            CAPTURE(static_cast<int>(by));
            Window w;
            closeBy = by;
            closing = w.hwnd;
            closingBank = w.programDir / bank::bankFileName;
            bankGoneAtSessionEnd = false;
            SetTimer(nullptr, 0, 50, closeDuringDialog);
            SendMessageW(w.hwnd, WM_COMMAND, menuCommand(dialog), 0);
            // The dialog was cancelled.
            CHECK(w.ctx->state.minKeywordBytes == 2);
            CHECK(w.ctx->state.hotkeys[0] == platform::kDefaultHotkey);
            CHECK_FALSE(w.ctx->state.readRegion);
            if (by == CloseBy::SessionEnd) CHECK(bankGoneAtSessionEnd);
            CHECK(runUntilClosed(w.hwnd) == 0);
            CHECK_FALSE(IsWindow(w.hwnd));
            CHECK_FALSE(std::filesystem::exists(closingBank));
        }
}

namespace {

// Counts the messages sent to a list view that walk all of its rows on some
// systems: a state set on every row (item -1) and a search for its selected or
// focused rows.
struct WholeListSpy {
    HWND list;
    int walks = 0;
    explicit WholeListSpy(HWND l) : list(l) {
        SetWindowSubclass(list, spy, 7, reinterpret_cast<DWORD_PTR>(this));
    }
    ~WholeListSpy() { RemoveWindowSubclass(list, spy, 7); }
    WholeListSpy(const WholeListSpy&) = delete;
    WholeListSpy& operator=(const WholeListSpy&) = delete;
    static LRESULT CALLBACK spy(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                DWORD_PTR data) {
        auto* self = reinterpret_cast<WholeListSpy*>(data);
        if ((message == LVM_SETITEMSTATE && static_cast<int>(wParam) == -1) ||
            message == LVM_GETNEXTITEM)
            ++self->walks;
        return DefSubclassProc(hwnd, message, wParam, lParam);
    }
};

// A bank of `rows` questions, each with its answer.
std::string manyRows(int rows) {
    std::string bank;
    bank.reserve(static_cast<std::size_t>(rows) * 16);
    for (int i = 0; i < rows; ++i)
        bank += "Q(row " + std::to_string(i) + "\nA" + std::to_string(i) + "\n";
    return bank;
}

}  // namespace

// The colour a list paints at a point of its client area (by WM_PRINTCLIENT, as
// it paints the screen).
COLORREF paintedAt(HWND list, POINT at) {
    RECT client{};
    GetClientRect(list, &client);
    const HDC screen = GetDC(list);
    const HDC dc = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    const COLORREF colour = GetPixel(dc, at.x, at.y);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(list, screen);
    return colour;
}

TEST_CASE("both lists show the current row in the highlight colours, also without the keyboard") {
    Window w;
    const HWND edit = w.child(kEditId);
    w.typeChars(L"Q(");  // the first row current
    w.key(edit, VK_DOWN);
    REQUIRE(w.ctx->window.listSelection(List::答案) == 1);
    for (const int focused : {int{kEditId}, int{kQuestionsId}, int{platform::kAnswersId}}) {
        CAPTURE(focused);
        SetFocus(w.child(focused));
        for (const int id : {int{kQuestionsId}, int{platform::kAnswersId}}) {
            CAPTURE(id);
            const HWND list = w.child(id);
            // Right of the text, where only the row's background shows.
            const auto at = [&](int row) {
                RECT rect{};
                ListView_GetItemRect(list, row, &rect, LVIR_BOUNDS);
                return POINT{rect.right - 3, (rect.top + rect.bottom) / 2};
            };
            CHECK(paintedAt(list, at(1)) == GetSysColor(COLOR_HIGHLIGHT));
            CHECK(paintedAt(list, at(2)) == GetSysColor(COLOR_WINDOW));
        }
    }
}

TEST_CASE("a million rows: the current row shown by touching only the rows that change") {
    Window w(manyRows(1'000'000));
    w.typeChars(L"Q(");
    REQUIRE(w.ctx->window.listCount(List::题目) == 1'000'000);
    const HWND questions = w.child(kQuestionsId);
    const HWND answers = w.child(platform::kAnswersId);
    // Asked after the spies have counted: these are the test's own questions.
    const auto shownAlone = [&](HWND list, int row) {
        CAPTURE(row);
        CHECK(ListView_GetSelectedCount(list) == 1);
        CHECK(ListView_GetNextItem(list, -1, LVNI_SELECTED) == row);
        CHECK(ListView_GetNextItem(list, -1, LVNI_FOCUSED) == row);
    };
    WholeListSpy spyQuestions(questions), spyAnswers(answers);
    // By the program (keys in the edit box), by the list view itself (a click),
    // and the program again after the click.
    w.key(w.child(kEditId), VK_DOWN);
    w.key(w.child(kEditId), VK_NEXT);
    const int paged = static_cast<int>(w.ctx->window.listSelection(List::题目));
    CHECK(paged > 1);
    w.click(kQuestionsId, 2);
    w.key(w.child(kEditId), VK_DOWN);
    w.key(w.child(kEditId), VK_DOWN);
    CHECK(spyQuestions.walks == 0);
    CHECK(spyAnswers.walks == 0);
    CHECK(w.ctx->window.listSelection(List::题目) == 4);
    shownAlone(questions, 4);
    shownAlone(answers, 4);
    // Fewer rows listed (the selected row now past some of them), then a row chosen.
    const int before = spyQuestions.walks + spyAnswers.walks;
    SendMessageW(w.child(kEditId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Q(row 99999"));
    CHECK(w.ctx->window.listCount(List::题目) == 19);  // 99999, 199999, …, 999990 to 999999
    w.key(w.child(kEditId), VK_DOWN);
    w.key(w.child(kEditId), VK_DOWN);
    CHECK(spyQuestions.walks + spyAnswers.walks == before);
    const auto row = static_cast<int>(w.ctx->window.listSelection(List::题目));
    CHECK(row >= 0);
    shownAlone(questions, row);
}

// The keys and clicks in a list choose rows as the keys of the edit box do,
// through the window, never by the list view's own selection of a virtual
// list, which on Wine sets every row's state (about 450 ms a key or click at a
// million rows, against 10 from the edit box). The list view's selection mark
// says whether it selected by itself: its own selection moves it.
TEST_CASE("a million rows: a key or click in a list touches no more rows than from the edit box") {
    Window w(manyRows(1'000'000));
    w.typeChars(L"Q(");
    REQUIRE(w.ctx->window.listCount(List::题目) == 1'000'000);
    const HWND questions = w.child(kQuestionsId), answers = w.child(platform::kAnswersId);
    const int markQuestions = ListView_GetSelectionMark(questions);
    const int markAnswers = ListView_GetSelectionMark(answers);
    WholeListSpy spyQuestions(questions), spyAnswers(answers);
    SetFocus(questions);
    w.key(questions, VK_DOWN);
    w.key(questions, VK_DOWN);
    CHECK(w.ctx->window.listSelection(List::题目) == 2);
    w.key(questions, VK_NEXT);
    const auto paged = w.ctx->window.listSelection(List::题目);
    CHECK(paged > 2);
    CHECK(w.ctx->window.listSelection(List::答案) == paged);
    w.key(answers, VK_UP);
    CHECK(w.ctx->window.listSelection(List::题目) == paged - 1);
    w.click(platform::kAnswersId, 1);
    CHECK(GetFocus() == answers);
    CHECK(w.ctx->window.listSelection(List::题目) == 1);
    w.click(kQuestionsId, 3);
    CHECK(w.ctx->window.listSelection(List::答案) == 3);
    // A double-click copies the row's answer.
    SendMessageW(answers, WM_LBUTTONDBLCLK, MK_LBUTTON, [&] {
        RECT rect{};
        ListView_GetItemRect(answers, 5, &rect, LVIR_BOUNDS);
        return MAKELPARAM(rect.left + 20, (rect.top + rect.bottom) / 2);
    }());
    CHECK(w.ctx->window.listSelection(List::题目) == 5);
    CHECK(w.ctx->window.statusText() == gbk(u"已复制：A5"));
    CHECK(ListView_GetSelectionMark(questions) == markQuestions);
    CHECK(ListView_GetSelectionMark(answers) == markAnswers);
    CHECK(spyQuestions.walks + spyAnswers.walks == 0);
}

TEST_CASE("the wheel, the scroll bar and the keys scroll both lists together") {
    Window w(manyRows(300));
    w.typeChars(L"Q(");
    REQUIRE(w.ctx->window.listCount(List::题目) == 300);
    const HWND questions = w.child(kQuestionsId);
    const HWND answers = w.child(platform::kAnswersId);
    const auto top = [](HWND list) { return ListView_GetTopIndex(list); };
    struct Case {
        const char* what;
        bool fromAnswers;  // scrolled in 答案, else in 题目
        UINT message;
        WPARAM wParam;
    };
    const WPARAM wheelDown = MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA));
    for (const Case c : {Case{"wheel", false, WM_MOUSEWHEEL, wheelDown},
                         Case{"wheel in 答案", true, WM_MOUSEWHEEL, wheelDown},
                         Case{"scroll bar's arrow", false, WM_VSCROLL, SB_LINEDOWN},
                         Case{"scroll bar's page", false, WM_VSCROLL, SB_PAGEDOWN},
                         Case{"scroll bar's page in 答案", true, WM_VSCROLL, SB_PAGEDOWN},
                         Case{"PageDown", false, WM_KEYDOWN, VK_NEXT},
                         Case{"PageDown in 答案", true, WM_KEYDOWN, VK_NEXT}}) {
        const std::string what = c.what;
        CAPTURE(what);
        const HWND scrolled = c.fromAnswers ? answers : questions;
        ListView_Scroll(scrolled, 0, -100'000);  // back to the top, both lists
        REQUIRE(top(questions) == 0);
        REQUIRE(top(answers) == 0);
        for (int i = 0; i < 3; ++i) SendMessageW(scrolled, c.message, c.wParam, 0);
        SendMessageW(scrolled, WM_VSCROLL, SB_ENDSCROLL, 0);
        CHECK(top(scrolled) > 0);
        CHECK(top(questions) == top(answers));
    }
    // The keys in the edit box move the current row; both lists show it alike.
    ListView_Scroll(questions, 0, -100'000);
    REQUIRE(top(answers) == 0);
    for (int i = 0; i < 3; ++i) w.key(w.child(kEditId), VK_NEXT);
    CHECK(top(questions) > 0);
    CHECK(top(questions) == top(answers));
}

TEST_CASE("rows cleared and listed again in one handler: the new count, no old marks or scroll") {
    Window w(manyRows(300));
    w.typeChars(L"Q(");
    REQUIRE(w.ctx->window.listCount(List::题目) == 300);
    const HWND questions = w.child(kQuestionsId);
    const auto shownRow = [questions](UINT state) {
        return ListView_GetNextItem(questions, -1, state);
    };
    const auto farDown = [&] {
        w.ctx->window.setListSelection(List::题目, 250);
        REQUIRE(shownRow(LVNI_SELECTED) == 250);
        REQUIRE(ListView_GetTopIndex(questions) > 0);
    };
    // A search again (拼音搜索 toggled) lists the same 300 rows: the first is current.
    farDown();
    SendMessageW(w.hwnd, WM_COMMAND, menuCommand(MenuItem::拼音搜索), 0);
    CHECK(ListView_GetItemCount(questions) == 300);
    CHECK(shownRow(LVNI_SELECTED) == 0);
    CHECK(ListView_GetNextItem(questions, 0, LVNI_SELECTED) == -1);
    CHECK(ListView_GetTopIndex(questions) == 0);

    // Cleared, then rows appended with no current row, all before any message:
    // the list holds only the new rows, none of them marked, from the top.
    for (const int rows : {300, 299, 5, 0, 400}) {
        CAPTURE(rows);
        farDown();
        w.ctx->window.listClear(List::题目);
        for (int i = 0; i < rows; ++i) w.ctx->window.listAppend(List::题目, "Q(new");
        // Only the messages posted meanwhile (no painting, no question to the list).
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_APP, 0xBFFF, PM_REMOVE)) DispatchMessageW(&msg);
        const bool scrollBar = (GetWindowLongPtrW(questions, GWL_STYLE) & WS_VSCROLL) != 0;
        CHECK(scrollBar == (rows > ListView_GetCountPerPage(questions)));
        CHECK(ListView_GetItemCount(questions) == rows);
        CHECK(shownRow(LVNI_SELECTED) == -1);
        CHECK(shownRow(LVNI_FOCUSED) == -1);
        CHECK(ListView_GetTopIndex(questions) == 0);
        UpdateWindow(questions);                     // paints only rows the window holds
        for (const wchar_t* keyword : {L"", L"Q("})  // the 300 rows again
            SendMessageW(w.child(kEditId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(keyword));
        REQUIRE(w.ctx->window.listCount(List::题目) == 300);
    }
}

TEST_CASE("Tab and Shift+Tab: the edit box, 题目, 答案 and round again") {
    Window w;
    w.typeChars(L"Q(");
    REQUIRE(w.ctx->window.listCount(List::题目) == 10);
    const HWND edit = w.child(kEditId);
    const HWND questions = w.child(kQuestionsId);
    const HWND answers = w.child(platform::kAnswersId);
    SetFocus(edit);
    w.key(edit, VK_DOWN);  // row 1 current
    const std::string status = w.ctx->window.statusText();
    // Shift held or not, as GetKeyState reads it.
    const auto tab = [](bool shift) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
        // The key's character goes where the key went; its release, to the new focus.
        const HWND from = GetFocus();
        SendMessageW(from, WM_KEYDOWN, VK_TAB, 0);
        SendMessageW(from, WM_CHAR, L'\t', 0);
        SendMessageW(GetFocus(), WM_KEYUP, VK_TAB, 0);
        keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
    };
    struct Step {
        bool shift;
        HWND to;
    };
    for (const Step s :
         {Step{false, questions}, Step{false, answers}, Step{false, edit}, Step{true, answers},
          Step{true, questions}, Step{true, edit}, Step{false, questions}, Step{true, edit}}) {
        tab(s.shift);
        CHECK(GetFocus() == s.to);
        if (s.to == edit) {
            // The whole keyword selected, no tab typed into it.
            DWORD from = 1, to = 0;
            SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                         reinterpret_cast<LPARAM>(&to));
            CHECK(from == 0);
            CHECK(to == 2);
            CHECK(w.ctx->window.editContent() == "Q(");
        }
    }
    // Moving the keyboard chose no other row and ran no search.
    CHECK(w.ctx->window.listSelection(List::题目) == 1);
    CHECK(w.selected(kQuestionsId) == 1);
    CHECK(w.selected(platform::kAnswersId) == 1);
    CHECK(w.ctx->window.listCount(List::题目) == 10);
    CHECK(w.ctx->window.statusText() == status);
}

TEST_CASE("the one column spans the list, with and without its scroll bar") {
    Window w(manyRows(300));
    const auto spans = [&w](int id, bool scrollBar) {
        const HWND list = w.child(id);
        CAPTURE(id);
        CAPTURE(scrollBar);
        REQUIRE(((GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL) != 0) == scrollBar);
        RECT client{};
        GetClientRect(list, &client);
        CHECK(ListView_GetColumnWidth(list, 0) == client.right);
    };
    for (const wchar_t* keyword : {L"Q(row 123", L"Q(", L"Q(row 123", L"Q(row 12"}) {
        SendMessageW(w.child(kEditId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(keyword));
        const bool many =
            w.ctx->window.listCount(List::题目) > ListView_GetCountPerPage(w.child(kQuestionsId));
        for (const int id : {kQuestionsId, platform::kAnswersId}) spans(id, many);
    }
}

namespace {

// Where the keyword-length dialog opened, read as it shows; then cancelled.
RECT openedAt{};
void CALLBACK placeOfDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    const HWND dialog = shownDialog();
    if (!dialog) return;
    KillTimer(nullptr, timer);
    GetWindowRect(dialog, &openedAt);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

}  // namespace

TEST_CASE("the keyword-length dialog opens over the window, not the screen's middle") {
    Window w;
    // Against the screen's edge, and away from it.
    for (const POINT at : {POINT{0, 0}, POINT{120, 40}}) {
        CAPTURE(at.x);
        SetWindowPos(w.hwnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        openedAt = {};
        SetTimer(nullptr, 0, 50, placeOfDialog);
        SendMessageW(w.hwnd, WM_COMMAND, menuCommand(MenuItem::关键字长度), 0);
        RECT owner{};
        GetWindowRect(w.hwnd, &owner);
        REQUIRE(openedAt.right > openedAt.left);
        CHECK(std::abs((openedAt.left + openedAt.right) - (owner.left + owner.right)) <= 2);
        CHECK(std::abs((openedAt.top + openedAt.bottom) - (owner.top + owner.bottom)) <= 2);
    }
}

namespace {

// The loopback server, taking each request and never answering it; once a
// request is in, onRequest runs on the server's thread.
test::LoopbackServer silentServer(std::function<void()> onRequest) {
    return test::LoopbackServer([onRequest = std::move(onRequest)](const std::string&) {
        onRequest();
        return test::LoopbackServer::Reply{{}, true};
    });
}

// Counts the typing (keys and characters, not Alt's) that reaches a window,
// whenever it comes.
LRESULT CALLBACK countKeys(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR data) {
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR)
        ++*reinterpret_cast<int*>(data);
    if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, countKeys, 9);
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

// Each case would otherwise wait out the download's 30 s time-out: the failure's
// kind tells the two apart, not the time taken.
namespace {

// The status bar's text while a download runs, looked at by a timer: once it
// shows the total, it is kept and the window asked to close.
struct DownloadWatch {
    HWND window = nullptr;
    std::wstring seen;
} downloadWatch;

void CALLBACK watchDownload(HWND, UINT, UINT_PTR timer, DWORD) {
    wchar_t text[512] = {};
    SendMessageW(GetDlgItem(downloadWatch.window, platform::kStatusId), SB_GETTEXTW, 0,
                 reinterpret_cast<LPARAM>(text));
    const std::wstring shown = text;
    const std::wstring total = L" / 1.9 MB";
    if (shown.size() < total.size() ||
        shown.compare(shown.size() - total.size(), total.size(), total) != 0)
        return;
    KillTimer(nullptr, timer);
    downloadWatch.seen = shown;
    PostMessageW(downloadWatch.window, WM_CLOSE, 0, 0);
}

}  // namespace

// A long download says how far it got, after the waiting text: a server that
// sends part of a page of 2,000,000 bytes and then nothing more.
TEST_CASE("a long download shows the bytes received and the total") {
    Window w;
    const std::string part(300 * 1024, 'x');
    test::LoopbackServer server([&part](const std::string&) {
        return test::LoopbackServer::Reply{
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2000000\r\n\r\n" + part,
            true};
    });
    w.web = [&](std::stop_token stop) {
        return platform::httpGet(server.url(), platform::kHttpTimeout, std::move(stop),
                                 *w.downloadProgress);
    };
    downloadWatch = {w.hwnd, {}};
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, watchDownload);
    SendMessageW(w.hwnd, WM_COMMAND, menuCommand(MenuItem::下载题库), 0);
    KillTimer(nullptr, timer);
    const std::wstring waiting = platform::toScreen(bank::texts::kDownloading);
    CHECK(downloadWatch.seen.rfind(waiting + L"  \u5DF2\u4E0B\u8F7D ", 0) == 0);  // 已下载
    CHECK(downloadWatch.seen.size() > waiting.size() + 5);
    CHECK(runUntilClosed(w.hwnd) == 0);
}

TEST_CASE("a close while a download stalls: the wait gives up at once, other input dropped") {
    using Failure = platform::HttpResult::Failure;
    SUBCASE("a stop asked for from another thread") {
        std::stop_source stop;
        test::LoopbackServer server = silentServer([&stop] { stop.request_stop(); });
        CHECK(platform::httpGet(server.url(), platform::kHttpTimeout, stop.get_token()).failure ==
              Failure::Cancelled);
    }
    SUBCASE("the window's close") {
        struct Case {
            const char* what;
            bool toEdit;  // else to the window
            UINT message;
            WPARAM wParam;
            LPARAM lParam;
        };
        for (const Case c : {Case{"WM_CLOSE", false, WM_CLOSE, 0, 0},
                             Case{"the close button", false, WM_SYSCOMMAND, SC_CLOSE, 0},
                             Case{"Alt+F4", true, WM_SYSKEYDOWN, VK_F4, LPARAM{1} << 29 | 1}}) {
            const std::string what = c.what;
            CAPTURE(what);
            Window w;
            const HWND edit = w.child(kEditId);
            const auto bankFile = w.programDir / bank::bankFileName;
            int keysReached = 0;
            SetWindowSubclass(edit, countKeys, 9, reinterpret_cast<DWORD_PTR>(&keysReached));
            Failure failure = Failure::None;
            // Once the request is out: typing into the edit box, then the close.
            test::LoopbackServer server = silentServer([&] {
                PostMessageW(edit, WM_KEYDOWN, 'Q', 1);
                PostMessageW(edit, WM_CHAR, L'Q', 1);
                PostMessageW(edit, WM_KEYUP, 'Q', 1);
                PostMessageW(c.toEdit ? edit : w.hwnd, c.message, c.wParam, c.lParam);
            });
            w.web = [&](std::stop_token stop) {
                platform::HttpResult result =
                    platform::httpGet(server.url(), platform::kHttpTimeout, std::move(stop));
                failure = result.failure;
                return result;
            };
            SendMessageW(w.hwnd, WM_COMMAND, menuCommand(MenuItem::下载题库), 0);
            CHECK(failure == Failure::Cancelled);
            CHECK(GetWindowTextLengthW(edit) == 0);
            // The close follows; the keys never reach the edit box, then or later.
            CHECK(runUntilClosed(w.hwnd) == 0);
            CHECK_FALSE(IsWindow(w.hwnd));
            CHECK_FALSE(std::filesystem::exists(bankFile));
            CHECK(keysReached == 0);
        }
    }
}

namespace {

// Dispatches the thread's messages until done() holds, with a bound that only
// ends a hang; done() then.
bool pumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 600 && !done(); ++i) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return done();
}

// A top-level window standing for another program's: it has the keyboard before
// the hotkey, holds a combination, owns the clipboard.
struct OtherWindow {
    HWND hwnd = nullptr;
    OtherWindow() {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = instance;
        wc.lpszClassName = L"VexTestOtherProgram";
        RegisterClassW(&wc);  // fails harmlessly when an earlier case registered it
        hwnd = CreateWindowExW(0, wc.lpszClassName, L"another program",
                               WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 200, 200, 120, nullptr,
                               nullptr, instance, nullptr);
        REQUIRE(hwnd != nullptr);
    }
    ~OtherWindow() {
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;

    // Whether it may register the combination now (it lets go of it at once).
    bool mayHold(UINT modifiers, UINT key) const {
        if (!RegisterHotKey(hwnd, 9, modifiers, key)) {
            CHECK(GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED);
            return false;
        }
        UnregisterHotKey(hwnd, 9);
        return true;
    }
    // Puts the text on the clipboard as its owner; the clipboard's sequence
    // number then.
    DWORD copy(std::wstring_view text) const {
        // Wine's clipboard thread (which gives the X selection the text) may hold
        // the clipboard for a moment: its release is waited for, a minute only
        // ending a hang.
        bool open = false;
        for (int i = 0; i < 1200 && !(open = OpenClipboard(hwnd)); ++i) Sleep(50);
        REQUIRE(open);
        EmptyClipboard();
        const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
        auto* target = static_cast<wchar_t*>(GlobalLock(memory));
        std::copy(text.begin(), text.end(), target);
        target[text.size()] = L'\0';
        GlobalUnlock(memory);
        REQUIRE(SetClipboardData(CF_UNICODETEXT, memory) != nullptr);
        CloseClipboard();
        return GetClipboardSequenceNumber();
    }
};

// Sends the window the message the system sends when its hotkey is pressed.
void pressHotkey(HWND window) {
    SendMessageW(window, WM_HOTKEY, platform::kHotkeyId, MAKELPARAM(MOD_CONTROL | MOD_ALT, 'Q'));
}

// The edit box's selection: its first and its end.
std::pair<DWORD, DWORD> editSelection(HWND edit) {
    DWORD from = 0, to = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return {from, to};
}

}  // namespace

// On Windows the hotkey is system-wide; under Wine it arrives only while a Wine
// window has the X keyboard, so the message is sent as the system would send it.
TEST_CASE("the hotkey: the window to the front with its keyword selected; again, back") {
    for (const bool minimised : {false, true}) {
        CAPTURE(minimised);
        Window w;
        const HWND edit = w.child(kEditId);
        w.typeChars(L"Q(");
        w.key(edit, VK_DOWN);
        SetFocus(w.child(kQuestionsId));  // the keyboard elsewhere in the window
        OtherWindow other;
        if (minimised) ShowWindow(w.hwnd, SW_MINIMIZE);
        SetForegroundWindow(other.hwnd);
        REQUIRE(GetForegroundWindow() == other.hwnd);

        pressHotkey(w.hwnd);
        CHECK_FALSE(IsIconic(w.hwnd));
        CHECK(IsWindowVisible(w.hwnd));
        CHECK(GetForegroundWindow() == w.hwnd);
        CHECK(GetActiveWindow() == w.hwnd);
        CHECK(GetFocus() == edit);
        CHECK(editSelection(edit) == std::pair<DWORD, DWORD>{0, 2});  // typing replaces it
        CHECK(w.ctx->window.listSelection(List::题目) == 1);          // the rows stay as they were
        CHECK(w.ctx->window.listCount(List::题目) == 10);

        pressHotkey(w.hwnd);  // pressed while the window is active
        CHECK(GetForegroundWindow() == other.hwnd);
        pressHotkey(w.hwnd);
        CHECK(GetForegroundWindow() == w.hwnd);
        // The window it came from is gone: it stays where it is.
        DestroyWindow(other.hwnd);
        SetForegroundWindow(w.hwnd);
        REQUIRE(GetForegroundWindow() == w.hwnd);
        pressHotkey(w.hwnd);
        CHECK(GetForegroundWindow() == w.hwnd);
    }
}

TEST_CASE(
    "RegisterHotKey: a combination another window holds is taken; freed, it is the program's") {
    constexpr UINT ctrlAlt = MOD_CONTROL | MOD_ALT;
    OtherWindow other;
    REQUIRE(RegisterHotKey(other.hwnd, 1, ctrlAlt, 'Q'));
    {
        Window w;  // its start asks for Ctrl+Alt+Q, and says it is taken after the load's result
        const auto taken = [](const std::string& shown) {
            return shown.find("Ctrl+Alt+Q") != std::string::npos;
        };
        waitForStatus(w, taken);
        CHECK(taken(w.ctx->window.statusText()));
        CHECK(w.ctx->window.setHotkey(platform::HotkeyUse::Window, platform::kDefaultHotkey) ==
              platform::HotkeyResult::Taken);

        REQUIRE(UnregisterHotKey(other.hwnd, 1));
        CHECK(w.ctx->window.setHotkey(platform::HotkeyUse::Window, platform::kDefaultHotkey) ==
              platform::HotkeyResult::Registered);
        CHECK_FALSE(other.mayHold(ctrlAlt, 'Q'));
        CHECK_FALSE(other.mayHold(ctrlAlt | MOD_NOREPEAT, 'Q'));  // the flag makes no other key

        // Another combination replaces it: the one before is free again.
        const platform::Hotkey winShiftF9{platform::kWin | platform::kShift, platform::kF1 + 8};
        CHECK(w.ctx->window.setHotkey(platform::HotkeyUse::Window, winShiftF9) ==
              platform::HotkeyResult::Registered);
        CHECK(other.mayHold(ctrlAlt, 'Q'));
        CHECK_FALSE(other.mayHold(MOD_WIN | MOD_SHIFT, VK_F9));
        // Held by the same program already: registered again all the same.
        CHECK(w.ctx->window.setHotkey(platform::HotkeyUse::Window, winShiftF9) ==
              platform::HotkeyResult::Registered);
        CHECK_FALSE(other.mayHold(MOD_WIN | MOD_SHIFT, VK_F9));
        // None: nothing held.
        CHECK(w.ctx->window.setHotkey(platform::HotkeyUse::Window, std::nullopt) ==
              platform::HotkeyResult::Registered);
        CHECK(other.mayHold(MOD_WIN | MOD_SHIFT, VK_F9));

        CHECK(w.ctx->window.setHotkey(platform::HotkeyUse::Window, platform::kDefaultHotkey) ==
              platform::HotkeyResult::Registered);
        CHECK_FALSE(other.mayHold(ctrlAlt, 'Q'));
    }
    // The window closed lets go of it.
    CHECK(other.mayHold(ctrlAlt, 'Q'));
}

namespace {

// Counts the clipboard changes the window has handled, by sequence number.
struct ClipboardSpy {
    HWND window;
    DWORD handled = 0;
    explicit ClipboardSpy(HWND w) : window(w) {
        SetWindowSubclass(window, spy, 8, reinterpret_cast<DWORD_PTR>(this));
    }
    ~ClipboardSpy() { RemoveWindowSubclass(window, spy, 8); }
    ClipboardSpy(const ClipboardSpy&) = delete;
    ClipboardSpy& operator=(const ClipboardSpy&) = delete;
    static LRESULT CALLBACK spy(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                DWORD_PTR data) {
        const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
        if (message == WM_CLIPBOARDUPDATE)
            reinterpret_cast<ClipboardSpy*>(data)->handled = GetClipboardSequenceNumber();
        return result;
    }
    // Until the window has handled the change the clipboard's sequence number
    // `sequence` marks.
    void waitFor(DWORD sequence) {
        REQUIRE(pumpUntil([&] { return handled >= sequence; }));
    }
};

std::wstring clipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return L"(held)";
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

}  // namespace

TEST_CASE("搜索剪贴板: another program's copy is searched, the program's own copy is not") {
    Window w;
    OtherWindow other;
    ClipboardSpy spy(w.hwnd);
    const HWND edit = w.child(kEditId);
    const auto clipboardSearch = [&w] {
        return (GetMenuState(GetMenu(w.hwnd), LOWORD(menuCommand(MenuItem::搜索剪贴板)),
                             MF_BYCOMMAND) &
                MF_CHECKED) != 0;
    };
    const auto shown = [&](std::u16string_view keyword, int rows) {
        CHECK(w.ctx->window.editContent() == gbk(keyword));
        CHECK(GetWindowTextLengthW(edit) == static_cast<int>(keyword.size()));
        CHECK(ListView_GetItemCount(w.child(kQuestionsId)) == rows);
        CHECK(ListView_GetItemCount(w.child(platform::kAnswersId)) == rows);
    };

    // Off at start: a copy changes nothing.
    REQUIRE_FALSE(clipboardSearch());
    spy.waitFor(other.copy(L"Q(\u5927\u5C0F"));
    shown(u"", 0);

    // On: the first line that is not blank, without its blanks, searched.
    SendMessageW(w.hwnd, WM_COMMAND, menuCommand(MenuItem::搜索剪贴板), 0);
    REQUIRE(clipboardSearch());
    spy.waitFor(other.copy(L"\r\n  Q(\u5927\u5C0F \r\n\u7B2C\u4E8C\u884C"));  // 大小, 第二行
    shown(u"Q(大小", 2);
    const std::string status = w.ctx->window.statusText();
    CHECK(status == gbk(u"答案：答：boss 小写"));

    // The program's own copy of an answer stays out of the edit box.
    w.key(edit, VK_RETURN);
    CHECK(w.ctx->window.statusText() == gbk(u"已复制：boss 小写"));
    CHECK(clipboardText() == L"boss \u5C0F\u5199");
    CHECK(GetClipboardOwner() == w.hwnd);
    spy.waitFor(GetClipboardSequenceNumber());
    shown(u"Q(大小", 2);
    CHECK(w.ctx->window.statusText() == gbk(u"已复制：boss 小写"));

    // Another program's text without a line that is not blank: nothing.
    spy.waitFor(other.copy(L" \r\n\u3000\r\n"));
    shown(u"Q(大小", 2);

    // Off again: nothing.
    SendMessageW(w.hwnd, WM_COMMAND, menuCommand(MenuItem::搜索剪贴板), 0);
    REQUIRE_FALSE(clipboardSearch());
    spy.waitFor(other.copy(L"Boss"));
    shown(u"Q(大小", 2);
}

namespace {

// A key pressed in the hotkey dialog: the keys held meanwhile, and the message.
struct KeyPress {
    std::vector<BYTE> held;
    UINT message;
    WPARAM key;
    LPARAM lParam = 1;
};
constexpr LPARAM kAltDown = LPARAM{1} << 29 | 1;  // WM_SYSKEYDOWN's context bit

// The presses the open hotkey dialog is given, one at each tick of a timer
// (each handled before the next tick: a posted message comes before a timer's);
// a dialog still open after the last is cancelled.
std::vector<KeyPress> presses;
std::size_t pressed = 0;
bool leftOpen = false;
bool keyboardInDialog = false;
bool inUseFreeWhileOpen = false;  // Ctrl+Alt+Q, the combination in use, may be registered
std::wstring hotkeyTitle, hotkeyPrompt;

void setHeld(const std::vector<BYTE>& held) {
    BYTE keys[256] = {};
    for (const BYTE key : held) keys[key] = 0x80;
    SetKeyboardState(keys);
}

void CALLBACK pressInDialog(HWND, UINT, UINT_PTR, DWORD) {
    const HWND dialog = shownDialog();
    if (!dialog) return;
    if (pressed == 0) {
        wchar_t text[256] = {};
        GetWindowTextW(dialog, text, 256);
        hotkeyTitle = text;
        GetDlgItemTextW(dialog, platform::kHotkeyPromptId, text, 256);
        hotkeyPrompt = text;
        keyboardInDialog = IsChild(dialog, GetFocus());
        inUseFreeWhileOpen = RegisterHotKey(nullptr, 5, MOD_CONTROL | MOD_ALT, 'Q');
        if (inUseFreeWhileOpen) UnregisterHotKey(nullptr, 5);
    }
    if (pressed == presses.size()) {
        leftOpen = true;
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return;
    }
    const KeyPress& key = presses[pressed++];
    setHeld(key.held);
    PostMessageW(GetFocus(), key.message, key.key, key.lParam);
}

}  // namespace

TEST_CASE("the hotkey dialog: the next key press that makes a combination; Esc cancels") {
    Window w;
    using platform::Hotkey;
    struct Case {
        const char* what;
        std::vector<KeyPress> keys;
        std::optional<Hotkey> chosen;  // none: cancelled
    };
    const KeyPress shiftA{{VK_SHIFT}, WM_KEYDOWN, 'A'};
    const KeyPress escape{{}, WM_KEYDOWN, VK_ESCAPE};
    const std::vector<Case> cases = {
        {"Alt+K, Alt as the system key message says",
         {{{}, WM_SYSKEYDOWN, 'K', kAltDown}},
         Hotkey{platform::kAlt, 'K'}},
        {"Ctrl+Alt+F12",
         {{{VK_CONTROL, VK_MENU}, WM_KEYDOWN, VK_F12}},
         Hotkey{platform::kCtrl | platform::kAlt, platform::kF1 + 11}},
        {"Ctrl+Shift+5",
         {{{VK_CONTROL, VK_SHIFT}, WM_KEYDOWN, '5'}},
         Hotkey{platform::kCtrl | platform::kShift, '5'}},
        {"left Win+F9",
         {{{VK_LWIN}, WM_KEYDOWN, VK_F9}},
         Hotkey{platform::kWin, platform::kF1 + 8}},
        {"right Win+Z", {{{VK_RWIN}, WM_KEYDOWN, 'Z'}}, Hotkey{platform::kWin, 'Z'}},
        {"keys that make none, then Ctrl+B",
         {shiftA,
          {{VK_CONTROL}, WM_KEYDOWN, VK_CONTROL},
          {{}, WM_SYSKEYDOWN, VK_F10},
          {{}, WM_KEYDOWN, VK_RETURN},
          {{}, WM_KEYDOWN, VK_SPACE},
          {{VK_CONTROL}, WM_KEYDOWN, VK_ESCAPE},
          {{VK_SHIFT}, WM_KEYDOWN, VK_ESCAPE},
          {{VK_CONTROL}, WM_KEYDOWN, 'B'}},
         Hotkey{platform::kCtrl, 'B'}},
        {"Esc", {escape}, std::nullopt},
        {"Shift+A, then Esc", {shiftA, escape}, std::nullopt},
    };
    OtherWindow other;
    for (const Case& c : cases) {
        const std::string what = c.what;
        CAPTURE(what);
        // Ctrl+Alt+Q in use: held while the dialog is open (its keys reach the
        // dialog first), and after a cancel.
        REQUIRE(w.ctx->window.setHotkey(platform::HotkeyUse::Window, platform::kDefaultHotkey) ==
                platform::HotkeyResult::Registered);
        w.ctx->state.hotkeys[0] = platform::kDefaultHotkey;
        const std::optional<Hotkey> before = w.ctx->state.hotkeys[0];
        presses = c.keys;
        pressed = 0;
        leftOpen = keyboardInDialog = false;
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, pressInDialog);
        SendMessageW(w.hwnd, WM_COMMAND, menuCommand(MenuItem::热键), 0);
        KillTimer(nullptr, timer);
        setHeld({});
        CHECK(keyboardInDialog);
        CHECK_FALSE(leftOpen);
        CHECK(pressed == c.keys.size());
        CHECK(w.ctx->state.hotkeys[0] == (c.chosen ? c.chosen : before));
        CHECK_FALSE(inUseFreeWhileOpen);  // held: the dialog takes its keys before hotkeys
        CHECK(other.mayHold(MOD_CONTROL | MOD_ALT, 'Q') == c.chosen.has_value());
        CHECK(hotkeyTitle == L"\u8BBE\u7F6E\u70ED\u952E");  // 设置热键
        CHECK(platform::fromScreen(hotkeyPrompt) == platform::texts::kHotkeyPrompt);
        // Afterwards the window follows the check mark again.
        CHECK(w.ctx->window.windowAlwaysOnTop());
    }
}

namespace {

// Presses the combination on the keyboard as a player does: Ctrl and Alt held,
// the key down and up, then both released.
void pressOnKeyboard(WORD key) {
    INPUT inputs[6] = {};
    const WORD keys[6] = {VK_CONTROL, VK_MENU, key, key, VK_MENU, VK_CONTROL};
    for (int i = 0; i < 6; ++i) {
        inputs[i].type = INPUT_KEYBOARD;
        inputs[i].ki.wVk = keys[i];
        inputs[i].ki.dwFlags = i < 3 ? 0 : KEYEVENTF_KEYUP;
    }
    SendInput(6, inputs, sizeof(INPUT));
}

std::wstring dialogText(HWND dialog, int id) {
    wchar_t text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

}  // namespace

// Keys pressed for real, from a thread of their own as from the keyboard: a
// combination another program holds and the program's own reading key reach
// the dialog all the same, and are refused with a line; the next is taken.
TEST_CASE("the hotkey dialog sees every key: one held elsewhere or by the other use is refused") {
    Window w;
    REQUIRE(
        w.ctx->window.setHotkey(platform::HotkeyUse::ReadQuestion, platform::kDefaultReadHotkey) ==
        platform::HotkeyResult::Registered);
    OtherWindow other;
    REQUIRE(RegisterHotKey(other.hwnd, 1, MOD_CONTROL | MOD_ALT, 'G'));
    std::wstring inUse;
    std::vector<std::wstring> refused;
    bool seen = false;
    std::thread player([&] {
        // Each wait is for the dialog's own change; a minute only ends a hang.
        const auto waitFor = [](const std::function<bool()>& done) {
            for (int i = 0; i < 1200; ++i) {
                if (done()) return true;
                Sleep(50);
            }
            return false;
        };
        HWND dialog = nullptr;
        if (!waitFor([&] { return (dialog = shownDialog()) && GetForegroundWindow() == dialog; }))
            return;
        inUse = dialogText(dialog, platform::kHotkeyInUseId);
        for (const WORD key : {WORD{'G'}, WORD{'R'}}) {
            pressOnKeyboard(key);
            if (!waitFor([&] {
                    return dialogText(dialog, platform::kHotkeyRefusedId) !=
                           (refused.empty() ? L"" : refused.back());
                })) {
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                return;
            }
            refused.push_back(dialogText(dialog, platform::kHotkeyRefusedId));
        }
        seen = true;
        pressOnKeyboard('H');
        if (!waitFor([&] { return !IsWindow(dialog); }))
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    SendMessageW(w.hwnd, WM_COMMAND, menuCommand(MenuItem::热键), 0);
    player.join();
    CHECK(seen);
    CHECK(inUse == L"\u5F53\u524D\u70ED\u952E\uFF1ACtrl+Alt+Q");  // 当前热键：
    REQUIRE(refused.size() == 2);
    CHECK(platform::fromScreen(refused[0]) == platform::texts::kHotkeyHeldElsewhere);
    CHECK(platform::fromScreen(refused[1]) == platform::texts::kHotkeyIsReadKey);
    CHECK(w.ctx->state.hotkeys[0] == platform::Hotkey{platform::kCtrl | platform::kAlt, 'H'});
    CHECK_FALSE(other.mayHold(MOD_CONTROL | MOD_ALT, 'H'));
    // The menu shows the key in use, right-aligned after a tab.
    wchar_t item[64] = {};
    GetMenuStringW(GetMenu(w.hwnd), static_cast<UINT>(menuCommand(MenuItem::热键)), item, 64,
                   MF_BYCOMMAND);
    CHECK(std::wstring(item) == L"\u70ED\u952E\u2026\tCtrl+Alt+H");  // 热键…
}

namespace {

// What the region overlay is given, one input at a time: a mouse message at a
// point of the screen, or a key (at is then unused).
struct OverlayInput {
    UINT message;
    POINT at{};
    WPARAM key = 0;
};

// The overlay of the case running, as a timer finds it open, and what it was like then.
std::vector<OverlayInput> overlayInputs;
HWND regionOwner = nullptr;
struct OverlaySeen {
    bool open = false;
    RECT rect{};
    bool topmost = false;
    bool hasKeyboard = false;
    bool ownerEnabled = true;
    bool ownerOnTop = true;
    bool leftOpen = false;  // still open once its loop had handled the inputs
    LOGFONTW font{};        // what its prompt is written in
} overlaySeen;

// At the first tick with the overlay open, gives it the inputs; at the next
// (a timer's message comes after the posted ones), closes it if they left it open.
void CALLBACK workOverlay(HWND, UINT, UINT_PTR timer, DWORD) {
    const HWND overlay = FindWindowW(L"VexmoraRegion", nullptr);
    if (!overlay || !IsWindowVisible(overlay)) return;
    if (overlaySeen.open) {
        KillTimer(nullptr, timer);
        overlaySeen.leftOpen = true;
        SendMessageW(overlay, WM_CLOSE, 0, 0);
        return;
    }
    overlaySeen.open = true;
    GetWindowRect(overlay, &overlaySeen.rect);
    overlaySeen.topmost = (GetWindowLongPtrW(overlay, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    overlaySeen.hasKeyboard = GetFocus() == overlay && GetForegroundWindow() == overlay;
    overlaySeen.ownerEnabled = IsWindowEnabled(regionOwner);
    overlaySeen.ownerOnTop = (GetWindowLongPtrW(regionOwner, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    if (const auto font = reinterpret_cast<HFONT>(SendMessageW(overlay, WM_GETFONT, 0, 0)))
        GetObjectW(font, sizeof overlaySeen.font, &overlaySeen.font);
    // Posted: each comes through the overlay's own loop, before any the mouse
    // itself makes.
    for (const OverlayInput& input : overlayInputs) {
        POINT at = input.at;
        ScreenToClient(overlay, &at);
        const bool key = input.message == WM_KEYDOWN;
        PostMessageW(overlay, input.message,
                     key ? input.key : (input.message == WM_LBUTTONUP ? 0 : MK_LBUTTON),
                     key ? 1 : MAKELPARAM(at.x, at.y));
    }
}

// A window of one colour standing for a game's, for a region to be dragged over.
struct ColourWindow {
    static constexpr COLORREF kColour = RGB(200, 40, 90);
    HWND hwnd = nullptr;
    HBRUSH brush = CreateSolidBrush(kColour);
    explicit ColourWindow(const RECT& r) {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = instance;
        wc.hbrBackground = brush;
        wc.lpszClassName = L"VexTestColour";
        RegisterClassW(&wc);
        hwnd =
            CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, wc.lpszClassName,
                            L"", WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, nullptr, nullptr, instance, nullptr);
        REQUIRE(hwnd != nullptr);
        UpdateWindow(hwnd);
    }
    ~ColourWindow() {
        DestroyWindow(hwnd);
        UnregisterClassW(L"VexTestColour", GetModuleHandleW(nullptr));
        DeleteObject(brush);
    }
    ColourWindow(const ColourWindow&) = delete;
    ColourWindow& operator=(const ColourWindow&) = delete;
};

}  // namespace

// The overlay counts real pixels (the program is aware of each monitor's DPI):
// the Wine run repeats this one at 192 dots per inch, with VEX_TEST_SCREEN
// giving the X screen's size in pixels.
TEST_CASE("the region overlay (识题区域…): the rectangle dragged, in screen pixels; else the old") {
    Window w;
    regionOwner = w.hwnd;
    const RECT screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                      GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                      GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    if (const char* size = std::getenv("VEX_TEST_SCREEN")) {
        const std::string wanted = size;
        CHECK(wanted == std::to_string(screen.right - screen.left) + "x" +
                            std::to_string(screen.bottom - screen.top));
    }
    // The window in the screen's top left corner, the game's window near its
    // bottom right one, apart: the window is on top again after the overlay,
    // and must not hide the game; nor must a desktop's task bar along the
    // bottom (the Wine run's window manager has one).
    SetWindowPos(w.hwnd, nullptr, screen.left, screen.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT game{screen.right - 130, screen.bottom - 120, screen.right - 10, screen.bottom - 70};
    RECT window{}, overlap{};
    GetWindowRect(w.hwnd, &window);
    REQUIRE_FALSE(IntersectRect(&overlap, &window, &game));
    ColourWindow colour(game);
    const platform::Rect gameRegion{game.left, game.top, game.right - game.left,
                                    game.bottom - game.top};
    const POINT topLeft{game.left, game.top}, bottomRight{game.right, game.bottom};
    const POINT middle{(game.left + game.right) / 2, (game.top + game.bottom) / 2};
    const OverlayInput escape{WM_KEYDOWN, {}, VK_ESCAPE};

    struct Case {
        const char* what;
        std::vector<OverlayInput> inputs;
        bool taken;  // the game's rectangle is the region; else the old one stays
    };
    const std::vector<Case> cases = {
        {"a drag from the top left corner to the bottom right one",
         {{WM_LBUTTONDOWN, topLeft}, {WM_MOUSEMOVE, middle}, {WM_LBUTTONUP, bottomRight}},
         true},
        {"a drag the other way",
         {{WM_LBUTTONDOWN, bottomRight}, {WM_MOUSEMOVE, middle}, {WM_LBUTTONUP, topLeft}},
         true},
        {"Esc", {escape}, false},
        {"Esc during a drag", {{WM_LBUTTONDOWN, topLeft}, {WM_MOUSEMOVE, middle}, escape}, false},
        {"a right click", {{WM_RBUTTONDOWN, middle}}, false},
        {"a click without a drag", {{WM_LBUTTONDOWN, middle}, {WM_LBUTTONUP, middle}}, false},
        {"a drag one pixel high",
         {{WM_LBUTTONDOWN, topLeft}, {WM_LBUTTONUP, {bottomRight.x, topLeft.y + 1}}},
         false},
        {"a slip of the hand, 3 by 2 pixels",
         {{WM_LBUTTONDOWN, middle}, {WM_LBUTTONUP, {middle.x + 3, middle.y + 2}}},
         false},
    };
    // The prompt in the window's font at the window's DPI (the screen's default
    // font has no Chinese: empty boxes).
    LOGFONTW windowFont{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(w.child(kEditId), WM_GETFONT, 0, 0)),
               sizeof windowFont, &windowFont);
    const platform::Rect old{1, 2, 30, 40};
    const platform::Text oldStatus = gbk(u"识题区域：1,2  30×40");
    for (const Case& c : cases) {
        const std::string what = c.what;
        CAPTURE(what);
        w.ctx->state.readRegion = old;
        w.ctx->window.setStatusText(oldStatus);
        overlayInputs = c.inputs;
        overlaySeen = {};
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, workOverlay);
        SendMessageW(w.hwnd, WM_COMMAND, menuCommand(MenuItem::识题区域), 0);
        KillTimer(nullptr, timer);

        // Over every monitor, above every window, with the keyboard; the
        // program's window disabled meanwhile, and not on top.
        REQUIRE(overlaySeen.open);
        CHECK_FALSE(overlaySeen.leftOpen);
        CHECK(EqualRect(&overlaySeen.rect, &screen));
        CHECK(overlaySeen.topmost);
        CHECK(overlaySeen.hasKeyboard);
        CHECK_FALSE(overlaySeen.ownerEnabled);
        CHECK_FALSE(overlaySeen.ownerOnTop);
        CHECK(std::wstring(overlaySeen.font.lfFaceName) == windowFont.lfFaceName);
        CHECK(overlaySeen.font.lfHeight == windowFont.lfHeight);
        CHECK(windowFont.lfFaceName[0] != L'\0');
        CHECK_FALSE(IsWindow(FindWindowW(L"VexmoraRegion", nullptr)));
        CHECK(IsWindowEnabled(w.hwnd));
        CHECK(w.ctx->window.windowAlwaysOnTop());

        if (!c.taken) {
            CHECK(w.ctx->state.readRegion == old);
            CHECK(w.ctx->window.statusText() == oldStatus);
            continue;
        }
        REQUIRE(w.ctx->state.readRegion == gameRegion);
        CHECK(w.ctx->window.statusText() == gbk(u"识题区域：") + std::to_string(game.left) + "," +
                                                std::to_string(game.top) + "  120" + gbk(u"×") +
                                                "50");
        // What the next reading takes from the screen there is the game's window,
        // once the system has shown it again after the overlay.
        constexpr std::uint32_t kGamePixel = 0xFF000000u | GetRValue(ColourWindow::kColour) << 16 |
                                             GetGValue(ColourWindow::kColour) << 8 |
                                             GetBValue(ColourWindow::kColour);
        std::size_t otherPixels = 0;
        std::uint32_t otherPixel = 0;
        const auto onlyGame = [&] {
            const std::optional<platform::ScreenPicture> shot =
                w.ctx->window.captureScreen(*w.ctx->state.readRegion);
            if (!shot || shot->width != 120 || shot->height != 50) return false;
            otherPixels = 0;
            for (const std::uint32_t p : shot->pixels)
                if (p != kGamePixel) ++otherPixels, otherPixel = p;
            return otherPixels == 0;
        };
        CAPTURE(otherPixels);
        CAPTURE(otherPixel);
        CHECK(pumpUntil(onlyGame));
    }
}
