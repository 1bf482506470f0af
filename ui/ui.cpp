#include "ui/ui.h"

#include <algorithm>

#include "context/app_context.h"
#include "context/context_texts.h"
#include "read/keyword.h"
#include "ui/ui_texts.h"
#include "window/window_texts.h"

namespace vex::ui {
namespace {

using platform::List;
using platform::MenuItem;

// Both lists empty, and nothing a search found is remembered.
void clearLists(AppContext& ctx) {
    forgetListing(ctx.state);
    ctx.window.setListMarker(List::题目, {});
    ctx.window.listClear(List::题目);
    ctx.window.listClear(List::答案);
}

void showRows(AppContext& ctx, const std::array<InfoRow, 4>& rows) {
    clearLists(ctx);  // no search found these rows
    for (const InfoRow& row : rows) {
        ctx.window.listAppend(List::题目, row.label);
        ctx.window.listAppend(List::答案, row.value);
    }
}

}  // namespace

// The extern declaration in ui.h is what gives this const array external linkage. The rows hold
// views and own no text, so whatever they point at must live as long as the program. The length 4
// is repeated in ui.h and in showRows.
const std::array<InfoRow, 4> authorRows = {{
    {texts::kAuthorLabel1, texts::kAuthorValue1},
    {texts::kAuthorLabel2, texts::kAuthorValue2},
    {texts::kAuthorLabel3, authorEmail},
    {texts::kAuthorLabel4, texts::kAuthorValue4},
}};

const std::array<InfoRow, 4> faqRows = {{
    {texts::kFaqQ1, texts::kFaqA1},
    {texts::kFaqQ2, texts::kFaqA2},
    {texts::kFaqQ3, texts::kFaqA3},
    {texts::kFaqQ4, texts::kFaqA4},
}};

void showSelectedAnswer(AppContext& ctx) {
    const platform::Text answer =
        ctx.window.listItemText(List::答案, ctx.window.listSelection(List::答案));
    ctx.window.setStatusText(answerStatus(ctx.state, answer));
}

void onQuestionSelected(AppContext& ctx) {
    ctx.window.setListSelection(List::答案, ctx.window.listSelection(List::题目));
    showSelectedAnswer(ctx);
}

void onAnswerSelected(AppContext& ctx) {
    ctx.window.setListSelection(List::题目, ctx.window.listSelection(List::答案));
    showSelectedAnswer(ctx);
}

// Works out the target row from 题目 and clamps it to 0..count-1. With 10 rows, row 8 current and a
// page of 5, PageDown aims at 13 and lands on 9, while PageUp goes to 3.
void moveSelection(AppContext& ctx, platform::MoveKey key) {
    const std::int64_t count = ctx.window.listCount(List::题目);
    if (count == 0) return;
    const std::int64_t current = ctx.window.listSelection(List::题目);
    const bool back = key == platform::MoveKey::Up || key == platform::MoveKey::PageUp;
    const std::int64_t step = (key == platform::MoveKey::Up || key == platform::MoveKey::Down)
                                  ? 1
                                  : ctx.window.listPageRows(List::题目);
    // Without a current row (after 作者, say) any move starts at the first row.
    const std::int64_t next =
        current < 0 ? 0 : std::clamp(current + (back ? -step : step), std::int64_t{0}, count - 1);
    // At either end the status bar is left as it is, so a message such as the one from copyAnswer
    // stays.
    if (next == current) return;
    ctx.window.setListSelection(List::题目, next);
    ctx.window.setListSelection(List::答案, next);
    showSelectedAnswer(ctx);
}

void copyAnswer(AppContext& ctx) {
    const std::int64_t row = ctx.window.listSelection(List::答案);
    if (row < 0) return;
    platform::Text answer = ctx.window.listItemText(List::答案, row);
    // An answer shorter than the mark comes back whole from leftBytes and compares unequal, so the
    // erase only runs when the full mark is there.
    if (platform::compareText(platform::leftBytes(answer, std::int64_t(texts::kAnswerMark.size())),
                              texts::kAnswerMark) == 0)
        answer.erase(0, texts::kAnswerMark.size());
    ctx.window.copyToClipboard(answer);
    ctx.window.setStatusText(platform::concatTexts(texts::kCopiedPrefix, answer));
}

void clearKeyword(AppContext& ctx) {
    // The edit box goes first because a change of its content can itself write to the status bar;
    // the status text is cleared after that.
    ctx.window.setEditContent("");
    // Esc starts afresh: no answer, nor the copy of one, stays shown beside empty lists.
    ctx.window.setStatusText("");
}

void toggleAlwaysOnTop(AppContext& ctx) {
    if (!ctx.window.alwaysOnTopAvailable()) {
        ctx.window.setMenuChecked(MenuItem::总是在最前, false);
        ctx.window.setStatusText(platform::texts::kOnTopUnavailable);
        return;
    }
    const bool on = !ctx.window.menuChecked(MenuItem::总是在最前);
    ctx.window.setMenuChecked(MenuItem::总是在最前, on);
    ctx.window.setWindowAlwaysOnTop(on);
}

void toggleClipboardSearch(AppContext& ctx) {
    ctx.window.setMenuChecked(MenuItem::搜索剪贴板, !ctx.window.menuChecked(MenuItem::搜索剪贴板));
}

void applyHotkey(AppContext& ctx, platform::HotkeyUse use, bool chosen) {
    const std::optional<platform::Hotkey>& hotkey =
        ctx.state.hotkeys[static_cast<std::size_t>(use)];
    const platform::HotkeyResult result = ctx.window.setHotkey(use, hotkey);
    if (!hotkey) return;
    const platform::Text name = platform::hotkeyText(*hotkey);
    switch (result) {
        case platform::HotkeyResult::Registered:
            if (chosen)
                ctx.window.setStatusText(platform::concatTexts(texts::kHotkeySetPrefix, name));
            break;
        case platform::HotkeyResult::Taken: {
            const platform::Text taken = platform::concatTexts(texts::kHotkeyTakenPrefix, name,
                                                               use == platform::HotkeyUse::Window
                                                                   ? texts::kHotkeyTakenSuffix
                                                                   : texts::kReadHotkeyTakenSuffix);
            // Chosen in the dialog, it is the answer; at start it follows the
            // load's result, which the player reads first.
            if (chosen)
                ctx.window.setStatusText(taken);
            else
                ctx.window.showStatusNotice(taken);
            break;
        }
        case platform::HotkeyResult::Unavailable:
            // Said when the player asks for one (热键…), not at every start.
            if (chosen) ctx.window.setStatusText(texts::kHotkeyUnavailable);
            break;
    }
}

namespace {

// Asks with the window not on top, so that a dialog or the frozen screen never
// hides behind it; afterwards the window follows 总是在最前's mark again.
template <typename Ask>
auto askBelow(AppContext& ctx, Ask ask) {
    ctx.window.setWindowAlwaysOnTop(false);
    auto answer = ask();
    // The mark is read after the question is answered, not saved before it, so a change made
    // meanwhile counts.
    ctx.window.setWindowAlwaysOnTop(ctx.window.menuChecked(MenuItem::总是在最前));
    return answer;
}

void askHotkey(AppContext& ctx, platform::HotkeyUse use) {
    if (!ctx.window.hotkeysAvailable()) {
        ctx.window.setStatusText(texts::kHotkeyUnavailable);
        return;
    }
    // The dialog sees every key itself, the hotkeys too, and tries each
    // combination pressed; cancelled, the one before is registered again.
    const std::optional<platform::Hotkey> chosen =
        askBelow(ctx, [&] { return ctx.window.askHotkey(use); });
    if (chosen) ctx.state.hotkeys[static_cast<std::size_t>(use)] = chosen;
    applyHotkey(ctx, use, chosen.has_value());
}

bool oneColour(const platform::ScreenPicture& shot) {
    return std::all_of(shot.pixels.begin(), shot.pixels.end(),
                       [first = shot.pixels.front()](std::uint32_t p) { return p == first; });
}

// A region at 10,20 that is 300 wide and 40 high reads "10,20  300×40" after the prefix. The sign
// is written as its two GBK bytes because status texts are in the program's form.
platform::Text regionText(const platform::Rect& r) {
    return platform::concatTexts(texts::kReadRegionPrefix, platform::numberToText(r.x), ",",
                                 platform::numberToText(r.y), "  ", platform::numberToText(r.width),
                                 "\xA1\xC1", platform::numberToText(r.height));  // ×
}

}  // namespace

void askWindowHotkey(AppContext& ctx) {
    askHotkey(ctx, platform::HotkeyUse::Window);
}

void askReadHotkey(AppContext& ctx) {
    askHotkey(ctx, platform::HotkeyUse::ReadQuestion);
}

// Makes the reader at most once. Later calls keep the existing one whatever its state, so calling
// this before each reading costs nothing.
void startReading(AppContext& ctx) {
    if (!ctx.reader)
        ctx.reader = std::make_unique<read::TextReader>(ctx.services.readingModelDirectory());
}

namespace {

// 识题 itself; the status bar says how it went.
void readRegionNow(AppContext& ctx) {
    if (ctx.window.screenAccess() == platform::ScreenAccess::None) {
        ctx.window.setStatusText(platform::texts::kNoScreenAccess);
        return;
    }
    startReading(ctx);
    std::optional<platform::ScreenPicture> shot = ctx.window.captureScreen(*ctx.state.readRegion);
    // Without an engine no picture could be read: said before what the
    // desktop gave (the engine made meanwhile, or found missing).
    if (ctx.reader->madeState() == read::TextReader::State::Unavailable) {
        ctx.window.setStatusText(texts::kReadUnavailable);
        return;
    }
    if (!shot || shot->pixels.empty()) {
        // The player's no to the desktop's sharing, or no picture at all.
        ctx.window.setStatusText(ctx.window.screenAccess() == platform::ScreenAccess::Refused
                                     ? platform::texts::kDesktopRefused
                                     : texts::kReadCaptureFailed);
        return;
    }
    // A question is never one colour: a desktop that keeps the screen's
    // picture from programs gives a black (or blank) one, not an error.
    if (oneColour(*shot)) {
        ctx.window.setStatusText(texts::kReadOneColour);
        return;
    }
    const read::Picture picture{shot->width, shot->height, std::move(shot->pixels)};
    const std::optional<std::vector<read::LineReading>> lines = ctx.reader->read(picture);
    if (!lines) {
        ctx.window.setStatusText(texts::kReadUnavailable);
        return;
    }
    searchReading(ctx, *lines);
}

}  // namespace

void readQuestion(AppContext& ctx) {
    if (!ctx.state.readRegion) {
        ctx.window.setStatusText(texts::kReadNoRegion);
        return;
    }
    readRegionNow(ctx);
    ctx.state.readAnswer = ctx.window.statusText();
    showReadAnswer(ctx);
}

void searchReading(AppContext& ctx, std::span<const read::LineReading> lines) {
    read::ReadQuestion question = read::questionOfReading(lines);
    if (question.significant < read::kLeastSignificant) {
        // Nothing to search: no answer of the question before stays on screen
        // beside what was read now.
        ctx.state.questionRead.reset();
        ctx.state.watch.lastQuestion.clear();
        ctx.window.setEditContent("");
        clearLists(ctx);
        ctx.window.setStatusText(texts::kReadNothing);
        return;
    }
    // Searched as typed, under a reading's rules: the lists and the status bar
    // answer; the keyboard stays where it is. The same question read again is
    // searched again too (the edit box does not change).
    const bool same = platform::compareText(ctx.window.editContent(), question.keyword) == 0;
    // Nothing of the question before stays, even should the search not run (a
    // keyword shorter than the least length the player set).
    clearLists(ctx);
    ctx.window.setStatusText("");
    ctx.state.watch.lastQuestion = question.keyword;
    ctx.state.questionRead =
        AppState::QuestionRead{question.keyword, std::move(question.choices), question.surely};
    if (same)
        ctx.window.searchEditAgain();
    else
        ctx.window.setEditContent(question.keyword);
    ctx.state.readAnswer = ctx.window.statusText();
}

void askReadRegion(AppContext& ctx) {
    // Said before the player drags over a screen no reading could see.
    if (ctx.window.screenAccess() == platform::ScreenAccess::None) {
        ctx.window.setStatusText(platform::texts::kNoScreenAccess);
        return;
    }
    const std::optional<platform::Rect> region =
        askBelow(ctx, [&] { return ctx.window.askScreenRegion(); });
    if (!region) return;
    ctx.state.readRegion = region;
    ctx.window.readRegionChanged(*region);
    ctx.window.setStatusText(regionText(*region));
    // Watched from now on, where 自动识题 is checked; the answer window follows.
    followAutoRead(ctx);
    showReadAnswer(ctx);
}

void askKeywordLength(AppContext& ctx) {
    (void)askBelow(ctx, [&] {
        // The current length is passed twice, as the text to start from and as the state field
        // itself. The call's result is dropped, so nothing else here stores a new length.
        return ctx.window.inputBox(texts::kKeywordLengthPrompt, "",
                                   platform::numberToText(ctx.state.minKeywordBytes),
                                   ctx.state.minKeywordBytes);
    });
}

void showAuthor(AppContext& ctx) {
    showRows(ctx, authorRows);
}

void showFaq(AppContext& ctx) {
    showRows(ctx, faqRows);
}

void openSubmitPage(AppContext& ctx) {
    ctx.services.runCommandLine(std::string(browserPath), std::string(submitPageUrl));
}

}  // namespace vex::ui
