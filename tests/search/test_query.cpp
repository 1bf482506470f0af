// The search rule over single lines: terms, literal and pinyin matches, the
// marks, and the readings the pinyin match uses.

#include <doctest/doctest.h>

#include <algorithm>

#include "search/pinyin.h"
#include "search/query.h"
#include "support/common.h"
#include "text/gbk.h"

using namespace vex;
using vex::test::gbk;

namespace {

// The line with each marked range in square brackets, as UTF-16.
std::u16string marked(std::string_view line, const std::vector<bank::ByteRange>& ranges) {
    // The ranges must be in ascending order, must not overlap and must lie inside the line, since
    // each step copies from the end of the last range to the start of the next. Offsets count GBK
    // bytes: the range 2 to 6 in Q(麒麟是什么 gives Q([麒麟]是什么.
    std::string out;
    std::size_t at = 0;
    for (const auto& [from, to] : ranges) {
        out.append(line.substr(at, from - at))
            .append("[")
            .append(line.substr(from, to - from))
            .append("]");
        at = to;
    }
    // The rest after the last range, or the whole line when there are no ranges.
    out.append(line.substr(at));
    // Converted only after the brackets are in, so a range that cut a character in two would spoil
    // the text and fail the comparison.
    return platform::gbkToUtf16(out);
}

}  // namespace

// A full-width space is A1 A1 in GBK, so the split has to go by whole characters and not search
// for those bytes. A keyword of nothing but spaces stays as one term, which lets it match spaces
// in a line.
TEST_CASE("the keyword splits into terms at both kinds of space") {
    struct Case {
        const char* name;
        std::u16string keyword;
        std::vector<std::u16string> terms;
    };
    const Case cases[] = {
        {"one term", u"麒麟", {u"麒麟"}},
        {"ASCII space", u"麒麟 长城", {u"麒麟", u"长城"}},
        {"full-width space", u"麒麟　长城", {u"麒麟", u"长城"}},
        {"empty terms dropped", u"  qi　 lin ", {u"qi", u"lin"}},
        {"spaces only: one term", u" 　 ", {u" 　 "}},
        {"empty keyword: one empty term", u"", {u""}},
        // 啊“ is B0A1 A1B0: the bytes A1A1 straddle two characters.
        {"A1A1 across a character boundary", u"啊“", {u"啊“"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        std::vector<std::u16string> terms;
        for (const bank::Term& t : bank::splitTerms(gbk(c.keyword), true))
            terms.push_back(platform::gbkToUtf16(t.bytes));
        CHECK(terms == c.terms);
    }
    // Letters only may match by pinyin, lower-cased; nothing may with the switch off.
    const auto terms = bank::splitTerms(gbk(u"QiLin 麒麟 qi2 Q"), true);
    // Stops the test here if the count is wrong, as the checks below index all four terms.
    REQUIRE(terms.size() == 4);
    CHECK(terms[0].letters == "qilin");
    CHECK(terms[1].letters.empty());
    // The digit in qi2 rules the whole term out of pinyin; it can still match literally.
    CHECK(terms[2].letters.empty());
    CHECK(terms[3].letters == "q");
    CHECK(bank::splitTerms("QiLin", false)[0].letters.empty());
}

// readingsOf takes the bytes of one GBK character. A punctuation mark or a bopomofo letter has no
// readings, which is what ends a pinyin run in the matching cases further down.
TEST_CASE("well-known polyphones have all their readings, u with diaeresis as v") {
    struct Case {
        std::u16string character;
        std::vector<std::string_view> readings;
    };
    const Case cases[] = {
        {u"行", {"hang", "heng", "xing"}},
        {u"重", {"chong", "zhong"}},
        {u"长", {"chang", "zhang"}},
        {u"乐", {"le", "yue"}},
        {u"传", {"chuan", "zhuan"}},
        {u"了", {"le", "liao"}},
        {u"绿", {"lu", "lv"}},
        {u"女", {"nv"}},
        {u"麒", {"qi"}},
        {u"嗯", {"n", "ng"}},
        {u"，", {}},
        {u"ㄅ", {}},
    };
    for (const Case& c : cases) {
        CAPTURE(platform::gbkToUtf16(gbk(c.character)).size());
        std::vector<std::string_view> readings = bank::pinyin::readingsOf(gbk(c.character));
        // The order of the readings is not part of what is tested, so they are sorted first; the
        // lists in the table must therefore be written in alphabetical order.
        std::sort(readings.begin(), readings.end());
        CHECK(readings == c.readings);
    }
    // Two ASCII letters are as long as a GBK character but are not one.
    CHECK(bank::pinyin::readingsOf("ab").empty());
    // A lead byte with nothing after it.
    CHECK(bank::pinyin::readingsOf("\x81").empty());
}

// Three functions are held to one table: Matcher and matchesPlainly must give the same verdict on
// each line, and marksFor must give the ranges.
TEST_CASE("the rule lists a line when every term matches, and marks what each matched") {
    struct Case {
        const char* name;
        std::u16string keyword;
        std::u16string line;
        // The pinyin switch. When it is off the keyword is still split at spaces, but its terms
        // match only literally.
        bool pinyin;
        // Independent of the marks: 麒麟 长城 does not list Q(麒麟是什么, since one term is missing, yet 麒麟
        // is still marked in it.
        bool listed;
        std::u16string marks;  // the line with the marked ranges in brackets
    };
    // In a pinyin match, consecutive characters each take a whole reading or the beginning of one:
    // qil is qi and l, qlin is q and lin. A character without a reading breaks the run, so ql does
    // not match 麒，麟. Letters in the line match only literally, so vipql fails on VIP麒麟, while VIP
    // ql succeeds because each term matches in its own way.
    const Case cases[] = {
        {"full pinyin", u"qilin", u"Q(麒麟是什么", true, true, u"Q([麒麟]是什么"},
        {"initials", u"ql", u"Q(麒麟是什么", true, true, u"Q([麒麟]是什么"},
        {"part of the second syllable", u"qil", u"Q(麒麟是什么", true, true, u"Q([麒麟]是什么"},
        {"initial then a whole syllable", u"qlin", u"Q(麒麟是什么", true, true, u"Q([麒麟]是什么"},
        {"two pinyin terms", u"qi lin", u"Q(麒麟是什么", true, true, u"Q([麒麟]是什么"},
        {"two literal terms", u"麒麟 什么", u"Q(麒麟是什么", true, true, u"Q([麒麟]是[什么]"},
        {"terms in the other order", u"什么 麒麟", u"Q(麒麟是什么", true, true,
         u"Q([麒麟]是[什么]"},
        {"full-width space between terms", u"什么　麒麟", u"Q(麒麟是什么", true, true,
         u"Q([麒麟]是[什么]"},
        {"one term matches, the other not", u"麒麟 长城", u"Q(麒麟是什么", true, false,
         u"Q([麒麟]是什么"},
        {"a term only by pinyin", u"麒麟 shenme", u"Q(麒麟是什么", true, true, u"Q([麒麟]是[什么]"},
        {"a term only literally", u"qilin 什", u"Q(麒麟是什么", true, true, u"Q([麒麟]是[什]么"},
        {"polyphone: zhuan", u"zhuan", u"Q(传说", true, true, u"Q([传]说"},
        {"polyphone: chuan", u"chuan", u"Q(传说", true, true, u"Q([传]说"},
        {"polyphone: hang", u"yh", u"Q(银行", true, true, u"Q([银行]"},
        {"polyphone: xing", u"xing", u"Q(银行", true, true, u"Q(银[行]"},
        {"polyphone: chong", u"chongfu", u"Q(重复", true, true, u"Q([重复]"},
        {"polyphone: yue", u"yueqi", u"Q(乐器", true, true, u"Q([乐器]"},
        {"polyphone: liao", u"liaojie", u"Q(了解", true, true, u"Q([了解]"},
        {"initials of a polyphone", u"cz", u"Q(村长在哪", true, true, u"Q([村长在]哪"},
        {"u with diaeresis as v", u"lvse", u"Q(绿色", true, true, u"Q([绿色]"},
        {"the other reading of 绿", u"lu", u"Q(绿色", true, true, u"Q([绿]色"},
        {"u with diaeresis as u: no", u"nu", u"Q(女子", true, false, u"Q(女子"},
        {"four characters, a letter each", u"cmwl", u"Q(魑魅魍魉是什么", true, true,
         u"Q([魑魅魍魉]是什么"},
        {"a whole word of several syllables", u"changcheng", u"Q(万里长城", true, true,
         u"Q(万里[长城]"},
        {"letters next to characters", u"VIP ql", u"Q(VIP麒麟", true, true, u"Q([VIP麒麟]"},
        {"letters take no part in pinyin", u"vipql", u"Q(VIP麒麟", true, false, u"Q(VIP麒麟"},
        {"a run ends at a character without reading", u"ql", u"Q(麒，麟", true, false, u"Q(麒，麟"},
        {"Q( takes no part", u"ql", u"Q(林中", true, false, u"Q(林中"},
        {"the marker's Q is a literal Q", u"Q", u"Q(林中", true, true, u"[Q](林中"},
        {"mixed case", u"QiLin", u"Q(麒麟是什么", true, true, u"Q([麒麟]是什么"},
        {"literal letters keep their case", u"Boss", u"Q(打Boss", false, true, u"Q(打[Boss]"},
        {"every pinyin match marked", u"l", u"Q(麒麟林", true, true, u"Q(麒[麟林]"},
        {"switch off: no pinyin", u"qilin", u"Q(麒麟是什么", false, false, u"Q(麒麟是什么"},
        {"switch off: terms still split", u"什么 麒麟", u"Q(麒麟是什么", false, true,
         u"Q([麒麟]是[什么]"},
        {"spaces only match themselves", u"  ", u"Q(a  b", true, true, u"Q(a[  ]b"},
        {"spaces only, not in the line", u" ", u"Q(麒麟", true, false, u"Q(麒麟"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const bank::Query query{gbk(c.keyword), c.pinyin};
        // Kept in GBK because the ranges are byte offsets into exactly this string.
        const std::string line = gbk(c.line);
        CHECK(bank::Matcher(query).matches(line) == c.listed);
        CHECK(bank::matchesPlainly(query, line) == c.listed);
        // Starts with a range that no case expects alone, so leftovers from an earlier line would
        // show up as a wrong mark.
        std::vector<bank::ByteRange> ranges{{0, 1}};  // replaced, not added to
        bank::marksFor(query)(line, ranges);
        // Marks that touch or overlap must come back as one range. For VIP ql on Q(VIP麒麟, bytes 2
        // to 5 and 5 to 9 become 2 to 9, shown as [VIP麒麟]; for cz, 村长 and 长在 share 长 and become
        // [村长在].
        CHECK(marked(line, ranges) == c.marks);
    }
}
