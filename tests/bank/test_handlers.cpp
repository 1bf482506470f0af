// The handlers through the window interface alone, on the real window of either
// toolkit: load, search, the answer display, the keys' handlers, the menu
// commands and the close.

#include <doctest/doctest.h>

#include <algorithm>
#include <optional>

#include "app/shell.h"
#include "bank/bank.h"
#include "bank/bank_file.h"
#include "context/app_context.h"
#include "support/common.h"
#include "support/run.h"
#include "support/window_rows.h"
#include "ui/ui.h"

using namespace vex;
using platform::List;
using platform::MenuItem;
using vex::test::gbk;

namespace {

// A context whose bank comes from a file named like --bank names it, with a
// clock that moves 125 ms at each reading.
struct Run : test::Run {
    explicit Run(std::string_view bank = test::fixture("rules_lf.gbk"))
        : test::Run(options(bank)) {}
    static test::RunOptions options(std::string_view bank) {
        test::RunOptions o;
        o.bank = std::string(bank);
        return o;
    }
};

}  // namespace

TEST_CASE("the load saves the bank beside the program and reports count and time") {
    Run run;
    CHECK(run.status() ==
          gbk(u"题库下载并载入成功！题库量：12     耗时（下载题库，载入题库）125毫秒"));
    CHECK(test::readFile(run.bankFile()) == test::fixture("rules_lf.gbk"));
    CHECK(run.ctx->window.menuChecked(MenuItem::总是在最前));
    CHECK(run.ctx->window.windowAlwaysOnTop());
}

TEST_CASE("a missing bank file is reported, and a loaded bank stays in use") {
    Run run;
    std::filesystem::remove(run.source);
    bank::reloadBank(*run.ctx);
    CHECK(run.status() == gbk(u"题库下载失败：找不到题库文件，继续使用已载入的题库，题库量：12"));
    run.type(u"麒麟");
    CHECK(run.rows(List::题目) == std::vector<std::string>{gbk(u"Q(双重出现的麒麟是什么")});
}

TEST_CASE("a reload replaces the bank in use, and a failed replace keeps it") {
    Run run;
    // The rule of Windows, here on every system: a file the program holds open
    // cannot be replaced (under Wine the real replace fails the same way).
    bool diskFull = false;
    run.ctx->services.writeFile = [&run, &diskFull](const std::filesystem::path& path,
                                                    std::string_view bytes) {
        if (diskFull || run.ctx->state.bankFile.isOpen()) return false;
        return platform::writeFile(path, bytes);
    };
    const auto reload = [&run](std::string_view bank) {
        test::writeFile(run.source, bank);
        bank::reloadBank(*run.ctx);
        return run.status();
    };
    const auto rows = [&run] {
        run.type(u"");
        run.type(u"Q(");
        return run.rows(List::题目);
    };
    using Rows = std::vector<std::string>;
    CHECK(reload("Q(second\nB\n") ==
          gbk(u"题库下载并载入成功！题库量：1     耗时（下载题库，载入题库）125毫秒"));
    CHECK(rows() == Rows{"Q(second"});
    CHECK(reload("Q(third a\nC\nQ(third b\nD\n") ==
          gbk(u"题库下载并载入成功！题库量：2     耗时（下载题库，载入题库）125毫秒"));
    CHECK(rows() == Rows{"Q(third a", "Q(third b"});

    diskFull = true;
    CHECK(reload("Q(fourth\nE\n") ==
          gbk(u"题库下载失败：无法保存题库文件，继续使用已载入的题库，题库量：2"));
    CHECK(rows() == Rows{"Q(third a", "Q(third b"});
    CHECK(test::readFile(run.bankFile()) == "Q(third a\nC\nQ(third b\nD\n");
}

TEST_CASE("a search lists questions beside answers and shows the first answer") {
    Run run;
    run.type(u"Q(");
    CHECK(run.rows(List::题目).size() == 10);
    CHECK(run.rows(List::答案).size() == 10);
    CHECK(run.ctx->window.listSelection(List::题目) == 0);
    CHECK(run.ctx->window.listSelection(List::答案) == 0);
    CHECK(run.status() == gbk(u"答案：答：只有一个"));

    run.type(u"没有的词");
    CHECK(run.rows(List::题目).empty());
    CHECK(run.status() == gbk(u"没有找到相关答案"));
    run.type(u"");
    CHECK(run.rows(List::答案).empty());
}

TEST_CASE("the move keys, copying and Esc") {
    Run run;
    run.type(u"Q(");
    struct Step {
        platform::MoveKey key;
        std::int64_t row;
    };
    const std::int64_t last = 9;
    const std::int64_t page = run.ctx->window.listPageRows(List::题目);
    REQUIRE(page > 1);
    const Step steps[] = {{platform::MoveKey::Down, 1},
                          {platform::MoveKey::Down, 2},
                          {platform::MoveKey::Up, 1},
                          {platform::MoveKey::PageDown, std::min(last, 1 + page)},
                          {platform::MoveKey::PageDown, std::min(last, 1 + 2 * page)},
                          {platform::MoveKey::PageDown, last},
                          {platform::MoveKey::Down, last},
                          {platform::MoveKey::PageUp, std::max<std::int64_t>(0, last - page)},
                          {platform::MoveKey::PageUp, 0},
                          {platform::MoveKey::Up, 0}};
    for (const Step& s : steps) {
        ui::moveSelection(*run.ctx, s.key);
        CAPTURE(s.row);
        CHECK(run.ctx->window.listSelection(List::题目) == s.row);
        CHECK(run.ctx->window.listSelection(List::答案) == s.row);
        CHECK(run.status() == "\xB4\xF0\xB0\xB8\xA3\xBA" + run.rows(List::答案)[s.row]);
    }
    ui::moveSelection(*run.ctx, platform::MoveKey::Down);
    ui::copyAnswer(*run.ctx);  // 答：仅在答案里出现的词：凤凰, without its 答：
    CHECK(run.status() == gbk(u"已复制：仅在答案里出现的词：凤凰"));
    ui::clearKeyword(*run.ctx);
    CHECK(run.ctx->window.editContent().empty());
    CHECK(run.rows(List::题目).empty());
    CHECK(run.status().empty());  // the copy's message goes with the rows
    const std::string before = run.status();
    ui::copyAnswer(*run.ctx);  // no current row: nothing happens
    CHECK(run.status() == before);
}

TEST_CASE("the answer display keeps both lists on one row") {
    Run run;
    run.type(u"Q(");
    run.ctx->window.setListSelection(List::题目, 3);
    ui::onQuestionSelected(*run.ctx);
    CHECK(run.ctx->window.listSelection(List::答案) == 3);
    CHECK(run.status() == gbk(u"答案：Q(连续问题二 龙舟 也在这里"));
    run.ctx->window.setListSelection(List::答案, 1);
    ui::onAnswerSelected(*run.ctx);
    CHECK(run.ctx->window.listSelection(List::题目) == 1);
}

TEST_CASE("the menu commands") {
    Run run;
    ui::showFaq(*run.ctx);
    ui::showFaq(*run.ctx);
    CHECK(run.rows(List::题目) ==
          std::vector<std::string>{gbk(u"问：如何使用？"), gbk(u"问：你们的题目总是更新吗？"),
                                   gbk(u"问：那样方便吗？"), gbk(u"问：真是个好东西！免费吗？")});
    ui::showAuthor(*run.ctx);
    CHECK(run.rows(List::答案)[1] == gbk(u"浙江1区 Ostrelin"));

    ui::toggleAlwaysOnTop(*run.ctx);
    CHECK_FALSE(run.ctx->window.menuChecked(MenuItem::总是在最前));
    CHECK_FALSE(run.ctx->window.windowAlwaysOnTop());
    ui::toggleAlwaysOnTop(*run.ctx);
    CHECK(run.ctx->window.windowAlwaysOnTop());

    ui::openSubmitPage(*run.ctx);
    CHECK(run.launches == 1);
}

TEST_CASE("拼音搜索: on at start, and each change searches the keyword again") {
    // 麒麟 by its reading, qilin by its letters, 骑 lin by one term each.
    Run run(
        gbk(u"Q(麒麟是神兽吗\n答：一\nQ(骑 lin 的人\n答：二\nQ(写着qilin的牌子\n答：三\n"
            u"Q(别的\n答：四\n"));
    run.ctx->state.minKeywordBytes = 2;
    const auto pinyinOn = [&run] { return run.ctx->window.menuChecked(MenuItem::拼音搜索); };
    const auto toggle = [&run] { run.ctx->window.menuChosen(MenuItem::拼音搜索); };
    REQUIRE(pinyinOn());

    run.type(u"qilin");
    CHECK(run.rows(List::题目) ==
          std::vector<std::string>{gbk(u"Q(麒麟是神兽吗"), gbk(u"Q(写着qilin的牌子")});
    CHECK(run.ctx->window.rowMarks(List::题目, 0) == std::vector<platform::ScreenRange>{{2, 4}});
    CHECK(run.ctx->window.rowMarks(List::题目, 1) == std::vector<platform::ScreenRange>{{4, 9}});

    toggle();  // off: only the letters themselves
    CHECK_FALSE(pinyinOn());
    CHECK(run.rows(List::题目) == std::vector<std::string>{gbk(u"Q(写着qilin的牌子")});
    CHECK(run.rows(List::答案) == std::vector<std::string>{gbk(u"答：三")});
    CHECK(run.status() == gbk(u"答案：答：三"));
    CHECK(run.ctx->window.rowMarks(List::题目, 0) == std::vector<platform::ScreenRange>{{4, 9}});

    run.type(u"qi lin");  // several terms still work, each matched literally
    CHECK(run.rows(List::题目) == std::vector<std::string>{gbk(u"Q(写着qilin的牌子")});
    toggle();
    CHECK(pinyinOn());
    CHECK(run.rows(List::题目) == std::vector<std::string>{gbk(u"Q(麒麟是神兽吗"),
                                                           gbk(u"Q(骑 lin 的人"),
                                                           gbk(u"Q(写着qilin的牌子")});

    // Below the minimum, or an empty box: the lists stay as they are.
    run.type(u"q");
    const std::vector<std::string> before = run.rows(List::题目);
    toggle();
    CHECK(run.rows(List::题目) == before);
    run.type(u"");
    ui::showFaq(*run.ctx);
    toggle();
    CHECK(run.rows(List::题目).size() == ui::faqRows.size());
}

TEST_CASE("closing deletes the bank file") {
    Run run;
    REQUIRE(std::filesystem::exists(run.bankFile()));
    discardBank(*run.ctx);
    CHECK_FALSE(std::filesystem::exists(run.bankFile()));
}

TEST_CASE("相似题目: the questions most like a keyword that none holds") {
    const std::string bank = gbk(
        u"<pre>\nQ(传说中麒麟出现预示着什么？\n答：祥瑞\nQ(下列哪个副本需要组队才能进入？\n"
        u"答：风云洞\nQ(传说中凤凰出现预示着什么？\n答：太平\n</pre>\n");
    Run run(bank);
    REQUIRE(run.ctx->window.menuChecked(MenuItem::相似题目));  // on at start

    // 什 read as 啥: nothing holds it; 麒麟's question shares 9 of its 10 pairs,
    // 凤凰's 6, the third none.
    const std::u16string changed = u"传说中麒麟出现预示着啥";
    run.type(changed);
    CHECK(run.rows(List::题目) == std::vector<std::string>{gbk(u"Q(传说中麒麟出现预示着什么？"),
                                                         gbk(u"Q(传说中凤凰出现预示着什么？")});
    CHECK(run.rows(List::答案) == std::vector<std::string>{gbk(u"答：祥瑞"), gbk(u"答：太平")});
    CHECK(run.current(List::题目) == 0);
    CHECK(run.status() == gbk(u"相似题答案：答：祥瑞"));
    // The marks: the characters of the pairs found, in each row.
    using R = platform::ScreenRange;
    CHECK(run.marks() == std::vector<std::vector<R>>{{{2, 12}}, {{2, 5}, {7, 12}}});
    // A row chosen while similar questions are listed says so too.
    ui::moveSelection(*run.ctx, platform::MoveKey::Down);
    CHECK(run.status() == gbk(u"相似题答案：答：太平"));

    // Off: nothing is listed, as before; on again: listed again.
    run.window().menuChosen(MenuItem::相似题目);
    CHECK(run.rows(List::题目).empty());
    CHECK(run.status() == gbk(u"没有找到相关答案"));
    run.window().menuChosen(MenuItem::相似题目);
    CHECK(run.rows(List::题目).size() == 2);

    // A keyword that some question holds lists those, never similar ones.
    CHECK(run.find(u"凤凰出现") == std::vector<std::string>{gbk(u"Q(传说中凤凰出现预示着什么？")});
    CHECK(run.status() == gbk(u"答案：答：太平"));
    // Fewer than 4 significant characters (punctuation skipped): nothing.
    CHECK(run.find(u"凤，麟？出").empty());
    CHECK(run.status() == gbk(u"没有找到相关答案"));
    // Nothing similar enough: nothing.
    CHECK(run.find(u"今天天气怎么样").empty());
    CHECK(run.status() == gbk(u"没有找到相关答案"));

    // The author's rows after similar ones are no answer of a similar question.
    run.find(changed);
    run.window().menuChosen(MenuItem::作者);
    CHECK_FALSE(run.ctx->state.listingSimilar);
}
