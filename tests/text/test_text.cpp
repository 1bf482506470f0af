// Text helpers, the codec of the program's text form and its GBK constants.

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bank/bank_texts.h"
#include "bank/encoding_texts.h"
#include "context/context_texts.h"
#include "support/common.h"
#include "text/gbk.h"
#include "text/gbk_bulk.h"
#include "text/text.h"
#include "text/utf8_conversion.h"
#include "ui/ui_texts.h"

using namespace vex;
using namespace vex::platform;
using vex::test::gbk;

namespace {

// A UTF-8 page converted on a thread of its own, read as an index reads it: the
// parts shown while it goes on are each longer than the last, end after a line
// break until the whole is shown, and stay readable (as they were) until the
// end, however often the conversion had to move to more memory.
std::string convertedAlongside(std::string_view page, std::size_t from, std::size_t chunkBytes) {
    Utf8Conversion conversion(page, from, chunkBytes);
    std::vector<std::string_view> shown;
    std::vector<std::string> copies;
    for (std::string_view text = conversion.linesPast(0); text.size() > copies.size();) {
        shown.push_back(text);
        copies.emplace_back(text);
        text = conversion.linesPast(text.size());
        if (text.size() <= shown.back().size()) break;
    }
    const std::string whole(conversion.linesPast(SIZE_MAX));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        CAPTURE(i);
        CHECK(shown[i] == copies[i]);
        CHECK(whole.starts_with(copies[i]));
        if (i + 1 < shown.size()) CHECK(copies[i].back() == '\n');
    }
    CHECK((shown.empty() ? std::string() : copies.back()) == whole);
    const SharedBytes bytes = conversion.finish();
    CHECK(bytes->view() == whole);
    return whole;
}

}  // namespace

TEST_CASE("compareText compares bytes unsigned") {
    struct Case {
        const char* name;
        std::string a, b;
        int expected;
    };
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
        CHECK(compareText(c.b, c.a) == -c.expected);
    }
}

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
        // 𠮷 is 95 34 B2 35, 䶵 82 35 87 38: digits and a lead byte inside.
        {"𠮷 after ascii", gbk(u"Q(𠮷"), gbk(u"𠮷"), 2},
        {"digit inside 𠮷", gbk(u"𠮷"), "4", -1},
        {"last digit inside 𠮷", gbk(u"𠮷"), "5", -1},
        {"digit after 𠮷", gbk(u"𠮷5"), "5", 4},
        {"lead and digit inside 𠮷", gbk(u"𠮷"), "\xB2\x35", -1},
        {"four bytes across 𠮷 and 䶵", gbk(u"𠮷䶵"), "\xB2\x35\x82\x35", -1},
        {"four bytes across, then whole", gbk(u"𠮷䶵") + "\xB2\x35\x82\x35", "\xB2\x35\x82\x35", 8},
        {"pair after 𠮷", gbk(u"𠮷答案"), gbk(u"答"), 4},
        {"鸢 across 答案 after 𠮷", gbk(u"𠮷答案"), gbk(u"鸢"), -1},
        {"lead, digit, no lead: the digit stands alone",
         "\x81"
         "0a",
         "0", 1},
        {"lead, digit, lead, no digit", "\x81\x30\x81\x41", "0", 1},
        {"four bytes cut at the end", "\x81\x30\x81", "0", 1},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const auto found = findText(c.text, c.sought);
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
        {"𠮷 twice", gbk(u"Q(𠮷4𠮷"), gbk(u"𠮷"), {2, 7}},
        {"digits inside 𠮷 never", gbk(u"Q(𠮷4𠮷"), "4", {6}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(findAllText(c.text, c.sought) == c.expected);
    }
}

TEST_CASE("character widths: one, two or four bytes") {
    struct Case {
        const char* name;
        std::string text;
        std::size_t at, width;
    };
    const Case cases[] = {
        {"ascii", "Q(", 0, 1},
        {"euro byte", "\x80\x40", 0, 1},
        {"pair", "\xB4\xF0", 0, 2},
        {"pair with an ascii trail", "\x81\x40", 0, 2},
        {"four bytes", "\x95\x34\xB2\x35", 0, 4},
        {"four bytes, last possible", "\xFE\x39\xFE\x39", 0, 4},
        {"four bytes after a pair", "\xB4\xF0\x81\x30\x81\x30", 2, 4},
        {"lead at the end", "a\x81", 1, 1},
        {"lead and digit at the end", "\x81\x30", 0, 1},
        {"three of four bytes", "\x81\x30\x81", 0, 1},
        {"lead, digit, ascii", "\x81\x30\x41\x30", 0, 1},
        {"lead, digit, lead, no digit", "\x81\x30\x81\x40", 0, 1},
        {"lead, digit, 0xFF, digit", "\x81\x30\xFF\x30", 0, 1},
        {"0xFF", "\xFF\x30\x81\x30", 0, 1},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(gbkCharWidth(c.text, c.at) == c.width);
    }
}

// A long text is cut after the character that reaches the limit, a four-byte one too.
TEST_CASE("the shown part ends at a character boundary") {
    for (std::size_t before : {kMaxShownBytes - 4, kMaxShownBytes - 3, kMaxShownBytes - 1}) {
        CAPTURE(before);
        const std::string text = std::string(before, 'a') + gbk(u"𠮷") + "tail";
        CHECK(shownPart(text).size() == before + 4);
    }
    CHECK(shownPart(std::string(kMaxShownBytes, 'a') + gbk(u"𠮷")).size() == kMaxShownBytes);
}

TEST_CASE("numbers, joins and byte lengths") {
    CHECK(numberToText(0) == "0");
    CHECK(numberToText(953) == "953");
    CHECK(numberToText(-2147483648LL) == "-2147483648");
    CHECK(numberToText(2147483647LL) == "2147483647");
    CHECK(concatTexts(std::string("a"), std::string(), std::string_view("bc")) == "abc");
    CHECK(byteLength(textToBytes(gbk(u"答案"))) == 4);
}

namespace {

// Readable forms for the messages of the codec's checks: "U+20AC U+0041", "A2 E3".
std::string units(std::u16string_view text) {
    std::string out;
    char buf[8];
    for (const char16_t u : text) {
        std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(u));
        out += (out.empty() ? "" : " ") + std::string(buf);
    }
    return out;
}
std::string hexBytes(std::string_view bytes) {
    std::string out;
    char buf[4];
    for (const char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(b));
        out += (out.empty() ? "" : " ") + std::string(buf);
    }
    return out;
}

}  // namespace

TEST_CASE("GBK decodes as browsers do") {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string expected;
    };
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
        {"NUL kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));  // a const char* would show as an address
        CHECK(units(gbkToUtf16(c.bytes)) == units(c.expected));
    }
}

// Pairs that browsers show as characters and glibc's GBK leaves out: real ones,
// and the user-defined areas (AAA1-AFFE, F8A1-FEFE, A140-A7A0) in the private use
// area. Each decodes to its character and that character encodes back to the same
// pair, but for the two characters that have a usual other spelling.
TEST_CASE("GBK pairs browsers show, both ways") {
    struct Case {
        const char* name;
        std::string bytes;
        char16_t character;
        std::string encoded;  // what the character encodes to, when not bytes
    };
    const Case cases[] = {
        {"euro A2E3, written 0x80", "\xA2\xE3", u'€', "\x80"},
        {"ideographic space A3A0, written A1A1", "\xA3\xA0", u'\u3000', "\xA1\xA1"},
        {"vertical comma A6D9", "\xA6\xD9", u'\uFE10', ""},
        {"vertical ellipsis A6F3", "\xA6\xF3", u'\uFE19', ""},
        {"m acute A8BC", "\xA8\xBC", u'ḿ', ""},
        {"n grave A8BF", "\xA8\xBF", u'ǹ', ""},
        {"ideographic description A98A", "\xA9\x8A", u'\u2FF0', ""},
        {"radical FE50", "\xFE\x50", u'⺁', ""},
        {"FE51 stays private use", "\xFE\x51", u'\uE816', ""},
        {"CJK FE59", "\xFE\x59", u'\u9FB4', ""},
        {"CJK FEA0", "\xFE\xA0", u'\u9FBB', ""},
        {"user-defined AAA1, first", "\xAA\xA1", u'\uE000', ""},
        {"user-defined AFFE, last", "\xAF\xFE", u'\uE233', ""},
        {"user-defined F8A1, first", "\xF8\xA1", u'\uE234', ""},
        {"user-defined FEFE, last", "\xFE\xFE", u'\uE4C5', ""},
        {"user-defined A140, first", "\xA1\x40", u'\uE4C6', ""},
        {"user-defined A2A0, with 0xA0 trail", "\xA2\xA0", u'\uE585', ""},
        {"user-defined A7A0, last", "\xA7\xA0", u'\uE765', ""},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        CHECK(units(gbkToUtf16(c.bytes)) == units(std::u16string(1, c.character)));
        CHECK(hexBytes(utf16ToGbk(std::u16string(1, c.character))) ==
              hexBytes(c.encoded.empty() ? c.bytes : c.encoded));
    }
    // Code page 936 has U+E5E5 at A3A0, where browsers show U+3000: no pair gives it.
    CHECK(hexBytes(utf16ToGbk(u"\uE5E5")) == hexBytes(std::string(1, kUnmappable)));
}

// GB18030's four-byte sequences (lead, digit, lead, digit) for what GBK lacks: the
// BMP from the committed runs, the other planes counted on from 90308130.
TEST_CASE("four-byte characters, both ways") {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;
        std::string encoded;  // what the text encodes to, when not bytes
    };
    const Case cases[] = {
        {"U+0080, the first", "\x81\x30\x81\x30", u"\u0080", ""},
        {"yen sign", "\x81\x30\x84\x36", u"¥", ""},
        {"U+E7C7 where A8BC was", "\x81\x35\xF4\x37", u"\uE7C7", ""},
        {"extension A, first", "\x81\x39\xEE\x39", u"㐀", ""},
        {"past GBK's last ideograph", "\x82\x35\x8F\x33", u"龦", ""},
        {"hangul", "\x83\x36\x84\x33", u"한", ""},
        {"private use beyond the pairs", "\x84\x30\x81\x30", u"\uF8FF", ""},
        {"U+FE10, usually A6D9", "\x84\x31\x82\x36", u"\uFE10", "\xA6\xD9"},
        {"U+FFFD itself", "\x84\x31\xA4\x37", u"\uFFFD", ""},
        {"U+FFFF, the last of the BMP", "\x84\x31\xA4\x39", u"\uFFFF", ""},
        {"U+10000", "\x90\x30\x81\x30", u"𐀀", ""},
        {"extension B, first", "\x95\x32\x82\x36", u"𠀀", ""},
        {"𠮷", "\x95\x34\xB2\x35", u"𠮷", ""},
        {"emoji", "\x94\x39\xFC\x36", u"😀", ""},
        {"U+10FFFF, the last", "\xE3\x32\x9A\x35", u"\U0010FFFF", ""},
        {"between GBK and 𠮷", "Q(\xB4\xF0\x95\x34\xB2\x35\xB0\xB8", u"Q(答𠮷案", ""},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        CHECK(units(gbkToUtf16(c.bytes)) == units(c.text));
        CHECK(hexBytes(utf16ToGbk(c.text)) == hexBytes(c.encoded.empty() ? c.bytes : c.encoded));
    }
}

// Bytes that are no four-byte character: one that names no code point is one
// U+FFFD; a lead byte that digits do not complete is U+FFFD alone and decoding
// goes on with the next byte, as the boundary rule reads it.
TEST_CASE("four-byte sequences that are no character") {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string expected;
    };
    const Case cases[] = {
        {"past the BMP runs", "\x84\x31\xA5\x30", u"\uFFFD"},
        {"last before U+10000", "\x8F\x39\xFE\x39", u"\uFFFD"},
        {"past U+10FFFF", "\xE3\x32\x9A\x36", u"\uFFFD"},
        {"the last sequence",
         "\xFE\x39\xFE\x39"
         "a",
         u"\uFFFDa"},
        {"lead, digit, ascii", "\x81\x30\x41", u"\uFFFD0A"},
        {"lead, digit, lead, no digit", "\x81\x30\x81\x41", u"\uFFFD0\u4E04"},
        // Browsers make one U+FFFD of a sequence cut at the end; the boundary
        // rule sees a lone lead, a digit, a lone lead, and so does the decoder.
        {"cut at the end", "\x81\x30\x81", u"\uFFFD0\uFFFD"},
        {"digit after a pair", "\xB4\xF0\x30", u"答0"},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        CHECK(units(gbkToUtf16(c.bytes)) == units(c.expected));
    }
}

TEST_CASE("every character has bytes, but those no bytes decode to") {
    struct Case {
        const char* name;
        std::u16string text;
        std::string expected;
    };
    const Case cases[] = {
        {"chinese", u"答案：", "\xB4\xF0\xB0\xB8\xA3\xBA"},
        {"euro", u"€", "\x80"},
        {"emoji between ascii", u"a😀b",
         "a\x94\x39\xFC\x36"
         "b"},
        {"lone lead surrogate", std::u16string(1, char16_t(0xD800)), "\xFF"},
        {"lone trail surrogate", u"a" + std::u16string(1, char16_t(0xDC00)), "a\xFF"},
        {"lead surrogate before a character", std::u16string{char16_t(0xD83D), u'a'},
         "\xFF"
         "a"},
        {"U+E5E5, A3A0 in code page 936", u"\uE5E5", "\xFF"},
        {"question mark stays itself", u"?", "?"},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        CHECK(hexBytes(utf16ToGbk(c.text)) == hexBytes(c.expected));
    }
}

// Every lead and trail byte make one character, and what is shown can be typed
// or pasted back as the same bytes; only the two characters with a usual other
// spelling come back otherwise.
TEST_CASE("every GBK pair decodes to one character that encodes back to it") {
    std::string cameBackOtherwise;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            CAPTURE(hexBytes(pair));
            const std::u16string u = gbkToUtf16(pair);
            REQUIRE(u.size() == 1);
            REQUIRE(units(u) != "U+FFFD");
            const std::string back = utf16ToGbk(u);
            if (back != pair) {
                cameBackOtherwise += (cameBackOtherwise.empty() ? "" : ", ") + hexBytes(pair);
                CHECK(units(gbkToUtf16(back)) == units(u));
            }
        }
    }
    CHECK(cameBackOtherwise == "A2 E3, A3 A0");
}

// The same for the four-byte sequences of the BMP; the characters that also have
// a pair come back as the pair.
TEST_CASE("every four-byte BMP sequence decodes to one character that encodes back to it") {
    std::size_t cameBackAsPairs = 0;
    for (unsigned n = 0; n < 39420; ++n) {
        const std::string bytes{
            static_cast<char>(0x81 + n / 12600), static_cast<char>(0x30 + n / 1260 % 10),
            static_cast<char>(0x81 + n / 10 % 126), static_cast<char>(0x30 + n % 10)};
        CAPTURE(hexBytes(bytes));
        const std::u16string u = gbkToUtf16(bytes);
        REQUIRE(u.size() == 1);
        const std::string back = utf16ToGbk(u);
        if (back != bytes) {
            ++cameBackAsPairs;
            CHECK(back.size() == 2);
            CHECK(units(gbkToUtf16(back)) == units(u));
        }
    }
    CHECK(cameBackAsPairs == 18);  // U+FE10-FE19 and U+9FB4-9FBB
}

// Every BMP character but the surrogates encodes to bytes that decode to it,
// except those whose bytes decode to another character now: U+E5E5 (A3A0 is
// U+3000) and the private-use points of the 18 characters above.
TEST_CASE("every BMP character has bytes that decode back to it, but a few") {
    std::string noBytes;
    for (unsigned u = 0; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        const std::u16string text(1, static_cast<char16_t>(u));
        const std::string bytes = utf16ToGbk(text);
        if (bytes == std::string(1, kUnmappable))
            noBytes += (noBytes.empty() ? "" : " ") + units(text);
        else if (gbkToUtf16(bytes) != text)
            FAIL_CHECK(units(text) << " comes back as " << units(gbkToUtf16(bytes)));
    }
    CHECK(noBytes ==
          "U+E5E5 U+E78D U+E78E U+E78F U+E790 U+E791 U+E792 U+E793 U+E794 U+E795 U+E796 U+E81E "
          "U+E826 U+E82B U+E82C U+E832 U+E843 U+E854 U+E864");
}

// Pages in UTF-8 and UTF-16 come to the same bytes as text typed on the screen;
// what is no UTF-8 or UTF-16 reads as U+FFFD, as browsers read it. Where a
// character takes more bytes than it had (한 three then four, ¥ two then four,
// 0xFF one then four) before the page has shrunk enough, the conversion goes on
// in new memory.
TEST_CASE("UTF-8 and UTF-16 pages encode as the screen's text does") {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string text;
    };
    const auto u8 = [](const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); };
    const auto repeat = []<typename String>(const String& s, int n) {
        String out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const Case cases[] = {
        {"ascii", "Q(abc\r\n", u"Q(abc\r\n"},
        {"chinese, GBK's and beyond", u8(u8"Q(答案𠮷한¥€\u0080"), u"Q(答案𠮷한¥€\u0080"},
        {"grows from the first character", u8(u8"한한한한"), u"한한한한"},
        {"shrinks, then grows past that", u8(u8"答案한한한한¥¥"), u"答案한한한한¥¥"},
        {"shrinks enough for what grows", u8(u8"答案答案한한"), u"答案答案한한"},
        {"grows at the second of two", u8(u8"答한한한"), u"答한한한"},
        {"NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"two bytes of three, then ascii", "\xE4\xB8\x41", u"\uFFFDA"},
        {"overlong NUL", "\xC0\x80", u"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"surrogate in UTF-8", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"surrogate amid Chinese", u8(u8"答案答") + "\xED\xA0\x80" + u8(u8"答案答"),
         u"答案答\uFFFD\uFFFD\uFFFD答案答"},
        {"overlong amid Chinese", u8(u8"答案答") + "\xE0\x80\x80" + u8(u8"答案答"),
         u"答案答\uFFFD\uFFFD\uFFFD答案答"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut at the end", "a\xF0\x9F\x98", u"a\uFFFD"},
        {"lone continuation", "\x80\xBFz", u"\uFFFD\uFFFDz"},
        {"0xFF", "\xFF\x41", u"\uFFFDA"},
        {"U+E5E5 has no bytes", u8(u8"\uE5E5"), u"\uE5E5"},
        {"outgrows the memory taken after lines were shown",
         repeat(std::string("A\n"), 20) + std::string(300, '\xFF') + "\n" +
             repeat(std::string("B\n"), 20),
         repeat(std::u16string(u"A\n"), 20) + std::u16string(300, u'\uFFFD') + u"\n" +
             repeat(std::u16string(u"B\n"), 20)},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        const std::string expected = utf16ToGbk(c.text);
        std::string text = c.utf8;
        utf8ToGbkInPlace(text);
        CHECK(hexBytes(text) == hexBytes(expected));
        for (const std::size_t chunkBytes : {std::size_t{1}, Utf8Conversion::kChunkBytes})
            CHECK(hexBytes(convertedAlongside(c.utf8, 0, chunkBytes)) == hexBytes(expected));
        CHECK(isWellFormedUtf8(c.utf8) == (c.text.find(u'\uFFFD') == std::u16string::npos));

        std::string le = "\xFF\xFE", be = "\xFE\xFF";
        for (const char16_t u : c.text) {
            le += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
            be += {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
        }
        utf16ToGbkInPlace(le, 2, false);
        CHECK(hexBytes(le) == hexBytes(expected));
        utf16ToGbkInPlace(be, 2, true);
        CHECK(hexBytes(be) == hexBytes(expected));
    }
    // A surrogate without its partner is U+FFFD in a page, and the unit after it
    // is read afresh; on the screen it has no bytes. A last odd byte is left out.
    std::string lone("\x00\xD8\x41\x00\x00\xDC\x3D\xD8\x00\xDE\x42", 11);
    utf16ToGbkInPlace(lone, 0, false);
    CHECK(hexBytes(lone) == hexBytes(utf16ToGbk(u"\uFFFDA\uFFFD😀")));
    // The bytes before `from` are dropped.
    std::string marked = "\xEF\xBB\xBF" + u8(u8"答");
    CHECK(hexBytes(convertedAlongside(marked, 3, 1)) == hexBytes(gbk(u"答")));
    utf8ToGbkInPlace(marked, 3);
    CHECK(hexBytes(marked) == hexBytes(gbk(u"答")));
}

TEST_CASE("a large UTF-8 page converts as a small one, wherever a character outgrows its bytes") {
    // A page large enough to be checked and converted into new memory in two
    // halves, the second from the first line break after the middle. 한 takes
    // four bytes for its three: converted in place, a run of them before Chinese
    // has left room cannot stay there, and the rest goes on in new memory.
    const std::u16string line = u"Q(双重出现的麒麟是什么\n答：麒麟\n";
    const std::u16string grows = u"한한한한한한한한";
    const auto u8 = [](std::u16string_view text) {
        std::string out;
        for (const char16_t c : text) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                out += static_cast<char>(0xE0 | c >> 12);
                out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    };
    const std::size_t lines = (std::size_t{5} << 20) / u8(line).size();
    struct Case {
        const char* name;
        std::vector<std::size_t> grown;  // the lines that begin with a run of 한
        bool lineBreaks = true;
        std::size_t cutAt = SIZE_MAX;  // the line that ends in a cut character
    };
    const Case cases[] = {
        {"Chinese only", {}},
        {"grows at the start of the first half", {0}},
        {"grows at the start of the second half", {lines / 2 - 1, lines / 2, lines / 2 + 1}},
        {"grows in both", {0, lines / 2 - 1, lines / 2, lines / 2 + 1, lines - 1}},
        {"one line, no break to split at", {lines / 2}, false},
        {"a cut character before the middle", {}, true, lines / 2 - 2},
        {"a cut character after the middle", {}, true, lines / 2 + 2},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        std::u16string text;
        std::string page;
        for (std::size_t i = 0; i < lines; ++i) {
            std::u16string l = line;
            if (std::find(c.grown.begin(), c.grown.end(), i) != c.grown.end()) l = grows + l;
            if (!c.lineBreaks) std::replace(l.begin(), l.end(), u'\n', u' ');
            text += l;
            page += u8(l);
            if (i == c.cutAt) {
                text.insert(text.size() - 1, u"\uFFFD");
                page.insert(page.size() - 1, "\xE4\xB8");
            }
        }
        const std::string expected = utf16ToGbk(text);
        CHECK(isWellFormedUtf8(page) == (c.cutAt == SIZE_MAX));
        const std::string copied = convertedAlongside(page, 0, Utf8Conversion::kChunkBytes);
        REQUIRE(copied.size() == expected.size());
        CHECK(std::mismatch(copied.begin(), copied.end(), expected.begin()).first == copied.end());
        utf8ToGbkInPlace(page);
        REQUIRE(page.size() == expected.size());
        CHECK(std::mismatch(page.begin(), page.end(), expected.begin()).first == page.end());
    }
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
    const Case cases[] = {
        {kDownloading, u"正在下载题库......请耐心等待！如果有防火墙，请关闭！", 52},
        {kReading, u"正在读取题库文件......请耐心等待！", 34},
        {kOpening, u"正在打开题库", 12},
        {kLoadedPrefix, u"题库下载并载入成功！题库量：", 28},
        {kElapsedLabel, u"     耗时（下载题库，载入题库）", 31},
        {kMilliseconds, u"毫秒", 4},
        {vex::context::texts::kAnswerPrefix, u"答案：", 6},
        {kNotFound, u"没有找到相关答案", 16},
        {vex::ui::texts::kKeywordLengthPrompt, u"请输入关键字长度\r\n一个字=2", 26},
        {vex::ui::texts::kCopiedPrefix, u"已复制：", 8},
        {kReasonNoFile, u"找不到题库文件", 14},
        {kReasonUnknownEncoding, u"不支持的题库编码 ", 17},
        {kReasonIncompleteText, u"题库内容不完整", 14},
    };
    for (const Case& c : cases) {
        CAPTURE(c.length);
        CHECK(c.constant.size() == c.length);
        CHECK(gbkToUtf16(c.constant) == c.text);
    }
}
