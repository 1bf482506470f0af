// The pinyin index made of a bank's lines while the bank is still being
// converted, as a load of a UTF-8 page makes it.

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "search/pinyin_index.h"
#include "search/query.h"
#include "search/scanner.h"
#include "support/common.h"
#include "text/gbk.h"
#include "text/utf8_conversion.h"

using namespace vex;
using platform::Rows;

namespace {

// Encodes one UTF-16 unit at a time and never joins a surrogate pair, so the text must stay within
// the BMP, as the banks below do.
std::string utf8(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Three bytes carry 4, 6 and 6 bits: 麒, U+9E92, becomes E9 BA 92. The shifts bind
            // tighter than the masks, so no inner brackets are needed.
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Copies the rows out as strings, so that scans over two different buffers are compared by
// content.
std::vector<std::string> rowsOf(const Rows& rows) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rows.size(); ++i)
        out.emplace_back(rows.at(static_cast<std::ptrdiff_t>(i)));
    return out;
}

// Lines of many different hanzi, so that some reading sets go without a byte of
// their own (a digit and a bucket in the transcript), among letters and commas.
std::u16string manySetsBank() {
    std::u16string bank;
    unsigned k = 0;
    // k grows by 7 before it is used, so the first hanzi is U+4E07. As 20902 is 7 times 2986, the
    // sequence gives 2986 different hanzi, none above U+9F9F, and then repeats; the 10,000 drawn
    // here go round it more than three times, alike on every run.
    const auto next = [&k] { return static_cast<char16_t>(0x4E00 + (k += 7) % 20902); };
    for (int line = 0; line < 400; ++line) {
        bank += u"Q(";
        for (int i = 0; i < 24; ++i) {
            bank += next();
            // True for i = 4, 13 and 22, so three times in each question line.
            if (i % 9 == 4) bank += u"ab，";
        }
        bank += u"\n答：";
        bank += next();
        bank += u"\n";
    }
    return bank;
}

}  // namespace

// The reference is built from finished GBK bytes, the other index from the conversion itself.
// Bytes, lines, line flags and scan results must agree however the conversion is cut up.
TEST_CASE("an index made while its bank is converted is the index of the whole bank") {
    struct Case {
        const char* name;
        std::u16string bank;
    };
    const Case cases[] = {
        {"line feeds", u"Q(麒麟是什么\n答：麒麟\nQ(长城在哪\n答：北方\n"},
        {"CR LF", u"Q(麒麟是什么\r\n答：麒麟\r\nQ(长城在哪\r\n答：北方\r\n"},
        {"CR alone: one part", u"Q(麒麟是什么\r答：麒麟\rQ(长城在哪\r答：北方\r"},
        {"a last question without a break", u"Q(麒麟是什么\n答：麒麟\nQ(长城在哪"},
        {"a last answer without a break", u"Q(麒麟是什么\n答：麒麟"},
        {"other lines first, between and last",
         u"<html>\n<pre>\nQ(麒麟是什么\nQ(村长是谁\n答：村长\n\n</pre>\nQ(传说\n"},
        {"questions in a row", u"Q(甲\nQ(乙\nQ(丙\n"},
        {"markers only", u"Q(\nQ(\n"},
        {"empty", u""},
        {"many reading sets", manySetsBank()},
    };
    // Pinyin, literal and mixed keywords. The last has two terms that no line here satisfies
    // together, so both scans must agree on finding nothing too.
    const std::vector<std::u16string> keywords = {u"ql", u"qilin", u"麒麟", u"cz",
                                                  u"Q(", u"ab",    u"yi",   u"麒 ab"};
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        // The page begins with a three-byte byte order mark, which the reference bytes lack; the 3
        // given to the conversion is its length, and the views below are equal only if it is left
        // out.
        const std::string page = "\xEF\xBB\xBF" + utf8(c.bank);
        const platform::SharedBytes whole =
            std::make_shared<const platform::HeldBytes>(platform::utf16ToGbk(c.bank));
        const bank::PinyinIndex reference(whole);
        // Counted in the first line only, or in the whole bank; converted a line at a
        // time, or all at once.
        for (const std::size_t sampled : {std::size_t{0}, SIZE_MAX}) {
            for (const std::size_t chunk :
                 {std::size_t{1}, std::size_t{100}, std::size_t{1} << 20}) {
                CAPTURE(sampled);
                CAPTURE(chunk);
                platform::Utf8Conversion conversion(page, 3, chunk);
                const bank::PinyinIndex index(conversion, sampled);
                REQUIRE(index.bytes());
                CHECK(index.bytes()->view() == whole->view());
                CHECK(index.covers(index.bytes()));
                // Must hold before the loop, which uses one index's line numbers in the other.
                REQUIRE(index.lines().size() == reference.lines().size());
                for (std::size_t i = 0; i < index.lines().size(); ++i) {
                    CAPTURE(i);
                    CHECK(index.lines()[i] == reference.lines()[i]);
                    CHECK(index.followsQuestion(i) == reference.followsQuestion(i));
                    CHECK(index.hasLineAfter(i) == reference.hasLineAfter(i));
                }
                // Sampled alike, the transcripts are alike too.
                if (sampled == SIZE_MAX) CHECK(index.transcript() == reference.transcript());
                for (const std::u16string& keyword : keywords) {
                    CAPTURE(test::gbk(keyword));
                    const bank::Query query{test::gbk(keyword), true};
                    Rows q, a, refQ, refA;
                    // Each index is scanned with the bytes it was made from. The rows must agree
                    // even where the sampling differs and the transcripts are therefore not
                    // compared.
                    bank::scanBank(index.bytes(), &index, query, q, a);
                    bank::scanBank(whole, &reference, query, refQ, refA);
                    CHECK(rowsOf(q) == rowsOf(refQ));
                    CHECK(rowsOf(a) == rowsOf(refA));
                }
            }
        }
    }
}
