#include "app/shell.h"

#include "app/app_context.h"
#include "bank/bank.h"
#include "bank/line_format.h"
#include "platform/application.h"
#include "ui/ui.h"

namespace vex {

platform::WindowHandlers routingTable(AppContext& ctx) {
    auto route = [&ctx](void (*handler)(AppContext&)) { return [&ctx, handler] { handler(ctx); }; };
    platform::WindowHandlers h;
    h.created = route(bank::loadBank);
    h.closeRequested = route(discardBank);
    h.keywordChanged = route(bank::onKeywordChanged);
    h.questionSelected = route(ui::onQuestionSelected);
    h.answerSelected = route(ui::onAnswerSelected);
    h.reloadBank = route(bank::reloadBank);
    h.openSubmitPage = route(ui::openSubmitPage);
    h.toggleAlwaysOnTop = route(ui::toggleAlwaysOnTop);
    h.askKeywordLength = route(ui::askKeywordLength);
    h.showAuthor = route(ui::showAuthor);
    h.showFaq = route(ui::showFaq);
    h.moveRequested = [&ctx](platform::MoveKey key) { ui::moveSelection(ctx, key); };
    h.copyRequested = route(ui::copyAnswer);
    h.escapePressed = route(ui::clearKeyword);
    return h;
}

void discardBank(AppContext& ctx) {
    ctx.state.bankFile.closeFile();
    platform::deleteFile(ctx.services.programDirectory() / bank::bankFileName);
}

void releaseState(AppState& state) {
    state.bankPath.clear();
    platform::Text().swap(state.currentLine);
    platform::Text().swap(state.keyword);
    platform::Text().swap(state.answerLine);
}

int run(int argc, char** argv) {
    if (!platform::displayAvailable(argc, argv)) return 2;
    platform::Application application(argc, argv);
    AppContext ctx;
    application.registerExitRoutine([&ctx] { releaseState(ctx.state); });
    application.closeOnTerminateSignals(ctx.window);
    ctx.window.loadWindow(routingTable(ctx));
    application.runMessageLoop();
    return 0;
}

}  // namespace vex
