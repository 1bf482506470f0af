// Text helpers, the GBK codec and the program's GBK constants.

#include <vector>

#include "bank/bank_texts.h"
#include "context/context_texts.h"
#include "platform/gbk.h"
#include "platform/text.h"
#include "support.h"
#include "ui/ui_texts.h"

using namespace vex;
using namespace vex::platform;
using vex::test::gbk;

// Like most tests here, this one walks a table and captures the row's name, so a failure says
// which row broke. The bytes must compare as unsigned: 0x80 ranks above "z" (0x7A), though as a
// signed char it would be -128 and rank below.
TEST_CASE("compareText compares bytes unsigned") {
    struct Case {
        const char* name;
        std::string a, b;
        int expected;
    };
    // The strings with a NUL inside are built with an explicit length. From a plain literal both
    // would stop at the NUL, become "a" and compare equal, not -1.
    const Case cases[] = {
        {"equal", "Q(", "Q(", 0},
        {"empty equals empty", "", "", 0},
        {"0x80 above ASCII", "\x80", "z", 1},
        {"ASCII below 0xB4", "Q", "\xB4\xF0", -1},
        {"0xFF above 0xFE", "\xFF", "\xFE", 1},
        {"prefix is smaller", "Q", "Q(", -1},
        {"empty below anything", "", "\x01", -1},
        {"NUL inside compared", std::string("a\0b", 3), std::string("a\0c", 3), -1},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(compareText(c.a, c.b) == c.expected);
        // Swapping the arguments must flip the sign. With the check above this pins the result to
        // exactly -1, 0 or 1, not just to its sign.
        CHECK(compareText(c.b, c.a) == -c.expected);
    }
}

// The count is in bytes, not characters, so n = 1 cuts B4 F0 to a lone B4. An n past the end gives
// the whole text, and zero or a negative n gives an empty one.
TEST_CASE("leftBytes takes the first bytes") {
    struct Case {
        const char* name;
        std::string text;
        int n;
        std::string expected;
    };
    const Case cases[] = {
        {"one byte, n 2", "Q", 2, "Q"},
        {"empty", "", 2, ""},
        {"marker and more", "Q(abc", 2, "Q("},
        {"half a character", "\xB4\xF0", 1, "\xB4"},
        {"n 0", "abc", 0, ""},
        {"n negative", "abc", -3, ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(leftBytes(c.text, c.n) == c.expected);
    }
}

TEST_CASE("findText finds only at character boundaries") {
    struct Case {
        const char* name;
        std::string text, sought;
        int expected;
    };
    // 答案 is B4 F0 B0 B8; 鸢 is F0 B0, straddling the two characters.
    const Case cases[] = {
        {"ascii", "Q(boss", "boss", 2},
        {"case counts", "Q(Boss", "boss", -1},
        {"empty sought at 0", "Q(", "", 0},
        {"empty sought, empty text", "", "", 0},
        {"@ inside 81 40", "\x81\x40", "@", -1},
        {"@ after 81 40", "\x81\x40@", "@", 2},
        {"鸢 inside 答案", gbk(u"答案"), gbk(u"鸢"), -1},
        {"鸢 after a false hit", gbk(u"答案鸢"), gbk(u"鸢"), 4},
        {"second char", gbk(u"答案"), gbk(u"案"), 2},
        {"after ascii", gbk(u"Q(答案"), gbk(u"案"), 4},
        {"misaligned run", "\xB0\xB0\xB0\xB0\xB0", "\xB0\xB0", 0},
        {"odd start in run", "a\xB0\xB0\xB0", "\xB0\xB0", 1},
        {"lead at end", "ab\x81", "\x81", 2},
        {"lead then invalid trail", "\x81\x0a", "\x0a", 1},
        {"longer than text", "ab", "abc", -1},
        {"unmappable never found", "a\xFF", "\xFF", -1},
        {"NUL inside", std::string("Q(a\0b", 5), std::string("\0b", 2), 3},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const auto found = findText(c.text, c.sought);
        // Any negative result is folded into -1, so the table fixes found offsets exactly but not
        // which negative value means "not found".
        CHECK((found >= 0 ? static_cast<int>(found) : -1) == c.expected);
    }
}

// The positions the rows mark: each one findText would find, and no other.
TEST_CASE("findAllText finds every occurrence at character boundaries") {
    struct Case {
        const char* name;
        std::string text, sought;
        std::vector<std::size_t> expected;
    };
    // Matches may overlap but must start on a character: "aa" in "Q(aaa" gives 2 and 3, while five
    // B0 bytes pair up as 0-1 and 2-3 with one left over, so offsets 1 and 3 don't count. In the
    // first row, "Q(" and five two-byte characters put the first match at 2 + 10 = 12. An empty
    // sought text yields no positions here, whereas findText reports 0.
    const Case cases[] = {
        {"twice", gbk(u"Q(双重出现的麒麟是麒麟"), gbk(u"麒麟"), {12, 18}},
        {"鸢 across 答 and 案", gbk(u"答案"), gbk(u"鸢"), {}},
        {"鸢 across, then whole", gbk(u"答案鸢答案"), gbk(u"鸢"), {4}},
        {"@ inside 81 40, then alone", "\x81\x40@\x81\x40", "@", {2}},
        {"overlapping ascii", "Q(aaa", "aa", {2, 3}},
        {"misaligned run", "\xB0\xB0\xB0\xB0\xB0", "\xB0\xB0", {0, 2}},
        {"case counts", "Boss boss", "boss", {5}},
        {"lead at the end", "a\x81", "\x81", {1}},
        {"empty sought marks nothing", "Q(", "", {}},
        {"unmappable never", "a\xFF", "\xFF", {}},
        {"longer than text", "ab", "abc", {}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(findAllText(c.text, c.sought) == c.expected);
    }
}

TEST_CASE("numbers, joins and byte lengths") {
    CHECK(numberToText(0) == "0");
    CHECK(numberToText(953) == "953");
    CHECK(numberToText(-2147483648LL) == "-2147483648");
    CHECK(numberToText(2147483647LL) == "2147483647");
    CHECK(concatTexts(std::string("a"), std::string(), std::string_view("bc")) == "abc");
    CHECK(byteLength(textToBytes(gbk(u"答案"))) == 4);
}

// A lead byte without a valid trail becomes one U+FFFD and uses up only itself, so the blank after
// 81 survives. An unassigned but well-formed pair such as A2 A0 becomes a single U+FFFD for both
// bytes.
TEST_CASE("GBK decodes as code page 936") {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string expected;
    };
    // "\x81" and "a" are separate literals because a hex escape takes every hex digit that
    // follows, and "\x81a" would be read as one escape.
    const Case cases[] = {
        {"ascii", "Q(abc", u"Q(abc"},
        {"chinese", "\xB4\xF0\xB0\xB8\xA3\xBA", u"答案："},
        {"euro at 0x80", "\x80", u"€"},
        {"81 40", "\x81\x40", u"丂"},
        {"lead at end", "a\x81", u"a\uFFFD"},
        {"lead before a blank", "\x81 a", u"\uFFFD a"},
        {"lead takes an ascii trail",
         "\x81"
         "a",
         u"乤"},
        {"0xFF",
         "\xFF"
         "b",
         u"\uFFFDb"},
        {"unassigned pair", "\xA2\xA0", u"\uFFFD"},
        {"NUL kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(gbkToUtf16(c.bytes) == c.expected);
    }
}

TEST_CASE("GBK encodes only what it holds") {
    struct Case {
        const char* name;
        std::u16string text;
        std::string expected;
    };
    const Case cases[] = {
        {"chinese", u"答案：", "\xB4\xF0\xB0\xB8\xA3\xBA"},
        {"euro", u"€", "\x80"},
        {"emoji", u"a😀b",
         "a\xFF"
         "b"},
        {"extension B", u"𠀀", "\xFF"},
        {"lone surrogate", std::u16string(1, char16_t(0xD800)), "\xFF"},
        {"hangul", u"한", "\xFF"},
        {"question mark stays itself", u"?", "?"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(utf16ToGbk(c.text) == c.expected);
    }
}

// Walks 126 leads by 190 trails, 23940 pairs, each of which must decode to exactly one unit,
// assigned or not.
TEST_CASE("every mapped GBK pair round-trips") {
    int mapped = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            // 0x7F is not a trail byte in GBK, so such bytes form no pair and would fail the
            // one-unit requirement below.
            if (trail == 0x7F) continue;
            // The braces matter: they list two characters, while parentheses would pick the
            // constructor taking a count and a fill character.
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string u = gbkToUtf16(pair);
            REQUIRE(u.size() == 1);
            if (u[0] == 0xFFFD) continue;
            ++mapped;
            if (utf16ToGbk(u) != pair)  // a few code points have two GBK spellings
                CHECK(gbkToUtf16(utf16ToGbk(u)) == u);
        }
    }
    // Unassigned pairs are skipped above, so without this floor a table that had lost most of its
    // entries would still pass.
    CHECK_MESSAGE(mapped > 21000, "the GBK table lost characters");
}

// The shown texts are generated as escaped GBK bytes; check them against their
// readable form and their documented byte lengths.
TEST_CASE("the shown texts are GBK") {
    struct Case {
        std::string_view constant;
        std::u16string text;
        std::size_t length;
    };
    using namespace vex::bank::texts;
    // Lengths are in GBK bytes, two per Chinese character or full-width mark and one per ASCII
    // character. The keyword prompt, for example, is 16 + 2 for the line break + 6 + 2 = 26.
    const Case cases[] = {
        {kDownloading, u"正在下载题库......请耐心等待！如果有防火墙，请关闭！", 52},
        {kOpening, u"正在打开题库", 12},
        {kLoadedPrefix, u"题库下载并载入成功！题库量：", 28},
        {kElapsedLabel, u"     耗时（下载题库，载入题库）", 31},
        {kMilliseconds, u"毫秒", 4},
        {vex::context::texts::kAnswerPrefix, u"答案：", 6},
        {kNotFound, u"没有找到相关答案", 16},
        {vex::ui::texts::kKeywordLengthPrompt, u"请输入关键字长度\r\n一个字=2", 26},
        {vex::ui::texts::kCopiedPrefix, u"已复制：", 8},
        {kReasonNoFile, u"找不到题库文件", 14},
    };
    for (const Case& c : cases) {
        // These rows have no name; the lengths all differ, so the length identifies the failing
        // one.
        CAPTURE(c.length);
        CHECK(c.constant.size() == c.length);
        CHECK(gbkToUtf16(c.constant) == c.text);
    }
}
