// The reading layer's rules that hold on every system: the keyword and the
// choices a reading gives, the lines of plain drawn pictures, a reader without
// a model.

#include <doctest/doctest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "read/keyword.h"
#include "read/picture.h"
#include "read/text_reader.h"
#include "support/common.h"

using namespace vex;
using vex::test::gbk;

TEST_CASE("the keyword of a reading: lines joined, the engine's spaces in Chinese dropped") {
    struct Case {
        const char* reading;  // UTF-8, as the engine gives it
        std::u16string keyword;
    };
    const Case cases[] = {
        {"游戏中麒麟坐骑在哪个地图获得?", u"游戏中麒麟坐骑在哪个地图获得？"},
        {"游 戏 中 麒麟", u"游戏中麒麟"},
        {"第3题; 黄河发源于 哪个省份 ?", u"第3题；黄河发源于哪个省份？"},
        {"第 3 题 ： 黄河", u"第 3 题：黄河"},
        {"  四大神兽中\n镇守北方的是？\n", u"四大神兽中镇守北方的是？"},
        {"麒麟 NPC  的名字", u"麒麟 NPC 的名字"},
        {"level  30\t\tboss? yes!", u"level 30 boss? yes!"},
        {"是 , 不是 !", u"是，不是！"},
        {"(30级) 可以", u"(30级) 可以"},  // brackets stay ASCII, and so keep a space
        {"“麒麟” 是 什么 …", u"“麒麟”是什么…"},
        {"李白　被后人", u"李白被后人"},  // a full-width space
        {"𠀀 𠀁", u"𠀀𠀁"},               // characters beyond the BMP (four GBK bytes)
        {" \n \t", u""},
        {"", u""},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.reading));
        CHECK(read::keywordFromReading(c.reading) == gbk(c.keyword));
    }
}

namespace {

// Lines as the engine reads them, each character read surely.
std::vector<read::LineReading> linesOf(std::initializer_list<const char*> texts) {
    std::vector<read::LineReading> lines;
    for (const char* text : texts) {
        read::LineReading line{text, {}};
        for (std::size_t i = 0; text[i]; ++i)
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
                line.confidence.push_back(0.99F);
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

TEST_CASE("a reading's question: its number and its choices set aside, its lines joined") {
    using Choices = std::vector<std::pair<std::u16string, std::u16string>>;  // label, text
    struct Case {
        std::initializer_list<const char*> lines;
        std::u16string keyword;
        Choices choices;
    };
    const Case cases[] = {
        {{"黄河发源于哪个省份?"}, u"黄河发源于哪个省份？", {}},
        // The number, however it is read.
        {{"第3题：黄河发源于哪个省份？"}, u"黄河发源于哪个省份？", {}},
        {{"第 12 题. 等级达到多少级可以转职？"}, u"等级达到多少级可以转职？", {}},
        {{"第3题; 黄河发源于 哪个省份 ?"}, u"黄河发源于哪个省份？", {}},
        {{"第三题：四大神兽中镇守北方的是？"}, u"四大神兽中镇守北方的是？", {}},
        {{"2题：四大神兽中镇守北方的是？"}, u"四大神兽中镇守北方的是？", {}},
        {{"3题四大神兽"}, u"3题四大神兽", {}},  // without 第 nor a mark, no number
        {{"第3题"}, u"", {}},
        // Only before the question: "第一" inside it stays.
        {{"世界第一高峰是？"}, u"世界第一高峰是？", {}},
        // A question on two lines.
        {{"四大神兽中", "镇守北方的是？"}, u"四大神兽中镇守北方的是？", {}},
        // Four choices on one line, under it.
        {{"中国最长的河流是？", "A.长江 B.黄河 C.珠江 D.淮河"},
         u"中国最长的河流是？",
         {{u"A", u"长江"}, {u"B", u"黄河"}, {u"C", u"珠江"}, {u"D", u"淮河"}}},
        // One a line, labelled each way the game and the engine write them.
        {{"第5题：昆仑山位于？", "A、新疆", "B：西藏", "(C) 青海", "（D）四川"},
         u"昆仑山位于？",
         {{u"A", u"新疆"}, {u"B", u"西藏"}, {u"C", u"青海"}, {u"D", u"四川"}}},
        {{"一氧化碳的化学式是什么？", "Ａ．CO Ｂ．CO2", "C:H2O D)O2"},
         u"一氧化碳的化学式是什么？",
         {{u"A", u"CO"}, {u"B", u"CO2"}, {u"C", u"H2O"}, {u"D", u"O2"}}},
        {{"杜甫被后人称为什么？", "①诗仙 ②诗圣 ③诗鬼 ④诗佛"},
         u"杜甫被后人称为什么？",
         {{u"①", u"诗仙"}, {u"②", u"诗圣"}, {u"③", u"诗鬼"}, {u"④", u"诗佛"}}},
        // Choices after the question on its own line.
        {{"太阳从哪边升起？ A.东 B.西"}, u"太阳从哪边升起？", {{u"A", u"东"}, {u"B", u"西"}}},
        // A letter inside the question is no label, nor is an A that no B follows.
        {{"维生素A.缺乏会得什么病？"}, u"维生素A.缺乏会得什么病？", {}},
        {{"游戏中 A.级装备 在哪里买？"}, u"游戏中 A.级装备在哪里买？", {}},
        {{"DNA的全称是？", "A. 脱氧核糖核酸 B. 核糖核酸"},
         u"DNA的全称是？",
         {{u"A", u"脱氧核糖核酸"}, {u"B", u"核糖核酸"}}},
        // Once the question is asked, the lines after it are its choices,
        // however their labels were read: marks dropped, a label lost.
        {{"戊戌变法又被称为什么？", "A洋务运动B百日维新", "、太平天国D、辛亥革命"},
         u"戊戌变法又被称为什么？",
         {{u"A", u"洋务运动"}, {u"B", u"百日维新"}, {u"C", u"太平天国"}, {u"D", u"辛亥革命"}}},
        {{"宋朝的开国皇帝是谁？", "W字世民", "(B)李渊"},
         u"宋朝的开国皇帝是谁？",
         {{u"A", u"W字世民"}, {u"B", u"李渊"}}},
        {{"下列哪个是水果", "A苹果 B白菜"}, u"下列哪个是水果", {{u"A", u"苹果"}, {u"B", u"白菜"}}},
        {{"下列成语中形容时间过得很快的是？（1", ".白驹过隙 D.对牛弹琴"},
         u"下列成语中形容时间过得很快的是？（1",
         {{u"C", u"白驹过隙"}, {u"D", u"对牛弹琴"}}},
        {{}, u"", {}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* line : c.lines) shown += std::string(line) + " / ";
        CAPTURE(shown);
        const read::ReadQuestion q = read::questionOfReading(linesOf(c.lines));
        CHECK(q.keyword == gbk(c.keyword));
        Choices choices;
        for (const platform::AnswerChoice& choice : q.choices)
            choices.emplace_back(platform::gbkToUtf16(choice.label),
                                 platform::gbkToUtf16(choice.text));
        CHECK(choices == c.choices);
        CHECK(q.surely);
    }
}

TEST_CASE("a reading's significant characters, and whether each was read surely") {
    struct Case {
        std::initializer_list<const char*> lines;
        std::size_t significant;
    };
    const Case cases[] = {
        {{"第3题：0"}, 1},  // the number is no part of the question
        {{"第12题：多"}, 1},
        {{"ee SS"}, 4},
        {{"？？ …"}, 0},
        {{"黄河在哪", "A.青海 B.四川"}, 4},  // the choices are no part of it either
        {{"CO2是什么"}, 6},
    };
    for (const Case& c : cases) {
        CAPTURE(*c.lines.begin());
        CHECK(read::questionOfReading(linesOf(c.lines)).significant == c.significant);
    }
    // One character of the question read doubtfully makes the reading doubtful;
    // one of a choice, or a mark, does not.
    std::vector<read::LineReading> lines = linesOf({"黄河发源于哪里？", "A.青海 B.四川"});
    lines[1].confidence[3] = 0.2F;  // 青
    lines[0].confidence[7] = 0.1F;  // ？
    CHECK(read::questionOfReading(lines).surely);
    lines[0].confidence[1] = 0.3F;  // 河
    CHECK_FALSE(read::questionOfReading(lines).surely);
}

namespace {

// A white picture with dark bars of the given height, one line of "text".
read::Picture bars(int width, int height, int barTop, int barHeight, std::uint32_t ink,
                   std::uint32_t background) {
    read::Picture p{width, height, {}};
    p.pixels.assign(static_cast<std::size_t>(width * height), background);
    for (int y = barTop; y < barTop + barHeight; ++y)
        for (int x = 8; x + 8 < width; x += 6)
            for (int k = 0; k < 2; ++k) p.pixels[static_cast<std::size_t>(y * width + x + k)] = ink;
    return p;
}

}  // namespace

TEST_CASE("the lines of a picture are found dark on light and light on dark") {
    struct Case {
        const char* what;
        int barHeight;
        std::uint32_t ink, background;
    };
    const Case cases[] = {
        {"14 px, dark on light", 14, 0xFF000000, 0xFFFFFFFF},
        {"24 px, dark on light", 24, 0xFF202020, 0xFFE8E0D0},
        {"14 px, light on dark", 14, 0xFFFFFFFF, 0xFF203040},
        {"24 px, light on dark", 24, 0xFFF0E060, 0xFF000000},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        const int height = c.barHeight + 16;
        const std::vector<read::Box> lines =
            read::textLines(bars(200, height, 8, c.barHeight, c.ink, c.background));
        REQUIRE(lines.size() == 1);
        // The bars and a margin of a quarter of their height, within the picture.
        CHECK(lines[0].y == std::max(0, 8 - c.barHeight / 4));
        CHECK(lines[0].y + lines[0].height == std::min(height, 8 + c.barHeight + c.barHeight / 4));
        CHECK(lines[0].x == 8 - c.barHeight / 4);
        const read::Picture line =
            read::cropped(bars(200, height, 8, c.barHeight, c.ink, c.background), lines[0]);
        CHECK(line.width == lines[0].width);
        CHECK(line.height == lines[0].height);
        CHECK(line.pixels.size() == static_cast<std::size_t>(line.width * line.height));
    }
}

TEST_CASE("an empty picture, or a flat one, holds no line") {
    CHECK(read::textLines({}).empty());
    CHECK(read::textLines({4, 4, {}}).empty());  // fewer pixels than its size
    CHECK(read::textLines({40, 20, std::vector<std::uint32_t>(800, 0xFF808080)}).empty());
    CHECK(read::cropped({}, {0, 0, 4, 4}).pixels.empty());
    // A box beyond the picture is clipped to it.
    const read::Picture p{4, 4, std::vector<std::uint32_t>(16, 0xFF000000)};
    const read::Picture c = read::cropped(p, {2, -1, 8, 2});
    CHECK(c.width == 2);
    CHECK(c.height == 1);
}

TEST_CASE("a reader without its model is unavailable and reads nothing") {
    const test::TempDir empty;
    read::TextReader reader(empty.path());
    const read::Picture white{8, 8, std::vector<std::uint32_t>(64, 0xFFFFFFFF)};
    CHECK(!reader.read(white));  // waits for the engine's making to fail
    CHECK(reader.state() == read::TextReader::State::Unavailable);
}
