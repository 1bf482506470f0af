// 自动识题 and 答案浮窗 through the handlers, on the fake toolkit: the region
// watched at each tick of the timer, its pictures read by an engine of the
// test's own on the reader's thread, the answer delivered on the window's
// thread; the player's typing first, and nothing from a blank picture.

#include <doctest/doctest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "read/engine.h"
#include "read/text_reader.h"
#include "support/common.h"
#include "support/run.h"
#include "ui/ui.h"

using namespace vex;
using platform::MenuItem;
using vex::test::gbk;

namespace {

constexpr std::uint32_t kPaper = 0xFFF0F0F0, kInk = 0xFF101010;

// A line of `strokes` upright strokes on paper: what the test's engine reads
// as the question that many strokes stand for.
// from: where the first stroke begins.
platform::ScreenPicture strokesPicture(int strokes, int from = 10) {
    platform::ScreenPicture p{400, 40, std::vector<std::uint32_t>(400 * 40, kPaper)};
    for (int i = 0; i < strokes; ++i)
        for (int y = 10; y < 30; ++y)
            for (int x = from + 14 * i; x < from + 10 + 14 * i; ++x) p.pixels[y * 400 + x] = kInk;
    return p;
}

const std::map<int, const char*> kQuestions = {
    {5, "游戏中麒麟坐骑在哪个地图获得？"},
    {8, "一氧化碳的化学式是什么？"},
    {11, "长江发源于哪个山脉？"},
};

// Counts the strokes across the middle of the line it is given.
class StrokeEngine final : public read::Engine {
public:
    explicit StrokeEngine(std::atomic<int>& lines) : lines_(lines) {}
    std::optional<read::LineReading> readLine(const read::Picture& line) override {
        ++lines_;
        int strokes = 0;
        bool inInk = false;
        for (int x = 0; x < line.width; ++x) {
            const bool ink = (line.pixels[(line.height / 2) * line.width + x] & 0xFF) < 0x80;
            if (ink && !inInk) ++strokes;
            inInk = ink;
        }
        const auto q = kQuestions.find(strokes);
        if (q == kQuestions.end()) return read::LineReading{"x", {0.9F}};
        read::LineReading reading{q->second, {}};
        for (const char* c = q->second; *c; ++c)
            if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80)
                reading.confidence.push_back(0.98F);
        return reading;
    }

private:
    std::atomic<int>& lines_;
};

struct Watching : test::Run {
    std::atomic<int> linesRead{0};
    std::optional<platform::ScreenPicture> shown = strokesPicture(5);
    int captures = 0;

    Watching() : test::Run(options()) {
        ctx->reader = std::make_unique<read::TextReader>(
            [this] { return std::make_unique<StrokeEngine>(linesRead); });
        // Made: the looks below are read from the first on.
        for (int i = 0; i < 60000 && ctx->reader->state() == read::TextReader::State::Starting; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        REQUIRE(ctx->reader->state() == read::TextReader::State::Ready);
        ui->screen = [this](const platform::Rect&) {
            ++captures;
            return shown;
        };
    }
    static test::RunOptions options() {
        test::RunOptions o;
        o.bank = test::fixture("read_rules.gbk");
        o.fakeToolkit = true;
        return o;
    }
    void choose(MenuItem item) { window().menuChosen(item); }
    // The timer coming round n times; each reading it starts is delivered
    // before the next look, as the event loop would between two ticks.
    void looks(int n) {
        for (int i = 0; i < n; ++i) {
            const std::int64_t before = ctx->state.watch.readings;
            ui->watchTimer();
            if (ctx->state.watch.readings != before) REQUIRE(ui->runPosted());
        }
    }
    std::string edit() const { return ctx->window.editContent(); }
};

const platform::Rect kRegion{300, 500, 400, 40};

}  // namespace

TEST_CASE(
    "自动识题: each new question answered once, without a key; a blank picture changes nothing") {
    Watching w;
    w.ctx->state.readRegion = kRegion;
    w.choose(MenuItem::自动识题);
    CHECK(w.window().menuChecked(MenuItem::自动识题));
    CHECK(w.ui->watchInterval == read::QuestionWatch::kLookMs);

    w.looks(2);  // seen, then settled: read
    CHECK(w.edit() == gbk(u"游戏中麒麟坐骑在哪个地图获得？"));
    CHECK(w.status() == gbk(u"答案：答：昆仑山"));
    CHECK(w.ctx->state.watch.readings == 1);
    CHECK(w.ui->focus == test::FakeToolkit::Focus());  // nothing took the keyboard
    CHECK_FALSE(w.ui->active);

    // While it stays: looked at, never read again.
    w.looks(20);
    CHECK(w.captures == 22);
    CHECK(w.ctx->state.watch.readings == 1);

    // The next question.
    w.shown = strokesPicture(8);
    w.looks(2);
    CHECK(w.edit() == gbk(u"一氧化碳的化学式是什么？"));
    CHECK(w.status() == gbk(u"答案：答：CO"));

    // Between questions: nothing read, the answer stays.
    w.shown = strokesPicture(0);
    w.looks(5);
    CHECK(w.ctx->state.watch.readings == 2);
    CHECK(w.status() == gbk(u"答案：答：CO"));
    // The same question after it: read (its picture came back), not searched again.
    w.shown = strokesPicture(8);
    w.window().setStatusText("");
    w.looks(2);
    CHECK(w.ctx->state.watch.readings == 3);
    CHECK(w.status().empty());

    // A reading of too little is nothing read: the answer stays too.
    w.window().setStatusText(gbk(u"答案：答：CO"));
    w.shown = strokesPicture(3);
    w.looks(2);
    CHECK(w.ctx->state.watch.readings == 4);
    CHECK(w.status() == gbk(u"答案：答：CO"));

    // Turned off: no more looks.
    w.choose(MenuItem::自动识题);
    CHECK(w.ui->watchInterval == 0);
}

TEST_CASE("the player's typing wins: a new question waits until they stop") {
    Watching w;
    w.ctx->state.readRegion = kRegion;
    w.choose(MenuItem::自动识题);
    w.looks(2);
    REQUIRE(w.edit() == gbk(u"游戏中麒麟坐骑在哪个地图获得？"));

    // The player brings the window and types.
    w.ui->active = true;
    w.ctx->window.setEditContent("");
    w.ui->type(gbk(u"长"));
    w.ui->type(gbk(u"江"));
    w.shown = strokesPicture(8);
    w.looks(4);
    CHECK(w.edit() == gbk(u"长江"));
    CHECK(w.ctx->state.watch.readings == 2);
    // Back in the game: the question that came meanwhile is answered at the next look.
    w.ui->active = false;
    w.looks(1);
    CHECK(w.edit() == gbk(u"一氧化碳的化学式是什么？"));
    CHECK(w.status() == gbk(u"答案：答：CO"));

    // The window active but nothing typed: the watch goes on.
    w.ui->active = true;
    w.shown = strokesPicture(11);
    w.looks(2);
    CHECK(w.edit() == gbk(u"长江发源于哪个山脉？"));
}

TEST_CASE("an animation in the region: at most one reading in flight, read once a second") {
    Watching w;
    w.ctx->state.readRegion = kRegion;
    w.choose(MenuItem::自动识题);
    int frame = 0;
    // A line moving a pixel at each frame: no two looks alike.
    w.ui->screen = [&](const platform::Rect&) { return strokesPicture(3, 10 + frame++); };
    // Thirty looks, over three seconds by the test's clock, nothing delivered meanwhile.
    for (int i = 0; i < 30; ++i) w.ui->watchTimer();
    CHECK(w.ctx->state.watch.readings == 1);
    CHECK(w.ctx->state.watch.looks.reading());
    REQUIRE(w.ui->runPosted());
    CHECK_FALSE(w.ctx->state.watch.looks.reading());
    w.ui->watchTimer();  // unsettled for over a second already
    CHECK(w.ctx->state.watch.readings == 2);
    REQUIRE(w.ui->runPosted());
}

TEST_CASE("自动识题 without a region, with a region set later, and with no picture") {
    Watching w;
    w.choose(MenuItem::自动识题);
    CHECK(w.status() == gbk(u"请先在“配置”菜单的“识题区域…”中框出游戏显示题目的地方"));
    CHECK(w.ui->watchInterval == 0);
    w.ui->regionAnswer = [] { return kRegion; };
    w.choose(MenuItem::识题区域);
    CHECK(w.ui->watchInterval == read::QuestionWatch::kLookMs);
    w.looks(2);
    CHECK(w.status() == gbk(u"答案：答：昆仑山"));

    // The desktop gives no picture: said once, and the answer before is gone from view only then.
    w.shown.reset();
    w.looks(3);
    CHECK(w.status() == gbk(u"桌面拒绝给出屏幕的画面，无法截取识题区域"));
    CHECK(w.ctx->state.watch.readings == 1);
}

TEST_CASE("答案浮窗: the last reading's answer beside the region, 识题's too") {
    Watching w;
    w.ctx->state.readRegion = kRegion;
    w.choose(MenuItem::答案浮窗);
    CHECK_FALSE(w.ui->answerWindow);                              // nothing read yet
    w.window().hotkeyPressed(platform::HotkeyUse::ReadQuestion);  // 识题 by its key
    REQUIRE(w.ui->answerWindow);
    CHECK(w.ui->answerWindow->region == kRegion);
    CHECK(w.ui->answerWindow->text == gbk(u"答案：答：昆仑山"));

    w.choose(MenuItem::自动识题);
    w.shown = strokesPicture(8);
    w.looks(2);
    CHECK(w.ui->answerWindow->text == gbk(u"答案：答：CO"));
    // Moving in the lists changes the status bar, not the answer of the reading.
    w.window().setStatusText("x");
    CHECK(w.ui->answerWindow->text == gbk(u"答案：答：CO"));

    w.choose(MenuItem::答案浮窗);
    CHECK_FALSE(w.ui->answerWindow);
    w.choose(MenuItem::答案浮窗);
    CHECK(w.ui->answerWindow->text == gbk(u"答案：答：CO"));
}

TEST_CASE("答案浮窗's place: below the region, above it at the screen's bottom, on the screen") {
    using platform::Rect;
    const Rect screen{0, 0, 1920, 1080};
    struct Row {
        const char* name;
        Rect region;
        Rect place;
    };
    const std::vector<Row> rows = {
        {"below", {300, 500, 400, 40}, {300, 544, 200, 50}},
        {"above at the bottom", {300, 1020, 400, 40}, {300, 966, 200, 50}},
        {"kept inside on the right", {1800, 100, 100, 40}, {1720, 144, 200, 50}},
        {"a monitor left of the first", {-1500, 200, 400, 40}, {-1500, 244, 200, 50}},
    };
    for (const Row& row : rows) {
        INFO(std::string(row.name));
        const Rect on = row.region.x < 0 ? Rect{-1920, 0, 1920, 1080} : screen;
        CHECK(platform::answerWindowPlace(row.region, {200, 50}, on) == row.place);
    }
}
