// The reading layer's rules that hold on every system: the keyword a reading
// gives, the preparation of plain drawn pictures, a reader without a model.

#include <doctest/doctest.h>

#include <string>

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

TEST_CASE("a picture is prepared as dark ink on white, its line scaled to the engine's height") {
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
        const read::GreyPicture prepared =
            read::preparePicture(bars(200, c.barHeight + 16, 8, c.barHeight, c.ink, c.background));
        REQUIRE(prepared.width > 0);
        REQUIRE(prepared.pixels.size() == static_cast<std::size_t>(prepared.width) *
                                              static_cast<std::size_t>(prepared.height));
        // White around, black ink, nothing between.
        CHECK(prepared.pixels.front() == 255);
        CHECK(prepared.pixels.back() == 255);
        for (const std::uint8_t v : prepared.pixels) REQUIRE((v == 0 || v == 255));
        const int height = read::inkLineHeight(prepared);
        CHECK(height >= 30);
        CHECK(height <= 40);
    }
}

TEST_CASE("an empty picture prepares to an empty one, and a blank one to white") {
    CHECK(read::preparePicture({}).pixels.empty());
    CHECK(read::preparePicture({4, 4, {}}).pixels.empty());  // fewer pixels than its size
    const read::GreyPicture blank =
        read::preparePicture({40, 20, std::vector<std::uint32_t>(800, 0xFF808080)});
    REQUIRE(!blank.pixels.empty());
    CHECK(read::inkLineHeight(blank) == 0);
}

TEST_CASE("a reader without its model is unavailable and reads nothing") {
    const test::TempDir empty;
    read::TextReader reader(empty.path());
    const read::Picture white{8, 8, std::vector<std::uint32_t>(64, 0xFFFFFFFF)};
    CHECK(!reader.read(white));  // waits for the engine's making to fail
    CHECK(reader.state() == read::TextReader::State::Unavailable);
}
