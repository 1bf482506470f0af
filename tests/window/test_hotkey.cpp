// The hotkey and the clipboard, once for both toolkits: how a combination is
// written and shown, which text of the clipboard becomes the keyword, what the
// hotkey does with the window, and what the player is told about it.

#include <doctest/doctest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "app/shell.h"
#include "context/app_context.h"
#include "support/common.h"
#include "support/fake_toolkit.h"
#include "support/run.h"
#include "ui/ui.h"
#include "window/hotkey.h"

using namespace vex;
using platform::Hotkey;
using platform::HotkeyResult;
using platform::Key;
using platform::List;
using platform::MenuItem;
using vex::test::FakeToolkit;
using vex::test::gbk;

namespace {

struct Run : test::Run {
    Run() : test::Run(options()) {}
    static test::RunOptions options() {
        test::RunOptions o;
        o.fakeToolkit = true;
        return o;
    }
};

constexpr unsigned kCtrlAlt = platform::kCtrl | platform::kAlt;

}  // namespace

TEST_CASE("a combination as the command line writes it and as the window shows it") {
    struct Case {
        const char* written;
        std::optional<Hotkey> parsed;
        const char* shown;  // of parsed
    };
    const Case cases[] = {
        {"ctrl+alt+q", Hotkey{kCtrlAlt, 'Q'}, "Ctrl+Alt+Q"},
        {"Alt+Ctrl+Q", Hotkey{kCtrlAlt, 'Q'}, "Ctrl+Alt+Q"},  // any order, any case
        {"CONTROL+shift+7", Hotkey{platform::kCtrl | platform::kShift, '7'}, "Ctrl+Shift+7"},
        {"win+f9", Hotkey{platform::kWin, platform::kF1 + 8}, "Win+F9"},
        {"super+F24", Hotkey{platform::kWin, platform::kF24}, "Win+F24"},
        {"meta+alt+z", Hotkey{platform::kAlt | platform::kWin, 'Z'}, "Alt+Win+Z"},
        {"alt+f1", Hotkey{platform::kAlt, platform::kF1}, "Alt+F1"},
        {"q", std::nullopt, ""},             // no modifier: every program's letter
        {"shift+q", std::nullopt, ""},       // Shift alone: a capital letter
        {"ctrl+alt", std::nullopt, ""},      // no key
        {"ctrl+alt+q+w", std::nullopt, ""},  // two keys
        {"ctrl+ctrl+q", std::nullopt, ""},   // a modifier twice
        {"ctrl+alt+f25", std::nullopt, ""},  // no such key
        {"ctrl+alt+f0", std::nullopt, ""},
        {"ctrl+alt+space", std::nullopt, ""},  // not a key a combination ends in
        {"ctrl+alt+", std::nullopt, ""},
        {"ctrl++q", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"ctrl+alt+\xA3\xD1", std::nullopt, ""},  // a full-width Ｑ
    };
    for (const Case& c : cases) {
        INFO(c.written);
        const std::optional<Hotkey> parsed = platform::parseHotkey(c.written);
        CHECK(parsed == c.parsed);
        if (parsed) CHECK(platform::hotkeyText(*parsed) == c.shown);
    }
    // A key press makes one as the command line does: with Ctrl, Alt or Win.
    CHECK(platform::hotkeyOfKeyPress(platform::kCtrl, 'A') == Hotkey{platform::kCtrl, 'A'});
    CHECK_FALSE(platform::hotkeyOfKeyPress(platform::kShift, 'A'));
    CHECK_FALSE(platform::hotkeyOfKeyPress(kCtrlAlt, 0x20));  // Space
    CHECK(platform::hotkeyText(platform::kDefaultHotkey) == "Ctrl+Alt+Q");
}

TEST_CASE("the keyword a copied text gives") {
    const std::string long200(200, 'a');
    struct Case {
        const char* name;
        std::string copied;
        std::string keyword;
    };
    const Case cases[] = {
        {"one line", gbk(u"麒麟"), gbk(u"麒麟")},
        {"blanks around it, ASCII and full-width", gbk(u" \t　麒麟 出现　 "), gbk(u"麒麟 出现")},
        {"the first line that is not blank", gbk(u"\r\n　\r\n  第二行\r\n第三行"), gbk(u"第二行")},
        {"a line ended by CR alone", gbk(u"甲乙\r丙"), gbk(u"甲乙")},
        {"blanks only", gbk(u" 　\n\t"), ""},
        {"nothing", "", ""},
        {"200 characters kept whole", long200 + "\n", long200},
        {"cut after 200 characters", std::string(150, 'b') + gbk(std::u16string(60, u'题')),
         std::string(150, 'b') + gbk(std::u16string(50, u'题'))},
        {"a blank at the cut is dropped", std::string(199, 'c') + " d", std::string(199, 'c')},
        {"a four-byte character is one", "\x81\x30\x81\x30" + gbk(u"题"),
         "\x81\x30\x81\x30" + gbk(u"题")},
    };
    for (const Case& c : cases) {
        INFO(c.name);
        CHECK(platform::clipboardKeyword(c.copied) == c.keyword);
    }
}

TEST_CASE("the hotkey brings the window with the keyboard in the edit box, and gives it back") {
    Run run;
    run.typeText(u"麒麟");
    run.ui->focus = FakeToolkit::Focus(List::答案);
    run.ui->visible = false;  // minimised, or behind the game
    run.ui->active = false;

    run.window().hotkeyPressed(platform::HotkeyUse::Window);
    CHECK(run.ui->visible);
    CHECK(run.ui->active);
    CHECK(run.ui->focus == FakeToolkit::Focus());  // the edit box, its text selected
    CHECK(run.ui->keyboardGivenBack == 0);
    CHECK(run.ui->edit == gbk(u"麒麟"));  // kept, for typing to replace

    run.window().hotkeyPressed(
        platform::HotkeyUse::Window);  // pressed again while the window is active
    CHECK(run.ui->keyboardGivenBack == 1);
    CHECK_FALSE(run.ui->active);
}

TEST_CASE("搜索剪贴板: another program's text is the keyword, the program's own copy is not") {
    Run run;
    const std::string qilin = gbk(u"  双重出现的麒麟\r\n别的行");
    run.window().clipboardChanged(qilin, false);
    CHECK(run.ui->edit.empty());  // unchecked at start: nothing changes
    CHECK(run.rows(List::题目).empty());

    run.window().menuChosen(MenuItem::搜索剪贴板);
    REQUIRE(run.window().menuChecked(MenuItem::搜索剪贴板));
    run.window().clipboardChanged(qilin, false);
    CHECK(run.ui->edit == gbk(u"双重出现的麒麟"));
    CHECK(run.rows(List::题目) == std::vector<std::string>{gbk(u"Q(双重出现的麒麟是什么")});
    CHECK(run.status() == gbk(u"答案：答：麒麟"));

    // Enter copies the answer: that copy comes back as the program's own.
    run.ui->press(Key::Enter);
    REQUIRE(run.ui->clipboard == gbk(u"麒麟"));
    run.window().clipboardChanged(run.ui->clipboard, true);
    CHECK(run.ui->edit == gbk(u"双重出现的麒麟"));

    // The same text copied again is searched again: the first row is current again.
    run.window().clipboardChanged(gbk(u"是什么"), false);
    REQUIRE(run.window().listCount(List::题目) == 3);
    run.ui->press(Key::Down);
    REQUIRE(run.current(List::题目) == 1);
    run.window().clipboardChanged(gbk(u"是什么"), false);
    CHECK(run.current(List::题目) == 0);

    // A copy of blanks leaves the keyword as it is.
    run.window().clipboardChanged(gbk(u"　 \n"), false);
    CHECK(run.ui->edit == gbk(u"是什么"));

    run.window().menuChosen(MenuItem::搜索剪贴板);
    run.window().clipboardChanged(gbk(u"唯一题目"), false);
    CHECK(run.ui->edit == gbk(u"是什么"));
}

TEST_CASE("the hotkey at start, taken by another program, chosen anew, unavailable") {
    Run run;
    // At start: the default combination, and nothing said when it works.
    REQUIRE(!run.ui->hotkeysSet.empty());
    CHECK(run.ui->hotkeysSet.back() == platform::kDefaultHotkey);
    CHECK(run.status().find(gbk(u"热键")) == std::string::npos);

    SUBCASE("held by another program: said after the load's result") {
        run.ui->hotkeyAnswer = HotkeyResult::Taken;
        const std::string loaded = run.status();
        startUp(*run.ctx);
        CHECK(run.status().starts_with(gbk(u"题库")));
        // Each key another program holds is said, the reading one too.
        CHECK(run.status().ends_with(
            gbk(u"  热键 Ctrl+Alt+Q 已被其他程序占用，请在“配置”菜单的“热键…”中另选一个"
                u"  热键 Ctrl+Alt+R 已被其他程序占用，请在“配置”菜单的“识题热键…”中另选一个")));
        // The window works on without it.
        run.typeText(u"麒麟");
        CHECK(run.window().listCount(List::题目) == 1);
    }
    SUBCASE("热键…: the key pressed in the dialog from now on") {
        run.ui->hotkeyDialogAnswer = [&run]() -> std::optional<Hotkey> {
            // Released while the dialog is open, so that it can be pressed there.
            CHECK(run.ui->hotkeysSet.back() == std::nullopt);
            return Hotkey{platform::kCtrl | platform::kShift, 'F'};
        };
        run.window().menuChosen(MenuItem::热键);
        CHECK(run.ui->hotkey == Hotkey{platform::kCtrl | platform::kShift, 'F'});
        CHECK(run.status() == gbk(u"热键已设为 Ctrl+Shift+F"));
        CHECK(run.ui->onTop);  // back on top after the dialog

        run.ui->hotkeyAnswer = HotkeyResult::Taken;
        run.ui->hotkeyDialogAnswer = [] { return Hotkey{kCtrlAlt, 'W'}; };
        run.window().menuChosen(MenuItem::热键);
        CHECK(run.status() ==
              gbk(u"热键 Ctrl+Alt+W 已被其他程序占用，请在“配置”菜单的“热键…”中另选一个"));
    }
    SUBCASE("热键… cancelled: the combination before is registered again") {
        run.window().menuChosen(MenuItem::热键);
        CHECK(run.ui->hotkey == platform::kDefaultHotkey);
    }
    SUBCASE("a desktop without system-wide keys: 热键… says so and asks nothing") {
        run.ui->hotkeyAnswer = HotkeyResult::Unavailable;
        bool asked = false;
        run.ui->hotkeyDialogAnswer = [&asked] {
            asked = true;
            return std::nullopt;
        };
        run.window().menuChosen(MenuItem::热键);
        CHECK_FALSE(asked);
        CHECK(run.status() == gbk(u"这个桌面不支持全局热键（需要X11或Windows）"));
    }
    SUBCASE("--hotkey none: no combination registered") {
        run.ctx->state.hotkeys = {};
        startUp(*run.ctx);
        CHECK(run.ui->hotkeysSet.back() == std::nullopt);
    }
}

TEST_CASE("识题: where to read, and what is said when nothing can be read") {
    Run run;
    // Both keys registered at start.
    REQUIRE(!run.ui->readHotkeysSet.empty());
    CHECK(run.ui->readHotkeysSet.back() == platform::kDefaultReadHotkey);

    // No region marked yet: the key says where to mark one, and nothing else changes.
    run.typeText(u"麒麟");
    run.window().hotkeyPressed(platform::HotkeyUse::ReadQuestion);
    CHECK(run.status() == gbk(u"请先在“配置”菜单的“识题区域…”中框出游戏显示题目的地方"));
    CHECK(run.ui->edit == gbk(u"麒麟"));
    CHECK_FALSE(run.ui->active);  // the game keeps the keyboard

    // 识题区域…: the rectangle dragged is kept and shown; Esc keeps it.
    run.ui->regionAnswer = [] { return platform::Rect{-1280, 20, 300, 40}; };
    run.window().menuChosen(MenuItem::识题区域);
    CHECK(run.ctx->state.readRegion == platform::Rect{-1280, 20, 300, 40});
    CHECK(run.status() == gbk(u"识题区域：-1280,20  300×40"));
    CHECK(run.ui->onTop);
    run.ui->regionAnswer = [] { return std::nullopt; };
    run.window().menuChosen(MenuItem::识题区域);
    CHECK(run.ctx->state.readRegion == platform::Rect{-1280, 20, 300, 40});

    // No model where the engine looks: said, and the keyword stays.
    run.ctx->services.readingModelDirectory = [&run] { return run.dir.path() / "no-model"; };
    run.ctx->reader.reset();
    const auto picture = [](std::uint32_t left, std::uint32_t right) {
        return [left, right](const platform::Rect& r) {
            platform::ScreenPicture shot{r.width, r.height,
                                         std::vector<std::uint32_t>(r.width * r.height, left)};
            std::fill(shot.pixels.begin() + r.width * r.height / 2, shot.pixels.end(), right);
            return std::optional(shot);
        };
    };
    run.ui->screen = picture(0xFFFFFFFF, 0xFF000000);
    run.window().menuChosen(MenuItem::识题);
    CHECK(run.status() == gbk(u"识题不可用：没有找到文字识别引擎"));
    CHECK(run.ui->edit == gbk(u"麒麟"));

    // What the desktop gives instead of the screen's picture is said as such,
    // not as a question that was not read (nor as the engine's absence).
    struct Case {
        const char* what;
        std::function<std::optional<platform::ScreenPicture>(const platform::Rect&)> screen;
        const char16_t* said;
    };
    const Case cases[] = {
        {"no picture", [](const platform::Rect&) { return std::nullopt; },
         u"桌面拒绝给出屏幕的画面，无法截取识题区域"},
        {"a black picture", picture(0xFF000000, 0xFF000000),
         u"桌面没有给出识题区域的画面：截到的只有一种颜色，没有可识别的文字"},
        {"a white picture", picture(0xFFFFFFFF, 0xFFFFFFFF),
         u"桌面没有给出识题区域的画面：截到的只有一种颜色，没有可识别的文字"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        run.ui->screen = c.screen;
        run.window().menuChosen(MenuItem::识题);
        CHECK(run.status() == gbk(c.said));
        CHECK(run.ui->edit == gbk(u"麒麟"));
    }

    // A desktop that gives no program the screen's picture: 识题区域… says so
    // before any drag, and 识题 too.
    run.ui->captureAvailable = false;
    bool asked = false;
    run.ui->regionAnswer = [&asked] {
        asked = true;
        return std::optional(platform::Rect{1, 2, 3, 4});
    };
    run.window().menuChosen(MenuItem::识题区域);
    CHECK_FALSE(asked);
    CHECK(run.ctx->state.readRegion == platform::Rect{-1280, 20, 300, 40});
    CHECK(run.status() == gbk(u"这个桌面不给程序屏幕的画面，识题无法使用"));
    run.ctx->window.setStatusText({});
    run.window().menuChosen(MenuItem::识题);
    CHECK(run.status() == gbk(u"这个桌面不给程序屏幕的画面，识题无法使用"));
}
