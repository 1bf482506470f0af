#include "ui/ui.h"

#include "app/app_context.h"
#include "bank/bank_texts.h"
#include "ui/ui_texts.h"

namespace vex::ui {
namespace {

using platform::List;
using platform::MenuItem;

void showSelectedAnswer(AppContext& ctx) {
    const platform::Text answer =
        ctx.window.listItemText(List::答案, ctx.window.listSelection(List::答案));
    ctx.window.setStatusText(platform::concatTexts(bank::texts::kAnswerPrefix, answer));
}

void showRows(AppContext& ctx, const std::array<InfoRow, 4>& rows) {
    ctx.window.listClear(List::题目);
    ctx.window.listClear(List::答案);
    for (const InfoRow& row : rows) {
        ctx.window.listAppend(List::题目, row.label);
        ctx.window.listAppend(List::答案, row.value);
    }
}

}  // namespace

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

void onQuestionSelected(AppContext& ctx) {
    ctx.window.setListSelection(List::答案, ctx.window.listSelection(List::题目));
    showSelectedAnswer(ctx);
}

void onAnswerSelected(AppContext& ctx) {
    ctx.window.setListSelection(List::题目, ctx.window.listSelection(List::答案));
    showSelectedAnswer(ctx);
}

void toggleAlwaysOnTop(AppContext& ctx) {
    const bool on = !ctx.window.menuChecked(MenuItem::总是在最前);
    ctx.window.setMenuChecked(MenuItem::总是在最前, on);
    ctx.window.setWindowAlwaysOnTop(on);
}

void askKeywordLength(AppContext& ctx) {
    // Off while the dialog is open, so the dialog never hides behind the window;
    // afterwards the window follows the mark again.
    ctx.window.setWindowAlwaysOnTop(false);
    ctx.window.inputBox(texts::kKeywordLengthPrompt, "",
                        platform::numberToText(ctx.state.minKeywordBytes),
                        ctx.state.minKeywordBytes);
    ctx.window.setWindowAlwaysOnTop(ctx.window.menuChecked(MenuItem::总是在最前));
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
