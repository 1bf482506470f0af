// The bank page's encoding, decided as browsers decide it, and the page in the
// program's form.

#include <doctest/doctest.h>

#include <string>

#include "bank/encoding_reason.h"
#include "support/common.h"
#include "text/bank_encoding.h"
#include "text/gbk.h"

using namespace vex;
using namespace vex::platform;
using vex::test::gbk;

namespace {

// The cast gives the UTF-8 bytes of a u8 literal as plain chars. The string is built from a
// pointer, so it ends at the first NUL; a body with a NUL inside needs an explicit length.
std::string utf8(const char8_t* text) {
    return std::string(reinterpret_cast<const char*>(text));
}

// Writes each UTF-16 code unit as two bytes in the asked order and adds no byte-order mark; the
// cases that want one put it in front. A character beyond the BMP is already two units in the
// view, so its surrogates come out one after the other, each with its own bytes swapped or not.
std::string utf16Bytes(std::u16string_view text, bool bigEndian) {
    std::string out;
    for (const char16_t u : text) {
        // For 'Q', 0x0051, high is 00 and low is 51: the little-endian form is 51 00, the
        // big-endian one 00 51.
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        // The braces build a string of exactly two chars, so a zero byte is kept like any other.
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

// These words are compared with the expected strings of the cases, so changing one here means
// changing it there too.
const char* name(BankEncoding e) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a new encoding; the return after the switch serves values outside the list.
    switch (e) {
        case BankEncoding::Gb18030:
            return "GB18030";
        case BankEncoding::Utf8:
            return "UTF-8";
        case BankEncoding::Utf16Le:
            return "UTF-16LE";
        case BankEncoding::Utf16Be:
            return "UTF-16BE";
    }
    return "?";
}

// Names the rule that decided. Two rules can lead to the same encoding, and only this word then
// tells the right path from a lucky one.
const char* name(EncodingSource s) {
    switch (s) {
        case EncodingSource::ByteOrderMark:
            return "byte-order mark";
        case EncodingSource::ContentType:
            return "Content-Type";
        case EncodingSource::Meta:
            return "meta";
        case EncodingSource::Utf8Content:
            return "UTF-8 content";
        case EncodingSource::Default:
            return "default";
    }
    return "?";
}

// outcome() asks for this name only when the choice failed, so "read" does not appear in its
// results.
const char* name(EncodingFailure f) {
    switch (f) {
        case EncodingFailure::None:
            return "read";
        case EncodingFailure::UnknownLabel:
            return "unknown label";
        case EncodingFailure::OddLength:
            return "odd length";
    }
    return "?";
}

// "UTF-8 from meta", "failed: unknown label big5": what a case expects, readably.
std::string outcome(const EncodingChoice& choice) {
    // The label is appended even when it is empty, which leaves a trailing blank: an odd length
    // found through a byte-order mark reads "failed: odd length ", while one found through a label
    // reads "failed: odd length utf-16be".
    if (!choice.ok()) return std::string("failed: ") + name(choice.failure) + " " + choice.label;
    return std::string(name(choice.encoding)) + " from " + name(choice.source);
}

}  // namespace

// Many rows give signals that contradict each other, so the expected source shows which one wins.
// UTF-8 content under "charset=gbk" in the Content-Type stays GB18030, but the same content under
// a GBK meta is taken as UTF-8: a meta yields to the content, the response header does not.
TEST_CASE("the encoding is decided in the order browsers use") {
    // The same text in both encodings. It must hold more than ASCII, because pure ASCII is valid
    // in either and would fall to the default.
    const std::string gbkBody = gbk(u"Q(麒麟\n答：瑞兽\n");
    const std::string utf8Body = utf8(u8"Q(麒麟\n答：瑞兽\n");
    // Longer than the 1024 bytes searched for a meta, so a meta behind it goes unseen. The UTF-8
    // check has no such limit: a GBK character behind the same padding still makes the page GBK.
    const std::string pad(1100, ' ');
    struct Case {
        const char* name;
        std::string body;
        std::string contentType;
        // Written exactly as outcome() builds it, with an unknown label spelled as the page or
        // header spells it.
        std::string expected;
    };
    const Case cases[] = {
        // Byte-order marks come first, whatever else the page says.
        {"UTF-8 mark", "\xEF\xBB\xBF" + utf8Body, "", "UTF-8 from byte-order mark"},
        {"UTF-16LE mark", "\xFF\xFE" + utf16Bytes(u"Q(", false), "",
         "UTF-16LE from byte-order mark"},
        {"UTF-16BE mark", "\xFE\xFF" + utf16Bytes(u"Q(", true), "",
         "UTF-16BE from byte-order mark"},
        {"mark before Content-Type", "\xEF\xBB\xBF" + utf8Body, "text/html; charset=gbk",
         "UTF-8 from byte-order mark"},
        {"mark before an unknown label", "\xEF\xBB\xBFQ(", "text/html; charset=big5",
         "UTF-8 from byte-order mark"},
        {"UTF-16 mark, odd length", "\xFF\xFEQ(\n", "", "failed: odd length "},
        {"the mark alone", "\xFE\xFF", "", "UTF-16BE from byte-order mark"},

        // Then the response's Content-Type.
        {"charset=utf-8", utf8Body, "text/html; charset=utf-8", "UTF-8 from Content-Type"},
        {"quoted and upper case", utf8Body, "text/html;charset=\"UTF-8\"",
         "UTF-8 from Content-Type"},
        {"charset=GBK", gbkBody, "text/plain;charset=GBK", "GB18030 from Content-Type"},
        {"gb2312", gbkBody, "text/html; charset=gb2312", "GB18030 from Content-Type"},
        {"x-gbk", gbkBody, "text/html; charset=x-gbk", "GB18030 from Content-Type"},
        {"cp936", gbkBody, "text/html; charset=CP936", "GB18030 from Content-Type"},
        {"gb18030", gbkBody, "text/html; charset=gb18030", "GB18030 from Content-Type"},
        {"label with blanks inside quotes", gbkBody, "text/html; charset=\" gbk\t\"",
         "GB18030 from Content-Type"},
        {"Content-Type before meta", "<meta charset=utf-8>" + gbkBody, "text/html; charset=gbk",
         "GB18030 from Content-Type"},
        {"other parameters first", utf8Body, "text/html; q=\"a;b\"; charset=utf-8",
         "UTF-8 from Content-Type"},
        {"empty charset is none", "<meta charset=gbk>" + gbkBody,
         "text/html; charset=", "GB18030 from meta"},
        {"Content-Type before UTF-8 content", utf8Body, "text/html; charset=gbk",
         "GB18030 from Content-Type"},
        {"no type, no charset", utf8Body, "charset=gbk", "UTF-8 from UTF-8 content"},
        {"UTF-16 by label", utf16Bytes(u"Q(", false), "text/plain; charset=utf-16",
         "UTF-16LE from Content-Type"},
        {"UTF-16BE by label, odd length", std::string("\x00Q\x00", 3),
         "text/plain; charset=utf-16be", "failed: odd length utf-16be"},
        {"big5", gbkBody, "text/html; charset=big5", "failed: unknown label big5"},
        {"windows-1252", gbkBody, "text/html; charset=ISO-8859-1",
         "failed: unknown label ISO-8859-1"},
        {"made-up label", gbkBody, "text/html; charset=\"foo\"", "failed: unknown label foo"},

        // Then a meta in the first 1024 bytes.
        {"meta charset", "<html><head><meta charset=\"utf-8\">" + gbkBody, "", "UTF-8 from meta"},
        {"meta charset, XHTML", "<meta charset='GB2312'/>" + gbkBody, "", "GB18030 from meta"},
        {"meta http-equiv",
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=gb2312\">" + gbkBody, "",
         "GB18030 from meta"},
        {"http-equiv after content",
         "<meta content='text/html;charset = \"utf-8\"' http-equiv=content-type>" + gbkBody, "",
         "UTF-8 from meta"},
        {"content without http-equiv", "<meta content=\"text/html; charset=utf-8\">" + gbkBody, "",
         "GB18030 from default"},
        {"text/html without charset", "<meta charset=utf-8>" + gbkBody, "text/html",
         "UTF-8 from meta"},
        {"the first meta that names one", "<meta name=x><meta charset=gbk><meta charset=utf-8>", "",
         "GB18030 from meta"},
        {"meta in a comment", "<!-- <meta charset=utf-8> -->" + gbkBody, "",
         "GB18030 from default"},
        {"meta after a comment", "<!--x--><meta charset=utf-8>" + gbkBody, "", "UTF-8 from meta"},
        {"meta in an attribute", "<p title=\"<meta charset=big5>\">" + gbkBody, "",
         "GB18030 from default"},
        {"meta beyond 1024 bytes", pad + "<meta charset=utf-8>" + gbkBody, "",
         "GB18030 from default"},
        {"meta at byte 1000", std::string(1000, ' ') + "<meta charset=utf-8>" + gbkBody, "",
         "UTF-8 from meta"},
        {"meta says UTF-16: UTF-8", "<meta charset=utf-16>" + gbkBody, "", "UTF-8 from meta"},
        {"meta names an unknown label", "<meta charset=windows-1252>" + gbkBody, "",
         "failed: unknown label windows-1252"},
        {"meta with an empty label", "<meta charset=\"\">" + utf8Body, "",
         "UTF-8 from UTF-8 content"},
        // A GBK page converted to UTF-8 keeps its meta: the content is UTF-8.
        {"GBK meta over UTF-8 content", "<meta charset=\"gb2312\">" + utf8Body, "",
         "UTF-8 from UTF-8 content"},
        {"http-equiv GBK over UTF-8 content",
         "<meta http-equiv=Content-Type content=\"text/html; charset=gbk\">" + utf8Body, "",
         "UTF-8 from UTF-8 content"},
        {"unknown meta over UTF-8 content", "<meta charset=big5>" + utf8Body, "",
         "UTF-8 from UTF-8 content"},
        {"GBK meta, ASCII content", "<meta charset=gbk>Q(abc\nanswer\n", "", "GB18030 from meta"},
        {"GBK meta, UTF-8 and one GBK character", "<meta charset=gbk>" + utf8Body + gbk(u"答"), "",
         "GB18030 from meta"},

        // Else UTF-8 when the whole page is UTF-8 with more than ASCII, else GBK.
        {"UTF-8 without a label", utf8Body, "", "UTF-8 from UTF-8 content"},
        {"GBK", gbkBody, "", "GB18030 from default"},
        {"only ASCII", "Q(abc\nanswer\n", "", "GB18030 from default"},
        {"empty page", "", "", "GB18030 from default"},
        {"UTF-8 and one GBK character", utf8Body + gbk(u"答"), "", "GB18030 from default"},
        {"UTF-8 cut inside its last character", utf8Body + "\xE7\x91", "", "GB18030 from default"},
        {"an overlong form", "Q(\xC0\xBF", "", "GB18030 from default"},
        {"UTF-8, then GBK after 1024 bytes", utf8Body + pad + gbk(u"答"), "",
         "GB18030 from default"},
        // 涓枃 and one more character in GBK, 中文 in UTF-8: the page is taken as UTF-8.
        {"GBK that happens to be UTF-8", "\xE4\xB8\xAD\xE6\x96\x87", "",
         "UTF-8 from UTF-8 content"},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        const EncodingChoice choice = chooseEncoding(c.body, c.contentType);
        CHECK(outcome(choice) == c.expected);
        // A failed choice must give no text at all, rather than bytes converted by a guess.
        if (!choice.ok()) CHECK(toProgramForm(c.body, choice).empty());
    }
}

// One bank written in every encoding reads as the same text in the program's
// form: GBK's bytes for what GBK holds, four bytes for the rest.
TEST_CASE("a bank in any encoding reads as the same text") {
    // The characters are picked for their widths in the program's form: 𠮷, 龦, 한 and ¥ take four
    // bytes, € is the single byte 80, and the other Chinese characters take two. In UTF-16, 𠮷 is
    // also a surrogate pair, so both byte orders are tried on one.
    const std::u16string bank = u"Q(𠮷字怎么读\r\n答：jí\r\nQ(龦和한是什么\r\n答：¥€\r\n";
    const std::string expected =
        "Q(\x95\x34\xB2\x35" + gbk(u"字怎么读\r\n答：jí") + "\r\nQ(\x82\x35\x8F\x33" + gbk(u"和") +
        "\x83\x36\x84\x33" + gbk(u"是什么") + "\r\n" + gbk(u"答：") + "\x81\x30\x84\x36\x80\r\n";
    // Checks the helper against the bytes written out by hand before any case relies on them; a
    // mismatch here would make every later comparison meaningless.
    REQUIRE(gbk(bank) == expected);
    // Must stay the same text as bank, since the UTF-8 and UTF-16 rows are compared with one
    // expected result.
    const std::string u8 = utf8(u8"Q(𠮷字怎么读\r\n答：jí\r\nQ(龦和한是什么\r\n答：¥€\r\n");
    struct Case {
        const char* name;
        std::string body;
        std::string contentType;
    };
    const Case cases[] = {
        {"GB18030", expected, "text/html; charset=gb18030"},
        {"GB18030 without a label", expected, ""},
        {"UTF-8", u8, ""},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + u8, ""},
        {"UTF-8 by Content-Type", u8, "text/plain; charset=utf-8"},
        {"UTF-8 by meta", "<meta charset=utf-8>\n" + u8, ""},
        {"UTF-8 under its old GBK meta", "<meta charset=\"gb2312\">\n" + u8, ""},
        {"UTF-16LE with a mark", "\xFF\xFE" + utf16Bytes(bank, false), ""},
        {"UTF-16BE with a mark", "\xFE\xFF" + utf16Bytes(bank, true), ""},
        {"UTF-16LE by Content-Type", utf16Bytes(bank, false), "text/plain; charset=utf-16le"},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        const EncodingChoice choice = chooseEncoding(c.body, c.contentType);
        // Stops here on a failure, since the comparisons below only make sense for a page that
        // could be read.
        REQUIRE(choice.ok());
        std::string text = toProgramForm(c.body, choice);
        // The page left as it is gives the same.
        CHECK(copyInProgramForm(c.body, choice) == text);
        // The meta line is ASCII and passes through conversion as it is, so it is cut off with its
        // line break: for "<meta charset=utf-8>\n" that is find's 20 plus 1, 21 bytes. A
        // byte-order mark is not cut here, so the rows that have one also check that the
        // conversion drops it.
        if (std::string_view(c.body).starts_with("<meta")) text.erase(0, text.find('\n') + 1);
        CHECK(text == expected);
    }
}

// A page already in the program's form is the program's text itself, not a copy.
TEST_CASE("a GBK page is kept, not copied") {
    // The 16 bytes double until they reach 131072. The text has to be large: a short one may be
    // stored inside the string object itself, and moving it would then change its address even
    // though nothing went wrong.
    std::string body = gbk(u"Q(麒麟\n答：瑞兽\n");
    while (body.size() < 100000) body += body;
    // Once decided by default and once by label, as both ways must keep the page's memory.
    for (const char* contentType : {"", "text/html; charset=gbk"}) {
        // A fresh copy for each pass, because the move below gives its memory away.
        std::string page = body;
        const char* data = page.data();
        // The choice reads the page, so it has to be made before the page is moved.
        const EncodingChoice choice = chooseEncoding(page, contentType);
        const std::string text = toProgramForm(std::move(page), choice);
        // The same address shows that the buffer was handed on; the next check shows that its
        // bytes were left alone.
        CHECK(text.data() == data);
        CHECK(text == body);
    }
}

// The reason comes back in the program's form and is decoded for comparison. An unknown label is
// shown in it, an odd length is not.
TEST_CASE("a page that cannot be read says why") {
    struct Case {
        const char* name;
        std::string body;
        std::string contentType;
        std::u16string reason;
    };
    // In the third row the bytes B2, BB and 01 each become one question mark after "gb". In the
    // last, a label of 300 letters still lies within the bytes searched for a meta, and just its
    // first kMaxShownLabelBytes are shown.
    const Case cases[] = {
        {"unknown label", "Q(", "text/html; charset=big5", u"不支持的题库编码 big5"},
        {"UTF-16 of odd length", "\xFF\xFE\x51", "", u"题库内容不完整"},
        {"label that is not ASCII", "<meta charset=\"gb\xB2\xBB\x01\">", "",
         u"不支持的题库编码 gb???"},
        {"long label, cut", "<meta charset=" + std::string(300, 'x') + ">", "",
         u"不支持的题库编码 " + std::u16string(kMaxShownLabelBytes, u'x')},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        const EncodingChoice choice = chooseEncoding(c.body, c.contentType);
        REQUIRE(!choice.ok());
        CHECK(gbkToUtf16(bank::encodingFailureReason(choice)) == c.reason);
    }
    // A page that can be read, here plain ASCII falling to the default, has an empty reason.
    CHECK(bank::encodingFailureReason(chooseEncoding("Q(", "")).empty());
}
