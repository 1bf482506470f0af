// The similar questions: the rule on written cases, the marks, and the scan on
// every path against the rule written plainly over generated banks.

#include <doctest/doctest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "search/pinyin_index.h"
#include "search/similar.h"
#include "support/common.h"
#include "text/gbk.h"

using namespace vex;
using vex::test::gbk;

namespace {

using Listed = std::vector<std::pair<std::string, std::string>>;  // question, answer

// Copies the bytes into a buffer of their own and hands that to the HeldBytes, so the result
// doesn't depend on the caller's string staying alive. An empty bank works too: the array then has
// length 0 and nothing is copied.
platform::SharedBytes held(std::string_view bytes) {
    auto data = std::make_unique<char[]>(bytes.size());
    std::memcpy(data.get(), bytes.data(), bytes.size());
    return std::make_shared<const platform::HeldBytes>(std::move(data), bytes.size());
}

// A way the bank is scanned: a path, in parts or whole, with the index or not.
struct Way {
    bank::SimilarPath path;
    std::size_t parts;
    bool index;
};

// Crosses each path similarPaths gives with 1, 2 and 5 parts, without and with the index: six ways
// for a path. A path added there is scanned by these tests with no change here.
std::vector<Way> ways() {
    std::vector<Way> out;
    for (const auto path : bank::similarPaths())
        for (const std::size_t parts : {1, 2, 5})
            for (const bool index : {false, true}) out.push_back({path, parts, index});
    return out;
}

// Names the way in a failure message. Any path other than Plain is called AVX2, so a third path
// would need a name of its own here.
std::string wayName(const Way& w) {
    return std::string(w.path == bank::SimilarPath::Plain ? "plain" : "AVX2") + ", " +
           std::to_string(w.parts) + " parts" + (w.index ? ", index" : "");
}

// What findSimilar lists, and where each question row lies in the bank.
Listed findRows(const platform::SharedBytes& bytes, const bank::PinyinIndex* index,
                const bank::SimilarQuery& query, const Way& way, std::vector<std::size_t>* at) {
    platform::Rows questions, answers;
    bank::findSimilar(bytes, index, query, questions, answers, {way.path, way.parts, 1});
    // Questions and answers are paired by row number below, so a difference in length has to stop
    // the test before the loop.
    REQUIRE(questions.size() == answers.size());
    Listed out;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        const auto row = static_cast<std::ptrdiff_t>(i);
        out.emplace_back(questions.at(row), answers.at(row));
        // The offset is the distance of the row's first byte from the start of the bank. That
        // holds only because the question rows are views into these same bytes; a row copied
        // elsewhere would make the subtraction meaningless.
        if (at)
            at->push_back(
                static_cast<std::size_t>(questions.at(row).data() - bytes->view().data()));
    }
    return out;
}

// The line at offset, and the line after it ("" when none).
std::pair<std::string, std::string> lineAndNext(std::string_view bank, std::size_t offset) {
    // Gives where the line starting at from ends: the offset of its CR or LF, or the bank's size
    // when the line is the last and has no break.
    const auto lineAt = [&](std::size_t from) {
        std::size_t end = from;
        while (end < bank.size() && bank[end] != '\n' && bank[end] != '\r') ++end;
        return end;
    };
    const std::size_t end = lineAt(offset);
    // CR LF is stepped over as one break, a lone CR or LF as one byte. In "Q(a\r\nb" the first
    // line ends at 3 and the next starts at 5. At the end of the bank the substr is empty and next
    // lands past the end, which the check below turns into an empty answer.
    std::size_t next = end + (bank.substr(end, 2) == "\r\n" ? 2 : 1);
    if (next >= bank.size()) return {std::string(bank.substr(offset, end - offset)), ""};
    return {std::string(bank.substr(offset, end - offset)),
            std::string(bank.substr(next, lineAt(next) - next))};
}

// Checks every way against similarPlainly; gives what they list.
Listed checkEveryWay(std::string_view bank, std::string_view keyword) {
    // The plain rule gives only offsets, already in listing order. The texts are cut from the bank
    // by lineAndNext, so the expected rows owe nothing to findSimilar. Since the result is this
    // plain listing, a caller that compares it with written rows tests the plain rule, while the
    // loop ties each way to it.
    const std::vector<std::size_t> plain = bank::similarPlainly(keyword, bank);
    Listed expected;
    for (const std::size_t at : plain) expected.push_back(lineAndNext(bank, at));
    const platform::SharedBytes bytes = held(bank);
    const bank::PinyinIndex index(bytes);
    const bank::SimilarQuery query(keyword);
    for (const Way& way : ways()) {
        CAPTURE(wayName(way));
        // Offsets are compared as well as texts, because a bank may hold the same question and
        // answer twice, and then the texts alone wouldn't show which of them was listed, or in
        // what order.
        std::vector<std::size_t> at;
        CHECK(findRows(bytes, way.index ? &index : nullptr, query, way, &at) == expected);
        CHECK(at == plain);
    }
    return expected;
}

Listed gbkRows(std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> rows) {
    Listed out;
    for (const auto& [q, a] : rows) out.emplace_back(gbk(q), gbk(a));
    return out;
}

// The row with each marked range in square brackets, as UTF-16.
std::u16string marked(std::string_view row, const std::vector<bank::ByteRange>& ranges) {
    std::string out;
    std::size_t at = 0;
    for (const auto& [from, to] : ranges) {
        out.append(row.substr(at, from - at)).append("[").append(row.substr(from, to - from));
        out.append("]");
        at = to;
    }
    out.append(row.substr(at));
    return platform::gbkToUtf16(out);
}

}  // namespace

// Whether a keyword is searchable depends on its characters once punctuation and symbols are
// skipped, not on its pairs: three characters with two pairs are refused, while 长城 written three
// times also has two pairs, 长城 and 城长, and is accepted. The threshold stays at 2 for one to four
// pairs, then is 3 for nine and 5 for fourteen.
TEST_CASE("a keyword's pairs, the threshold, and whether it is searchable") {
    struct Case {
        const char* name;
        std::u16string keyword;
        bool searchable;
        std::size_t pairs, threshold;
    };
    const Case cases[] = {
        {"two characters", u"长城", false, 1, 2},
        {"three, punctuation skipped", u"长，城！吗？", false, 2, 2},
        {"four letters", u"abcd", true, 3, 2},
        {"pairs counted once", u"长城长城长城", true, 2, 2},
        {"ten characters", u"一二三四五六七八九十", true, 9, 3},
        {"fifteen characters", u"哪个误我自用味回已国自才种出好", true, 14, 5},
        {"full-width letters and digits as ASCII, case ignored", u"ａＢ,c1１", true, 4, 2},
        {"symbols skipped", u"※长★城◎门", false, 2, 2},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const bank::SimilarQuery query(gbk(c.keyword));
        CHECK(query.searchable() == c.searchable);
        CHECK(query.pairCount() == c.pairs);
        CHECK(query.threshold() == c.threshold);
    }
}

// The score is tested by itself, without a bank or the threshold, so 0 and 1 are results here too.
// The eight-character keyword has seven pairs. 长城 three times scores 1, as its other pair 城长 isn't
// in the keyword.
TEST_CASE("a question scores the keyword's pairs it holds as neighbours") {
    struct Case {
        const char* name;
        std::u16string keyword, line;
        std::size_t score;
    };
    const Case cases[] = {
        {"all pairs", u"长城位于中国北方", u"Q(长城位于中国北方", 7},
        {"a pair twice counts once", u"长城位于中国北方", u"Q(长城长城长城", 1},
        {"punctuation between neighbours", u"长城位于中国北方", u"Q(长，城！位“于”中 国.北-方", 7},
        {"an ASCII letter parts them", u"长城位于中国北方", u"Q(长x城", 0},
        {"the marker is not the question's", u"q长城位", u"Q(长城位", 2},
        {"letters in any case and width", u"abc长城", u"Q(ＡbＣ长城", 4},
        {"full-width digits", u"第3题长城", u"Q(第３题：长城", 4},
        {"reversed pairs are other pairs", u"长城位于", u"Q(于位城长", 0},
        {"without the marker: the whole line", u"长城位于", u"长城位于", 3},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(bank::SimilarQuery(gbk(c.keyword)).score(gbk(c.line)) == c.score);
    }
}

// Each written listing is compared with what checkEveryWay returns, so a wrong rule shows here
// even if all the ways agree with one another.
TEST_CASE("the similar questions of written banks, on every path and plainly") {
    struct Case {
        const char* name;
        std::u16string keyword, bank;
        Listed listed;
    };
    // Against the seven pairs of 长城位于中国北方 these score 3, 3, 5, 4 and 4 in bank order. The listing
    // is therefore 丙 (5), 丁 and 戊 (4), 甲 and 乙 (3), and both ties keep the order of the bank.
    const std::u16string ties =
        u"Q(中国北方\n甲\nQ(长城位于\n乙\nQ(长城位于中国\n丙\nQ(位于中国北\n丁\nQ("
        u"北方长城位于\n戊\n";
    // An edit costs the pairs it touches. Dropping 中 from the eight characters loses 于中 and 中国 and
    // leaves 5 of 7; putting 在 before 中 loses only 于中 and leaves 6. A line sharing just 中国, such
    // as 长江流经中国南方, scores 1 and is not listed.
    const Case cases[] = {
        {"a character changed", u"长城住于中国北方",
         u"Q(长江流经中国南方\n答：错\nQ(长城位于中国北方\n答：对\n",
         gbkRows({{u"Q(长城位于中国北方", u"答：对"}})},
        {"one missing", u"长城位于中国北方", u"Q(长城位于国北方\n对\nQ(长江流经中国南方\n错\n",
         gbkRows({{u"Q(长城位于国北方", u"对"}})},
        {"one extra", u"长城位于中国北方", u"Q(长城位于在中国北方\n对\n",
         gbkRows({{u"Q(长城位于在中国北方", u"对"}})},
        {"higher scores first", u"长城位于中国北方",
         u"Q(长城位于国北方\n5\nQ(长城位于在中国北方\n6\nQ(长城位于中国北方\n7\n",
         gbkRows({{u"Q(长城位于中国北方", u"7"},
                  {u"Q(长城位于在中国北方", u"6"},
                  {u"Q(长城位于国北方", u"5"}})},
        {"ASCII punctuation in the keyword, full-width in the question", u"长城,位于中国.北方",
         u"Q(长城，位于中国。北方！\n对\n", gbkRows({{u"Q(长城，位于中国。北方！", u"对"}})},
        {"full-width punctuation in the keyword, ASCII in the question", u"长城，位于：中国北方",
         u"Q(长城, 位于 中国-北方?\n对\n", gbkRows({{u"Q(长城, 位于 中国-北方?", u"对"}})},
        {"a question number before the question", u"长城位于中国北方",
         u"Q(3.长城在哪\n北\nQ(第3题：长城位于中国北方\n对\n",
         gbkRows({{u"Q(第3题：长城位于中国北方", u"对"}})},
        {"letters in either case and width", u"ABC长城",
         u"Q(abc长城\n1\nQ(ＡＢｃ长城\n2\nQ(xyz长城\n3\n",
         gbkRows({{u"Q(abc长城", u"1"}, {u"Q(ＡＢｃ长城", u"2"}})},
        {"too few characters", u"长城吗", u"Q(长城吗\n对\n", {}},
        {"too few once punctuation is skipped", u"长，城！吗", u"Q(长城吗\n对\n", {}},
        {"nothing similar", u"长城位于中国北方", u"Q(熊猫吃竹子\n对\nQ(长城\n错\n", {}},
        {"ties in bank order", u"长城位于中国北方", ties,
         gbkRows({{u"Q(长城位于中国", u"丙"},
                  {u"Q(位于中国北", u"丁"},
                  {u"Q(北方长城位于", u"戊"},
                  {u"Q(中国北方", u"甲"},
                  {u"Q(长城位于", u"乙"}})},
        {"four-byte ideographs; other four-byte characters skipped", u"𠀀㐀长城",
         u"Q(𠀀Ā㐀长\n1\nQ(𠀁㐀长城\n2\nQ(𠀀㐀长城\n3\nQ(𠀀Ā\n4\n",
         gbkRows({{u"Q(𠀀㐀长城", u"3"}, {u"Q(𠀀Ā㐀长", u"1"}, {u"Q(𠀁㐀长城", u"2"}})},
        {"the last question line without an answer", u"长城位于中国北方",
         u"Q(熊猫\n竹子\nQ(长城位于中国北方", gbkRows({{u"Q(长城位于中国北方", u""}})},
        {"the last question line ending in a break", u"长城位于中国北方", u"Q(长城位于中国北方\r\n",
         gbkRows({{u"Q(长城位于中国北方", u""}})},
        {"CR LF and lone CR breaks", u"长城位于中国北方",
         u"Q(长城位于中国北方\r\n对\rQ(长城位于中国\r\n错\r\n",
         gbkRows({{u"Q(长城位于中国北方", u"对"}, {u"Q(长城位于中国", u"错"}})},
        {"a question line right after another is a question too", u"长城位于中国北方",
         u"Q(长城位于中国北方\nQ(长城位于中国\n对\n",
         gbkRows({{u"Q(长城位于中国北方", u"Q(长城位于中国"}, {u"Q(长城位于中国", u"对"}})},
        {"only lines beginning with Q( are questions",
         u"长城位于中国北方",
         u" Q(长城位于中国北方\nq(长城位于中国北方\n长城位于中国北方\n",
         {}},
    };
    // The four-byte case tests what its name says only if these characters really take four bytes
    // in the bank, so the test stops here otherwise.
    REQUIRE(gbk(u"Ā").size() == 4);
    REQUIRE(gbk(u"𠀀").size() == 4);
    REQUIRE(gbk(u"㐀").size() == 4);
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(checkEveryWay(gbk(c.bank), gbk(c.keyword)) == c.listed);
    }
}

// Equal questions are told apart by their answers, which are the line numbers. A listing that took
// the wrong ones among equals would thus differ even though the question texts are the same.
TEST_CASE("at most 20 similar questions: the best, then the first among equals") {
    // 25 lines of score 3, then 5 of score 7 and 2 of score 5 between them.
    std::string bank;
    Listed expected7, expected5, expected3;
    for (int i = 0; i < 32; ++i) {
        const std::string answer = std::to_string(i);
        std::string q = gbk(u"Q(长城位于");
        if (i % 6 == 5) q = gbk(u"Q(长城位于中国北方");
        if (i == 8 || i == 20) q = gbk(u"Q(长城位于中国");
        bank += q + "\n" + answer + "\n";
        (q.size() == 18   ? expected7
         : q.size() == 14 ? expected5
                          : expected3)
            .emplace_back(q, answer);
    }
    REQUIRE(expected7.size() == 5);
    REQUIRE(expected5.size() == 2);
    Listed expected = expected7;
    expected.insert(expected.end(), expected5.begin(), expected5.end());
    // 5 and 2 rows leave room for 13 of the 25 with score 3, and these must be the earliest in the
    // bank.
    expected.insert(expected.end(), expected3.begin(), expected3.begin() + 13);
    REQUIRE(expected.size() == bank::kMaxSimilarRows);
    CHECK(checkEveryWay(bank, gbk(u"长城位于中国北方")) == expected);
}

// A mark covers characters, not pairs: neighbours that are both marked share one range, while
// skipped punctuation between them splits it. 门 in 长城门位于 stays unmarked because neither 城门 nor 门位
// is a pair of the keyword.
TEST_CASE("the marks: the characters of every pair of the keyword in the row") {
    struct Case {
        const char* name;
        std::u16string keyword, row, marked;
    };
    const Case cases[] = {
        {"pairs, punctuation between them unmarked", u"长城位于中国北方", u"Q(长城，在中国北方",
         u"Q([长城]，在[中国北方]"},
        {"neighbours across punctuation", u"长城位于", u"Q(长，城", u"Q([长]，[城]"},
        {"a character of no pair unmarked", u"长城位于", u"Q(长城门位于", u"Q([长城]门[位于]"},
        {"letters in any case and width", u"abc长城", u"Q(ａBｃ长城吗", u"Q([ａBｃ长城]吗"},
        {"the marker is not marked", u"qabc", u"Q(qabc", u"Q([qabc]"},
        {"a row without the marker: all of it", u"中国北方", u"答：中国北方", u"答：[中国北方]"},
        {"nothing", u"中国北方", u"Q(北国中", u"Q(北国中"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const std::string row = gbk(c.row);
        std::vector<bank::ByteRange> ranges{{0, 1}};  // replaced, not added to
        bank::SimilarQuery(gbk(c.keyword)).markRanges(row, ranges);
        CHECK(marked(row, ranges) == c.marked);
        std::vector<bank::ByteRange> viaMarker;
        // The callable from similarMarksFor has to give the same ranges as markRanges called
        // directly.
        bank::similarMarksFor(gbk(c.keyword))(row, viaMarker);
        CHECK(viaMarker == ranges);
    }
    // Only the shown part of a long row is marked.
    const std::string longRow =
        "Q(" + std::string(platform::kMaxShownBytes, 'x') + gbk(u"中国北方");
    // The marker and the x's already take up more than kMaxShownBytes, so 中国北方 begins beyond the
    // shown part and, though it matches the keyword entirely, must yield no range.
    std::vector<bank::ByteRange> ranges;
    bank::SimilarQuery(gbk(u"中国北方")).markRanges(longRow, ranges);
    CHECK(ranges.empty());
}

TEST_CASE("findSimilar lists what the rule written plainly lists, over generated banks") {
    // Pieces of text: a few Chinese characters (so that pairs recur), letters and
    // digits in both widths and cases, punctuation and symbols, four-byte
    // characters, broken bytes, and the marker inside a line.
    const std::vector<std::string> pieces = [] {
        std::vector<std::string> p;
        for (const char16_t* s : {u"长", u"城", u"位", u"于", u"中", u"国", u"北", u"方", u"的",
                                  u"是", u"a",  u"A",  u"ａ", u"Ｂ", u"b",  u"1",  u"１", u"，",
                                  u",",  u" ",  u"。", u"※",  u"𠀀", u"㐀", u"Ā",  u"Q(", u"？"})
            p.push_back(gbk(s));
        // Broken bytes aren't separated from what follows: a lead byte may take the first byte of
        // the next piece as its trail byte, so joined pieces can read as other characters than the
        // ones picked.
        p.push_back("\x81");      // a lead byte alone
        p.push_back("\xFF");      // no character
        p.push_back("\x81\x30");  // a four-byte character cut short
        return p;
    }();
    // The seed is fixed so that a failing round, named by CAPTURE, comes up again on the next run.
    std::mt19937 random(20240611);
    // Gives 0 to n - 1. n must not be 0, which is why callers add 1 to a size that may be 0 or
    // check first that the list isn't empty.
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    using Text = std::vector<std::size_t>;  // pieces
    const auto text = [&](std::size_t length) {
        Text t;
        for (std::size_t k = 0; k < length; ++k) t.push_back(pick(pieces.size()));
        return t;
    };
    // Some pieces changed, dropped or added.
    const auto changed = [&](Text t) {
        // Makes 0 to 3 changes. The position may be one past the last piece: an insertion then
        // appends, while a replacement or removal does nothing. This also lets an empty text
        // through.
        for (std::size_t changes = pick(4); changes > 0; --changes) {
            const std::size_t at = pick(t.size() + 1);
            switch (pick(3)) {
                case 0:
                    if (at < t.size()) t[at] = pick(pieces.size());
                    break;
                case 1:
                    if (at < t.size()) t.erase(t.begin() + static_cast<std::ptrdiff_t>(at));
                    break;
                default:
                    t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), pick(pieces.size()));
            }
        }
        return t;
    };
    const auto bytes = [&](const Text& t) {
        std::string out;
        for (const std::size_t piece : t) out += pieces[piece];
        return out;
    };
    const char* breaks[] = {"\n", "\n", "\n", "\r\n", "\r"};
    // Counts the rounds that listed anything and those that filled the list. Without them the test
    // could pass on empty listings alone, comparing nothing with nothing.
    std::size_t listedSome = 0, full = 0;
    for (int round = 0; round < 400; ++round) {
        CAPTURE(round);
        // Every other bank holds variants of one question, as a real bank holds
        // questions that differ in a few characters.
        const bool variants = round % 2 == 1;
        const Text base = text(5 + pick(40));
        std::vector<Text> questions;
        std::string bank;
        // May be 0, so an empty bank is among those scanned.
        const std::size_t lines = pick(variants ? 150 : 80);
        for (std::size_t k = 0; k < lines; ++k) {
            std::string line;
            switch (pick(6)) {
                case 0:  // an answer, or noise
                    // The lower-case marker never makes a question. Without it the text may still
                    // begin with the piece Q( and so be a question line that isn't in questions;
                    // that does no harm, as the expected rows are read from the finished bank.
                    line = (pick(2) ? "" : "q(") + bytes(text(pick(6)));
                    break;
                case 1:
                    // With no earlier question to repeat, control falls through and a new one is
                    // made. Repeats give equal scores at different offsets, which tests the order
                    // of ties.
                    if (!questions.empty()) {  // a question again
                        line = "Q(" + bytes(questions[pick(questions.size())]);
                        break;
                    }
                    [[fallthrough]];
                default:
                    questions.push_back(variants ? changed(base) : text(pick(50)));
                    line = "Q(" + bytes(questions.back());
            }
            bank += line;
            // The last line gets its break only half the time, so banks end both with and without
            // one. An empty line after a lone CR can also join it to a following LF as a single CR
            // LF.
            if (k + 1 < lines || pick(2)) bank += breaks[pick(5)];
        }
        // A keyword: a piece of a question, changed, or any text.
        std::string keyword;
        if (!questions.empty() && pick(4)) {
            const Text& q = questions[pick(questions.size())];
            // Start and length may both reach the end of the question, so the piece can be empty
            // or the whole of it. The added 1 keeps the argument of pick above 0.
            const std::size_t from = pick(q.size() + 1);
            const Text part(
                q.begin() + static_cast<std::ptrdiff_t>(from),
                q.begin() + static_cast<std::ptrdiff_t>(from + pick(q.size() - from + 1)));
            keyword = bytes(changed(part));
        } else {
            // 0 to 11 pieces unrelated to any question, so keywords too short to search are tried
            // as well.
            keyword = bytes(text(pick(12)));
        }
        const Listed listed = checkEveryWay(bank, keyword);
        if (!listed.empty()) ++listedSome;
        if (listed.size() == bank::kMaxSimilarRows) ++full;
    }
    // The generated banks reach the cases that matter.
    CHECK(listedSome > 100);
    CHECK(full > 30);
}
