/*
 * Watches the marked screen region and searches a new question when one appears there.
 * watchQuestion captures the region, lets watch.looks decide from a thumbnail whether to read it,
 * and hands the picture to the reader; takeReading receives the lines on the window's thread and
 * passes them to searchReading. Both work on state.watch, which followAutoRead resets, except for
 * lastQuestion, when the player changes the mark or the region.
 */
#include <utility>

#include "context/app_context.h"
#include "read/keyword.h"
#include "ui/ui.h"
#include "ui/ui_texts.h"
#include "window/window_texts.h"

namespace vex::ui {
namespace {

using platform::MenuItem;

// watchQuestion dereferences readRegion on the strength of this check.
bool watching(const AppContext& ctx) {
    return ctx.window.menuChecked(MenuItem::自动识题) && ctx.state.readRegion;
}

// A reading of the watch: a new question is searched as 识题's is; the same
// question again, or nothing read (the quiz between questions), changes nothing.
void takeReading(AppContext& ctx, const std::optional<std::vector<read::LineReading>>& lines) {
    // Comes before the early returns, so that a reading that failed, or ended after watching
    // stopped, is still reported as done.
    ctx.state.watch.looks.readingDone();
    if (!lines || !watching(ctx)) return;
    const read::ReadQuestion question = read::questionOfReading(*lines);
    if (question.significant < read::kLeastSignificant) return;
    // searchReading sets lastQuestion for 识题 too, so a question just read by hand is not searched
    // again here.
    if (platform::compareText(question.keyword, ctx.state.watch.lastQuestion) == 0) {
        // With A searched and B held, a new reading of A drops B, which would otherwise be
        // searched over A later.
        ctx.state.watch.held.reset();  // the question the player is answering is shown again
        return;
    }
    // The player's typing wins: the keyword stays theirs while they type.
    if (ctx.window.playerTyping()) {
        ctx.state.watch.held = *lines;
        return;
    }
    ctx.state.watch.held.reset();
    searchReading(ctx, *lines);
    showReadAnswer(ctx);
}

}  // namespace

void followAutoRead(AppContext& ctx) {
    ctx.state.watch.looks.restart();
    ctx.state.watch.held.reset();
    // Lets a capture failure be reported again after a restart.
    ctx.state.watch.captureFailed = false;
    if (!watching(ctx)) {
        ctx.window.setWatchInterval(0);
        return;
    }
    startReading(ctx);
    ctx.state.watch.interval = read::QuestionWatch::kLookMs;
    ctx.window.setWatchInterval(read::QuestionWatch::kLookMs);
}

void toggleAutoRead(AppContext& ctx) {
    const bool on = !ctx.window.menuChecked(MenuItem::自动识题);
    ctx.window.setMenuChecked(MenuItem::自动识题, on);
    if (on && !ctx.state.readRegion) ctx.window.setStatusText(texts::kReadNoRegion);
    followAutoRead(ctx);
}

void toggleAnswerWindow(AppContext& ctx) {
    ctx.window.setMenuChecked(MenuItem::答案浮窗, !ctx.window.menuChecked(MenuItem::答案浮窗));
    showReadAnswer(ctx);
}

void showReadAnswer(AppContext& ctx) {
    if (ctx.window.menuChecked(MenuItem::答案浮窗) && ctx.state.readRegion && ctx.state.readAnswer)
        ctx.window.showAnswerWindow(*ctx.state.readRegion, *ctx.state.readAnswer);
    else
        ctx.window.hideAnswerWindow();
}

void watchQuestion(AppContext& ctx) {
    if (!watching(ctx)) {
        ctx.window.setWatchInterval(0);
        return;
    }
    AppState::Watch& watch = ctx.state.watch;
    if (watch.held && !ctx.window.playerTyping()) {
        std::vector<read::LineReading> lines = std::move(*watch.held);
        // A moved-from optional still holds a value: without the reset the next look would search
        // again, with no lines.
        watch.held.reset();
        searchReading(ctx, lines);
        showReadAnswer(ctx);
    }
    startReading(ctx);
    switch (ctx.reader->state()) {
        case read::TextReader::State::Starting:
            return;  // looked at once the engine is made
        case read::TextReader::State::Ready:
            break;
        case read::TextReader::State::Unavailable:
            // Nothing could ever be read: said once, and the watch ends.
            ctx.window.setMenuChecked(MenuItem::自动识题, false);
            // With the mark cleared as well, a look that still comes finds watching() false and
            // does nothing.
            ctx.window.setWatchInterval(0);
            ctx.window.setStatusText(texts::kReadUnavailable);
            return;
    }
    if (ctx.window.screenAccess() == platform::ScreenAccess::None) {
        // A desktop that gives no program the screen's picture: said once, the watch ends.
        ctx.window.setMenuChecked(MenuItem::自动识题, false);
        ctx.window.setWatchInterval(0);
        ctx.window.setStatusText(platform::texts::kNoScreenAccess);
        return;
    }
    std::optional<platform::ScreenPicture> shot = ctx.window.captureScreen(*ctx.state.readRegion);
    if (!shot || shot->pixels.empty()) {
        // Only the first of a run of failures is reported: three failed looks in a row set the
        // status bar once.
        if (!watch.captureFailed) ctx.window.setStatusText(texts::kReadCaptureFailed);
        watch.captureFailed = true;
        return;
    }
    watch.captureFailed = false;
    ++watch.looked;
    read::Picture picture{shot->width, shot->height, std::move(shot->pixels)};
    const bool read = watch.looks.look(read::thumbnailOf(picture), ctx.services.tickCount());
    // Adjusted before the return below, so the pace changes even when this look starts no reading.
    if (const int next = watch.looks.nextLookMs(); next != watch.interval) {
        watch.interval = next;
        ctx.window.setWatchInterval(next);
    }
    if (!read) return;
    ++watch.readings;
    if (ctx.services.readingStarted) ctx.services.readingStarted();
    ctx.reader->readInBackground(
        std::move(picture), [&ctx](std::optional<std::vector<read::LineReading>> lines) {
            // takeReading touches the window and ctx.state, so it is passed to the window's
            // thread; ctx is held by reference and must outlive the reading.
            ctx.window.runOnWindowThread(
                [&ctx, lines = std::move(lines)] { takeReading(ctx, lines); });
        });
}

}  // namespace vex::ui
