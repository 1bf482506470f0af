#pragma once

// The answer display and the menu commands.

#include <array>
#include <span>
#include <string_view>

#include "read/engine.h"
#include "window/main_window.h"

namespace vex {
struct AppContext;
}

namespace vex::ui {

// Shows the answer of the current row in the status bar, after "答案：", or
// "相似题答案：" while the lists hold similar questions.
void showSelectedAnswer(AppContext& ctx);
// A row chosen in 题目: the same row of 答案 is selected and its answer shown.
void onQuestionSelected(AppContext& ctx);
// A row chosen in 答案: the same row of 题目 is selected and the answer shown.
void onAnswerSelected(AppContext& ctx);

// Up, Down, PageUp or PageDown in the edit box: moves the current row of both
// lists by one row or one page, stopping at the ends, and shows its answer.
void moveSelection(AppContext& ctx, platform::MoveKey key);
// Copies the current row's answer, without a leading "答：", to the clipboard
// and says so in the status bar. Without a current row nothing happens.
void copyAnswer(AppContext& ctx);
// Esc in the edit box: empties it, which clears both lists.
void clearKeyword(AppContext& ctx);

// Flips the 总是在最前 mark and the window's always-on-top setting with it.
void toggleAlwaysOnTop(AppContext& ctx);
// Asks for the minimum keyword length in bytes; cancel keeps the old one.
void askKeywordLength(AppContext& ctx);
// 搜索剪贴板: flips its mark; while it is checked, what other programs copy
// becomes the keyword (MainWindow::clipboardChanged).
void toggleClipboardSearch(AppContext& ctx);
// Registers the combination of a use (state.hotkeys). One another program holds
// is reported in the status bar: at start as a notice after the load's result
// (MainWindow::showStatusNotice); one chosen in the dialog (`chosen`) at once,
// and when it works too.
void applyHotkey(AppContext& ctx, platform::HotkeyUse use, bool chosen);
// 热键… and 识题热键…: ask for a new combination and register it; cancel keeps
// the old one. Where the desktop has no hotkeys, say so instead.
void askWindowHotkey(AppContext& ctx);
void askReadHotkey(AppContext& ctx);

// Starts making the reading engine, in the background.
void startReading(AppContext& ctx);
// 识题 and its hotkey: the region of the screen where the game shows its
// question is captured and read (searchReading). The window does not take the
// keyboard: the game keeps it, and the answer shows in the status bar. No
// region, no engine: the status bar says so and nothing else changes.
void readQuestion(AppContext& ctx);
// The lines read off the screen: the question they give becomes the keyword,
// searched as typed text is but under a reading's rules (never as pinyin; its
// choices rank the rows, and an answer among them is shown with its label). A
// reading with too few characters to name a question is nothing read: the
// status bar says so, and the edit box and both lists are emptied.
void searchReading(AppContext& ctx, std::span<const read::LineReading> lines);
// 识题区域…: the player drags the region over the frozen screen; Esc keeps the
// one before.
void askReadRegion(AppContext& ctx);

// 自动识题: flips its mark. While it is checked and a region is set, the region
// is looked at every QuestionWatch::kLookMs (watchQuestion); checked without a
// region, the status bar says where to mark one, and watching starts once one
// is (askReadRegion).
void toggleAutoRead(AppContext& ctx);
// Starts or stops watching as the mark and the region say, afresh.
void followAutoRead(AppContext& ctx);
// One look at the region: read on the reader's thread when QuestionWatch says
// so, the reading's question then searched on the window's thread as 识题's is,
// unless it is the question read last or nothing; while the player types, a
// new question waits until they stop. The keyboard stays where it is.
void watchQuestion(AppContext& ctx);
// 答案浮窗: flips its mark; while it is checked, what the status bar said after
// the last 识题 or 自动识题 shows in the answer window beside the region.
void toggleAnswerWindow(AppContext& ctx);
// The answer window as the mark, the region and the last reading say.
void showReadAnswer(AppContext& ctx);

// Fill both lists with the author's rows / the frequently asked questions.
void showAuthor(AppContext& ctx);
void showFaq(AppContext& ctx);
// Opens the question-submission page in the web browser.
void openSubmitPage(AppContext& ctx);

struct InfoRow {
    std::string_view label;  // for 题目
    std::string_view value;  // for 答案
};

inline constexpr std::string_view authorEmail = "dallowyn@example.com";
inline constexpr std::string_view browserPath =
    R"(C:\Program Files\Internet Explorer\IEXPLORE.EXE)";
inline constexpr std::string_view submitPageUrl =
    "http://member.17173.com/member/nmem_article_submit.php?class_id=1116";

extern const std::array<InfoRow, 4> authorRows;
extern const std::array<InfoRow, 4> faqRows;

}  // namespace vex::ui
