/*
 * Takes the program from its command line to its exit code. run answers the command line, checks
 * the display and claims the single-instance place before it builds the one AppContext that the
 * handlers share. It fills that context, then loads the window with routingTable's handlers; the
 * created event runs startUp, and later events go to the bank and ui handlers. The handlers hold
 * the context by reference, and it is a local of run, so they are good only until run returns. The
 * bank file is discarded both on a close request and on an abrupt end of the toolkit.
 */
#include "app/shell.h"

#include <cstdio>
#include <cstdlib>

#include "app/app_texts.h"
#include "bank/bank.h"
#include "bank/bank_file.h"
#include "context/app_context.h"
#include "platform/application.h"
#include "platform/console.h"
#include "platform/single_instance.h"
#include "ui/ui.h"
#include "ui/ui_texts.h"
#include "window/command_line.h"
#include "window/second_start.h"
#include "window/version.h"

namespace vex {

void startUp(AppContext& ctx) {
    // First, because the load sets the status bar outright and would wipe out anything said by the
    // steps below. It returns normally even when it fails, so start-up goes on without a bank.
    bank::loadBank(ctx);
    ui::startReading(ctx);
    if (ctx.state.readRegion) ctx.window.readRegionChanged(*ctx.state.readRegion);
    // 总是在最前 shows no mark where it can have no effect.
    if (!ctx.window.alwaysOnTopAvailable())
        ctx.window.setMenuChecked(platform::MenuItem::总是在最前, false);
    ui::applyHotkey(ctx, platform::HotkeyUse::Window, false);
    ui::applyHotkey(ctx, platform::HotkeyUse::ReadQuestion, false);
    // run set this mark from the command line before loading the window.
    if (ctx.window.menuChecked(platform::MenuItem::自动识题)) {
        // Said after the load's result, as a hotkey another program holds is.
        if (!ctx.state.readRegion) {
            // With "A" in the bar the result is "A", two spaces and the notice; with an empty bar
            // the notice stands alone, without leading spaces.
            const platform::Text before = ctx.window.statusText();
            ctx.window.setStatusText(
                before.empty() ? platform::Text(ui::texts::kReadNoRegion)
                               : platform::concatTexts(before, "  ", ui::texts::kReadNoRegion));
        }
        ui::followAutoRead(ctx);
    }
}

platform::WindowHandlers routingTable(AppContext& ctx) {
    // The inner lambda copies the handler pointer and refers to the AppContext itself, so it stays
    // usable after route is gone. It fits only handlers that take nothing but the context; events
    // with an argument get their own lambda.
    auto route = [&ctx](void (*handler)(AppContext&)) { return [&ctx, handler] { handler(ctx); }; };
    platform::WindowHandlers h;
    h.created = route(startUp);
    h.closeRequested = route(discardBank);
    h.keywordChanged = route(bank::onKeywordChanged);
    h.questionSelected = route(ui::onQuestionSelected);
    h.answerSelected = route(ui::onAnswerSelected);
    h.reloadBank = route(bank::reloadBank);
    h.openBankFile = route(bank::openBankFile);
    h.fileDropped = [&ctx](const std::filesystem::path& file) { bank::takeBankFile(ctx, file); };
    h.sourceHanded = [&ctx](const platform::BankSource& source) {
        bank::takeBankSource(ctx, source);
    };
    h.openSubmitPage = route(ui::openSubmitPage);
    h.toggleAlwaysOnTop = route(ui::toggleAlwaysOnTop);
    h.askKeywordLength = route(ui::askKeywordLength);
    h.togglePinyinSearch = route(bank::togglePinyinSearch);
    h.toggleSimilarQuestions = route(bank::toggleSimilarQuestions);
    h.toggleClipboardSearch = route(ui::toggleClipboardSearch);
    h.askHotkey = route(ui::askWindowHotkey);
    h.readQuestion = route(ui::readQuestion);
    h.askReadRegion = route(ui::askReadRegion);
    h.askReadHotkey = route(ui::askReadHotkey);
    h.toggleAutoRead = route(ui::toggleAutoRead);
    h.toggleAnswerWindow = route(ui::toggleAnswerWindow);
    h.watchTick = route(ui::watchQuestion);
    h.showAuthor = route(ui::showAuthor);
    h.showFaq = route(ui::showFaq);
    h.moveRequested = [&ctx](platform::MoveKey key) { ui::moveSelection(ctx, key); };
    h.copyRequested = route(ui::copyAnswer);
    h.escapePressed = route(ui::clearKeyword);
    return h;
}

void discardBank(AppContext& ctx) {
    // Closed before the delete, since Windows does not free a file's name while a handle on it is
    // open.
    ctx.state.bankFile.closeFile();
    // The same directory and name that beginLoad writes to, not the path in bankSource: the
    // program's copy goes, whether or not a bank was open.
    platform::deleteFile(ctx.services.programDirectory() / bank::bankFileName);
}

void releaseState(AppState& state) {
    state.bankPath.clear();
    // The temporary takes over the keyword's buffer and frees it at the end of the statement.
    platform::Text().swap(state.keyword);
}

platform::Services servicesFor() {
    platform::Services s;
    const std::filesystem::path directory = platform::bankDirectory();
    // Captured by value: the directory is worked out once, so the load and the later delete agree
    // on it, and the lambda outlives this function's local.
    s.programDirectory = [directory] { return directory; };
    // VEX_TRACE_READINGS: a line on standard error for each reading 自动识题
    // starts, which bench/auto-read counts.
    if (std::getenv("VEX_TRACE_READINGS"))
        s.readingStarted = [] { std::fputs("vexmora: reading\n", stderr); };
    return s;
}

namespace {

// Answers --help, --version and a wrong command line; the exit code, or -1 to run.
int answerCommandLine(const platform::CommandLine& line) {
    using Fault = platform::CommandLine::Fault;
    switch (line.action) {
        case platform::CommandLine::Action::Run:
            return -1;
        case platform::CommandLine::Action::Help:
            platform::printText(texts::kUsage);
            return 0;
        case platform::CommandLine::Action::Version:
            platform::printText("Vexmora " VEX_VERSION "\n");
            return 0;
        // Leaves the switch for the fault's message below; the other actions return here.
        case platform::CommandLine::Action::UsageError:
            break;
    }
    std::string_view what;
    switch (line.fault) {
        case Fault::UnknownOption:
            what = texts::kUnknownOption;
            break;
        case Fault::MissingSource:
            what = texts::kMissingSource;
            break;
        case Fault::UnsupportedSource:
            what = texts::kUnsupportedSource;
            break;
        case Fault::MissingHotkey:
            what = texts::kMissingHotkey;
            break;
        case Fault::BadHotkey:
            what = texts::kBadHotkey;
            break;
        case Fault::MissingRegion:
            what = texts::kMissingRegion;
            break;
        case Fault::BadRegion:
            what = texts::kBadRegion;
            break;
        case Fault::ExtraArgument:
        // A usage error without a fault of its own shares this text, so the message is not left
        // empty.
        case Fault::None:
            what = texts::kExtraArgument;
            break;
    }
    // For the culprit "--foo" this is the fault's text, "--foo" and a line break, then an empty
    // line before the usage.
    platform::printError(platform::concatTexts(what, line.culprit, "\n"),
                         platform::concatTexts("\n", texts::kUsage));
    return 2;
}

}  // namespace

int run(int argc, char** argv) {
    const platform::CommandLine line = platform::parseCommandLine(
        platform::commandLineArguments(argc, argv), platform::pathOfFileUrl);
    // Before the display is looked at, so --help and --version work without a desktop. Codes 0 and
    // 2 end the run; -1 goes on.
    if (const int code = answerCommandLine(line); code >= 0) return code;
    // Settled before Application is built, so a display problem ends in a message and an exit code
    // of this function's choosing.
    switch (platform::prepareDisplay()) {
        case platform::DisplayProblem::None:
            break;
        case platform::DisplayProblem::NoDisplay:
            platform::printError(platform::concatTexts(texts::kNoDisplay, line.program, "\n"));
            return 2;
        case platform::DisplayProblem::NoWaylandPlugin:
            platform::printError(texts::kNoWaylandPlugin);
            platform::notifyDesktop(texts::kNoWaylandPlugin);
            return 1;
        case platform::DisplayProblem::Unreachable:
            platform::printError(texts::kDisplayUnreachable);
            platform::notifyDesktop(texts::kDisplayUnreachable);
            return 1;
    }
    platform::Application application(argc, argv);
    // One program per user and folder: a later start brings the running one to
    // the front and hands it the source it names, and ends.
    platform::SingleInstance instance(platform::programDirectory());
    // handOver is tried only when the place is taken. The request carries the source alone: this
    // start's hotkeys, region and reading switch are not passed on.
    if (!instance.holdsPlace() && instance.handOver(platform::secondStartRequest(line.source)))
        return 0;
    // Not taken: the running one ended meanwhile, and this one holds the place
    // now; or it does not answer at all, and a second window would only fight it
    // over the bank file.
    if (!instance.holdsPlace()) return 1;
    AppContext ctx(servicesFor());
    // The state is filled before loadWindow because startUp reads it: loadBank needs bankSource at
    // once.
    ctx.state.bankSource = line.source;
    ctx.state.hotkeys = {line.hotkey, line.readHotkey};
    ctx.state.readRegion = line.region;
    ctx.window.setMenuChecked(platform::MenuItem::自动识题, line.autoRead);
    application.registerExitRoutine([&ctx] { releaseState(ctx.state); });
    // The desktop gone, the toolkit ends the process at once: the bank's file
    // goes as at every close.
    application.registerAbruptEndRoutine([&ctx] { discardBank(ctx); });
    application.closeOnTerminateSignals(ctx.window);
    instance.listen([&ctx](const std::string& request) {
        // A request that gives no source is dropped without touching the window.
        if (auto source = platform::sourceOfRequest(request))
            ctx.window.startedAgain(std::move(*source));
    });
    ctx.window.loadWindow(routingTable(ctx));
    application.runMessageLoop();
    // A failed bank load does not change this code; it shows only in the status bar.
    return 0;
}

}  // namespace vex
