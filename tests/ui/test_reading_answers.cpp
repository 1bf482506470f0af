// What a question read off the screen shows, through the handlers on the real
// window: the keyword its lines give, the rows, and the answer in the status
// bar, stated as fact only when nothing equally good answers otherwise.

#include <doctest/doctest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/services.h"
#include "support/common.h"
#include "support/run.h"
#include "ui/ui.h"

using namespace vex;
using platform::List;
using platform::MenuItem;
using vex::test::gbk;

namespace {

struct Run : test::Run {
    Run() : test::Run(options()) {}
    static test::RunOptions options() {
        test::RunOptions o;
        o.bank = test::fixture("read_rules.gbk");
        return o;
    }

    // The lines as the engine reads them (UTF-8), every character at the given
    // probability, taken as 识题 takes them.
    void read(std::initializer_list<const char*> texts, float probability = 0.98F) {
        std::vector<read::LineReading> lines;
        for (const char* text : texts) {
            read::LineReading line{text, {}};
            for (const char* c = text; *c; ++c)
                if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80)
                    line.confidence.push_back(probability);
            lines.push_back(std::move(line));
        }
        ui::searchReading(*ctx, lines);
    }
    std::string edit() const { return ctx->window.editContent(); }
    std::string firstRow() { return rows(List::题目).empty() ? "" : rows(List::题目).front(); }
};

}  // namespace

TEST_CASE("a question read with its number and choices: the number goes, the choice is named") {
    Run run;
    run.read({"第3题：游戏中麒麟坐骑在哪个地图获得？", "A.蓬莱岛 B.昆仑山 C.东海 D.西域"});
    CHECK(run.edit() == gbk(u"游戏中麒麟坐骑在哪个地图获得？"));
    CHECK(run.rows(List::题目) ==
          std::vector<std::string>{gbk(u"Q(游戏中麒麟坐骑在哪个地图获得？")});
    CHECK(run.status() == gbk(u"答案：答：昆仑山（选B）"));

    // Choices drawn under a question are no part of it: the question read
    // exactly is found, not its twin that a choice's text tips the search to.
    run.read({"一氧化碳的化学式是什么？", "A.CO", "B.CO2", "C.H2O", "D.O2"});
    CHECK(run.firstRow() == gbk(u"Q(一氧化碳的化学式是什么？"));
    CHECK(run.status() == gbk(u"答案：答：CO（选A）"));
    // The same question read again answers again, after the status bar said
    // something else.
    ui::copyAnswer(*run.ctx);
    run.read({"一氧化碳的化学式是什么？", "A.CO", "B.CO2", "C.H2O", "D.O2"});
    CHECK(run.status() == gbk(u"答案：答：CO（选A）"));

    // Typed, the keyword is no reading: its rows show no choice.
    run.type(u"麒麟");
    CHECK(run.status() == gbk(u"答案：答：昆仑山"));
}

TEST_CASE("twins a misreading scores alike: the player is told to check, unless a choice decides") {
    Run run;
    // 麒麟 read as 麒凰: the 麒麟 and the 凤凰 question score the same.
    run.read({"游戏中麒凰坐骑在哪个地图获得？"});
    const std::vector<std::string> twins{gbk(u"Q(游戏中麒麟坐骑在哪个地图获得？"),
                                         gbk(u"Q(游戏中凤凰坐骑在哪个地图获得？")};
    std::vector<std::string> rows = run.rows(List::题目);
    REQUIRE(rows.size() >= 2);
    CHECK(std::vector<std::string>(rows.begin(), rows.begin() + 2) == twins);
    CHECK(run.status() == gbk(u"相似题答案（另有相近题目，请核对）：答：昆仑山"));
    // The mark stays on the other tied row.
    ui::moveSelection(*run.ctx, platform::MoveKey::Down);
    CHECK(run.status() == gbk(u"相似题答案（另有相近题目，请核对）：答：蓬莱岛"));

    // One twin's answer stands among the choices: it goes first, named.
    run.read({"游戏中麒凰坐骑在哪个地图获得？", "A.蓬莱岛 B.东海"});
    CHECK(run.firstRow() == twins[1]);
    CHECK(run.status() == gbk(u"相似题答案：答：蓬莱岛（选A）"));

    // A reading that both twins hold, none of them being it, decides nothing.
    run.read({"化碳的化学式"});
    CHECK(run.rows(List::题目).size() == 2);
    CHECK(run.status() == gbk(u"相似题答案（另有相近题目，请核对）：答：CO"));
    run.read({"化碳的化学式", "A.CO2 B.H2O"});
    CHECK(run.firstRow() == gbk(u"Q(二氧化碳的化学式是什么？"));
    CHECK(run.status() == gbk(u"答案：答：CO2（选A）"));

    // Typed, the same tie says so too.
    run.type(u"游戏中麒凰坐骑");
    CHECK(run.status() == gbk(u"相似题答案（另有相近题目，请核对）：答：昆仑山"));
}

TEST_CASE("a doubtful reading is never answered as fact, nor searched as pinyin") {
    Run run;
    // 长江 read as 黄河, doubtfully: the twin is found, but not stated as fact.
    run.read({"黄河发源于哪个山脉？"}, 0.4F);
    CHECK(run.firstRow() == gbk(u"Q(黄河发源于哪个山脉？"));
    CHECK(run.status() == gbk(u"相似题答案：答：巴颜喀拉山"));
    run.read({"黄河发源于哪个山脉？"});
    CHECK(run.status() == gbk(u"答案：答：巴颜喀拉山"));

    // Typed with 拼音搜索 on, "ee SS" is pinyin; read off a texture it is none.
    REQUIRE(run.ctx->window.menuChecked(MenuItem::拼音搜索));
    run.type(u"ee SS");
    CHECK(run.firstRow() == gbk(u"Q(饿鹅书生是谁"));
    run.read({"ee SS"});
    CHECK(run.edit() == gbk(u"ee SS"));
    CHECK(run.rows(List::题目).empty());
    CHECK(run.status() == gbk(u"没有找到相关答案"));
}

TEST_CASE("a reading too short to name a question clears what the question before showed") {
    struct Case {
        const char* what;
        std::initializer_list<const char*> lines;
    };
    const Case cases[] = {
        {"a digit", {"0"}},
        {"a number and a character", {"第12题：多"}},
        {"only choices", {"A.长江 B.黄河 C.珠江 D.淮河"}},
        {"marks", {"？？…"}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        Run run;
        run.read({"中国最长的河流是？", "A.长江 B.黄河"});
        REQUIRE(run.status() == gbk(u"答案：答：长江（选A）"));
        run.read(c.lines);
        CHECK(run.edit().empty());
        CHECK(run.rows(List::题目).empty());
        CHECK(run.rows(List::答案).empty());
        CHECK(run.status() == gbk(u"没有识别出文字，请检查识题区域"));
        // The next search shows no choice of the question before.
        run.type(u"中国最长的河流");
        CHECK(run.status() == gbk(u"答案：答：长江"));
    }
}
