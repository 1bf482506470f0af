// The line reader, the question-line test and the keyword scan over bank files.

#include <doctest/doctest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "bank/bank_file.h"
#include "search/byte_search.h"
#include "search/line_format.h"
#include "search/pinyin_index.h"
#include "search/scanner.h"
#include "support/common.h"
#include "text/line_file.h"

using namespace vex;
using platform::LineFile;
using platform::Rows;
using vex::test::gbk;
using Lines = std::vector<std::string>;
using ScanPath = bank::PinyinIndex::ScanPath;

namespace {

std::filesystem::path writeTemp(const test::TempDir& dir, std::string_view content) {
    const auto path = dir.path() / "bank.tk";
    test::writeFile(path, content);
    return path;
}

Lines readAllLines(const std::filesystem::path& path) {
    LineFile file(path);
    Lines lines;
    while (!file.atEndOfFile()) lines.push_back(file.readLine());
    return lines;
}

Lines all(const Rows& rows) {
    Lines out;
    for (std::size_t i = 0; i < rows.size(); ++i)
        out.emplace_back(rows.at(static_cast<std::ptrdiff_t>(i)));
    return out;
}

Lines gbkLines(std::initializer_list<std::u16string_view> texts) {
    Lines out;
    for (auto t : texts) out.push_back(gbk(t));
    return out;
}

platform::SharedBytes held(std::string_view bytes) {
    auto data = std::make_unique<char[]>(bytes.size());
    std::memcpy(data.get(), bytes.data(), bytes.size());
    return std::make_shared<const platform::HeldBytes>(std::move(data), bytes.size());
}

// A way a bank is scanned: without the pinyin index (no path), or with it by a
// scan path, its transcript whole or cut into as many parts as it allows.
struct Way {
    std::optional<ScanPath> path;
    bool parts = false;
};

// Every way this processor can run.
std::vector<Way> scanWays() {
    std::vector<Way> ways{{}};
    for (const ScanPath path : bank::PinyinIndex::scanPaths())
        for (const bool parts : {false, true}) ways.push_back({path, parts});
    return ways;
}

std::string wayName(std::optional<ScanPath> path) {
    if (!path) return "without index";
    switch (*path) {
        case ScanPath::Plain:
            return "plain";
        case ScanPath::Avx2:
            return "AVX2";
        case ScanPath::Vbmi:
            return "AVX-512 VBMI";
    }
    return "?";
}

std::string wayName(const Way& way) {
    return wayName(way.path) + (way.parts ? ", in parts" : "");
}

// Checks that the index lists what the plainly stated rule lists for query, on
// every scan path this processor can run; whether the rule lists anything.
bool checkEveryPath(LineFile& file, bank::PinyinIndex& index, const bank::Query& query) {
    Rows refQ, refA;
    bank::scanLineByLine(file, query, refQ, refA);
    for (const Way& way : scanWays()) {
        if (!way.path) continue;
        CAPTURE(wayName(way));
        index.setScanPath(*way.path);
        index.setMinPartBytes(way.parts ? 1 : bank::PinyinIndex::kMinPartBytes);
        Rows q, a;
        bank::scanBank(file.sharedBytes(), &index, query, q, a);
        CHECK(all(q) == all(refQ));
        CHECK(all(a) == all(refA));
    }
    index.setMinPartBytes(bank::PinyinIndex::kMinPartBytes);
    return refQ.size() > 0;
}

// The scan of bank, with its pinyin index scanned the way given if it has a path.
void scanString(std::string_view bank, const bank::Query& query, Rows& q, Rows& a, const Way& way) {
    const platform::SharedBytes bytes = held(bank);
    bank::PinyinIndex index(bytes);
    if (way.path) index.setScanPath(*way.path);
    if (way.parts) index.setMinPartBytes(1);
    bank::scanBank(bytes, way.path ? &index : nullptr, query, q, a);
}

// A bank of more characters than the index has bytes for classes, so that it
// writes some with a digit and a bucket: lines of every GBK/2 hanzi, with letters
// and commas between.
std::string rareSetsBank() {
    std::string bank;
    std::mt19937 rng(7);
    for (unsigned lead = 0xB0; lead <= 0xF7; ++lead) {
        std::string line = "Q(";
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            line += static_cast<char>(lead);
            line += static_cast<char>(trail);
            if (rng() % 7 == 0) line += rng() % 2 ? "A" : "\xA3\xAC";  // a letter, a comma
            if (line.size() > 40) {
                bank += line + "\n" + (rng() % 3 ? "answer\n" : "");
                line = "Q(";
            }
        }
        bank += line + "\n";
    }
    return bank;
}

}  // namespace

TEST_CASE("the line reader splits at LF, CRLF and a lone CR") {
    struct Case {
        const char* name;
        std::string content;
        Lines lines;
    };
    const std::string longLine(3 * 1024 * 1024 + 7, 'x');
    // The CR is the last byte of the first block and its LF the first of the next.
    const std::string edge((1 << 20) - 1, 'y');
    const Case cases[] = {
        {"LF", "a\nb\n", {"a", "b"}},
        {"CRLF", "a\r\nb\r\n", {"a", "b"}},
        {"lone CR", "a\rb\r", {"a", "b"}},
        {"mixed", "a\rb\r\nc\nd", {"a", "b", "c", "d"}},
        {"last line without break", "a\nQ(x", {"a", "Q(x"}},
        {"empty lines", "\n\na\n\n", {"", "", "a", ""}},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"empty file", "", {}},
        {"only a break", "\r\n", {""}},
        {"NUL bytes inside",
         std::string("a\0b\n\0\n", 6),
         {std::string("a\0b", 3), std::string("\0", 1)}},
        {"line longer than the buffer", longLine + "\nQ(", {longLine, "Q("}},
        {"CRLF across blocks", edge + "\r\nz", {edge, "z"}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CHECK(readAllLines(writeTemp(dir, c.content)) == c.lines);
    }
}

TEST_CASE("the line reader reads from the first line after a rewind") {
    test::TempDir dir;
    LineFile file(writeTemp(dir, "one\ntwo\n"));
    CHECK(file.readLine() == "one");
    CHECK(file.readLine() == "two");
    CHECK(file.atEndOfFile());
    CHECK(file.readLine().empty());  // past the end: empty
    file.rewindFile();
    CHECK_FALSE(file.atEndOfFile());
    CHECK(file.readLine() == "one");
}

TEST_CASE("a file that is not open acts as an empty one") {
    test::TempDir dir;
    LineFile file(dir.path() / "missing" / bank::bankFileName);
    CHECK_FALSE(file.isOpen());
    CHECK(file.atEndOfFile());
    CHECK(file.readLine().empty());
    file.rewindFile();
    file.closeFile();
    CHECK(file.atEndOfFile());
}

TEST_CASE("rows made room for ahead keep the rows they hold") {
    platform::Rows rows;
    rows.referTo(std::make_shared<const platform::HeldBytes>(std::string("Q(one\nA\nQ(two")));
    rows.append("copied");
    rows.appendLine(0);
    rows.appendLineAfter(0);
    rows.prepare(3 << 20);  // past a large page, so the large allocation is taken
    REQUIRE(rows.size() == 3);
    CHECK(rows.at(0) == "copied");
    CHECK(rows.at(1) == "Q(one");
    CHECK(rows.at(2) == "A");
    rows.appendLine(8);
    CHECK(rows.at(3) == "Q(two");
    rows.prepare(1);  // less than it has: nothing changes
    CHECK(rows.size() == 4);
}

TEST_CASE("a question line begins with Q(") {
    struct Case {
        std::string line;
        bool question;
    };
    const Case cases[] = {
        {"Q(", true}, {"Q(x", true},         {"q(x", false}, {" Q(x", false},
        {"Q", false}, {gbk(u"Q（x"), false}, {"", false},    {"<p>Q(x", false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.line);
        CHECK(bank::isQuestionLine(c.line) == c.question);
    }
}

TEST_CASE("the scan applies the match rule") {
    struct Case {
        const char* name;
        const char* bank;
        std::u16string keyword;
        Lines questions, answers;
    };
    const char* rules = "rules_lf.gbk";
    const Case cases[] = {
        {"plain match", rules, u"唯一", gbkLines({u"Q(唯一题目是什么？"}),
         gbkLines({u"答：只有一个"})},
        {"only in an answer line", rules, u"凤凰", {}, {}},
        {"in question and answer: one row", rules, u"麒麟", gbkLines({u"Q(双重出现的麒麟是什么"}),
         gbkLines({u"答：麒麟"})},
        {"two questions, first matches", rules, u"龙舟", gbkLines({u"Q(连续问题一 龙舟"}),
         gbkLines({u"Q(连续问题二 龙舟 也在这里"})},
        {"two questions, only second matches", rules, u"飞燕", gbkLines({u"Q(后一题匹配 飞燕"}),
         gbkLines({u"答：飞燕答案"})},
        {"followed by an empty line; not-question lines skipped",
         rules,
         u"白鹤",
         gbkLines({u"Q(后面是空行 白鹤"}),
         {""}},
        {"case: Boss", rules, u"Boss", gbkLines({u"Q(大小写 Boss 战"}),
         gbkLines({u"答：boss 小写"})},
        {"case: boss", rules, u"boss", gbkLines({u"Q(大小写 boss 战"}), gbkLines({u"答：Boss"})},
        {"鸢 across 答案 boundary", rules, u"鸢", {}, {}},
        {"@ inside 丂", rules, u"@", {}, {}},
        {"lower-case marker", rules, u"q(", {}, {}},
        {"marker matches every question", rules, u"Q(",
         gbkLines({u"Q(唯一题目是什么？", u"Q(问题甲", u"Q(双重出现的麒麟是什么",
                   u"Q(连续问题一 龙舟", u"Q(前一题不匹配", u"Q(后面是空行 白鹤",
                   u"Q(大小写 Boss 战", u"Q(大小写 boss 战", u"Q(标准答案是什么", u"Q(丂字怎么读"}),
         gbkLines({u"答：只有一个", u"答：仅在答案里出现的词：凤凰", u"答：麒麟",
                   u"Q(连续问题二 龙舟 也在这里", u"Q(后一题匹配 飞燕", u"", u"答：boss 小写",
                   u"答：Boss", u"答：对", u"答：kao"})},
        {"last line, no break", "last_line.gbk", u"黄河",
         gbkLines({u"Q(第一题 黄河", u"Q(最后一题 黄河"}), gbkLines({u"答：长江", u""})},
        {"only the last line", "last_line.gbk", u"最后", gbkLines({u"Q(最后一题 黄河"}), {""}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        CAPTURE(c.name);
        LineFile file(writeTemp(dir, test::fixture(c.bank)));
        for (const bool pinyin : {false, true}) {
            const bank::Query query{gbk(c.keyword), pinyin};
            Rows q, a;
            bank::scanBank(file.sharedBytes(), nullptr, query, q, a);
            CHECK(all(q) == c.questions);
            CHECK(all(a) == c.answers);
            bank::PinyinIndex index(file.sharedBytes());
            for (const ScanPath path : bank::PinyinIndex::scanPaths()) {
                CAPTURE(wayName(path));
                index.setScanPath(path);
                Rows iq, ia;
                bank::scanBank(file.sharedBytes(), &index, query, iq, ia);
                CHECK(all(iq) == c.questions);
                CHECK(all(ia) == c.answers);
            }
            Rows refQ, refA;
            bank::scanLineByLine(file, query, refQ, refA);
            CHECK(all(refQ) == c.questions);
            CHECK(all(refA) == c.answers);
        }
    }
}

// Characters outside GBK take four bytes (lead, digit, lead, digit): a keyword is
// found at their boundaries only, never at a digit or a lead byte inside them.
// 𠮷 is 95 34 B2 35 and 䶵 82 35 87 38, so B2 35 82 35 straddles the two.
TEST_CASE("the scan applies the four-byte rule") {
    const std::string bank =
        gbk(u"Q(𠮷字怎么读\n答：吉的异体\nQ(𠮷䶵连写\n答：4\nQ(数字4和5\n答：对\n"
            u"Q(答案是𠮷\n答：吉\n");
    struct Case {
        const char* name;
        std::string keyword;
        Lines questions;
    };
    const Case cases[] = {
        {"𠮷 at the start and the end", gbk(u"𠮷"),
         gbkLines({u"Q(𠮷字怎么读", u"Q(𠮷䶵连写", u"Q(答案是𠮷"})},
        {"𠮷 and the character after it", gbk(u"𠮷字"), gbkLines({u"Q(𠮷字怎么读"})},
        {"two four-byte characters", gbk(u"𠮷䶵"), gbkLines({u"Q(𠮷䶵连写"})},
        {"a GBK character after 𠮷", gbk(u"是𠮷"), gbkLines({u"Q(答案是𠮷"})},
        {"a digit only where it stands alone", "4", gbkLines({u"Q(数字4和5"})},
        {"the other digit too", "5", gbkLines({u"Q(数字4和5"})},
        {"a lead byte and a digit inside 𠮷", "\xB2\x35", {}},
        {"four bytes across 𠮷 and 䶵", "\xB2\x35\x82\x35", {}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        const bank::Query query{c.keyword, true};
        for (const auto way : scanWays()) {
            CAPTURE(wayName(way));
            Rows q, a;
            scanString(bank, query, q, a, way);
            CHECK(all(q) == c.questions);
        }
        LineFile file(writeTemp(dir, bank));
        Rows refQ, refA;
        bank::scanLineByLine(file, query, refQ, refA);
        CHECK(all(refQ) == c.questions);
    }
}

TEST_CASE("every kind of line break gives the same rows") {
    const std::string lf = test::fixture("rules_lf.gbk");
    for (const char* name : {"rules_crlf.gbk", "rules_cr.gbk"}) {
        const std::string other = test::fixture(name);
        for (const char16_t* kw : {u"Q(", u"白鹤", u"龙舟", u"飞燕", u"boss", u"唯一", u"bh"}) {
            for (const auto way : scanWays()) {
                CAPTURE(name);
                CAPTURE(wayName(way));
                const bank::Query query{gbk(kw), true};
                Rows q1, a1, q2, a2;
                scanString(lf, query, q1, a1, way);
                scanString(other, query, q2, a2, way);
                CHECK(all(q2) == all(q1));
                CHECK(all(a2) == all(a1));
            }
        }
    }
}

// The scan, with and without the pinyin index, against the line-by-line
// statement of the rule, on random banks made of the pieces that matter: markers,
// breaks of every kind, lead bytes, characters whose bytes straddle, four-byte
// characters, digits, NUL, polyphones, letters and both kinds of space.
// The byte search against std::string_view::find: needles shorter than, as long
// as and longer than its blocks of 64, put at every place of haystacks around
// the sizes where it hands over to the narrower loops, among bytes that begin
// and end false matches, at several alignments.
TEST_CASE("the byte search finds the first match wherever it is") {
    std::mt19937 rng(20261214);
    std::string buffer(64 + 300, 'x');
    for (const std::size_t m : {2, 3, 4, 5, 31, 32, 33, 63, 64, 65}) {
        std::string needle(m, 'm');
        needle.front() = 'A';
        needle.back() = 'Z';
        for (const std::size_t n : {m, std::size_t{127}, std::size_t{128}, std::size_t{129},
                                    std::size_t{191}, std::size_t{192}, std::size_t{300}}) {
            if (n < m) continue;
            for (const bool decoys : {false, true}) {
                for (const std::size_t offset : {0, 1, 31, 63}) {
                    std::string hay(n, 'x');
                    if (decoys)
                        for (char& c : hay) c = "AZm"[rng() % 3];
                    for (std::size_t at = 0; at <= n; ++at) {
                        std::string placed = hay;
                        if (at + m <= n) placed.replace(at, m, needle);
                        std::memcpy(buffer.data() + offset, placed.data(), n);
                        const std::string_view view(buffer.data() + offset, n);
                        CAPTURE(m);
                        CAPTURE(n);
                        CAPTURE(decoys);
                        CAPTURE(offset);
                        CAPTURE(at);
                        REQUIRE(bank::findBytes(view, needle) == view.find(needle));
                    }
                }
            }
        }
    }
}

TEST_CASE("the scan agrees with the line-by-line rule") {
    const std::vector<std::string> pieces = {"Q(",
                                             "Q(",
                                             "Q(",
                                             "q(",
                                             "\n",
                                             "\n",
                                             "\r",
                                             "\r\n",
                                             "\r\n",
                                             "a",
                                             "@",
                                             gbk(u"答案"),
                                             gbk(u"鸢"),
                                             gbk(u"丂"),
                                             "\x81",
                                             "\xB0",
                                             std::string("\0", 1),
                                             " ",
                                             gbk(u"麒麟"),
                                             gbk(u"行"),
                                             gbk(u"长城"),
                                             gbk(u"绿"),
                                             gbk(u"乐"),
                                             gbk(u"了"),
                                             gbk(u"　"),
                                             "Q",
                                             "q",
                                             "l",
                                             "in",
                                             "Hang",
                                             gbk(u"传"),
                                             gbk(u"嗯"),
                                             gbk(u"𠮷"),
                                             "4",
                                             "\x81\x30"};
    const std::vector<std::string> words = {
        "q",    "ql",    "qilin",    "QiLin",      "lv", "lu",       "xing",
        "hang", "zhuan", "chuan",    "cc",         "ng", "n",        "le",
        "a",    " ",     gbk(u"麒"), gbk(u"长城"), "Q(", gbk(u"　"), "liao"};
    std::mt19937 rng(20261213);
    const auto below = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    test::TempDir dir;
    for (int round = 0; round < 600; ++round) {
        std::string bank;
        const std::size_t n = below(round % 50 == 0 ? 2000 : 120);
        for (std::size_t i = 0; i < n; ++i) bank += pieces[below(pieces.size())];
        std::string keyword;
        const std::size_t k = below(4);
        for (std::size_t i = 0; i < k; ++i) {
            const std::string& p =
                below(2) ? words[below(words.size())] : pieces[below(pieces.size())];
            if (p.find_first_of("\r\n") == std::string::npos) keyword += p;
        }
        LineFile file(writeTemp(dir, bank));
        for (const bool pinyin : {true, false}) {
            const bank::Query query{keyword, pinyin};
            Rows refQ, refA;
            bank::scanLineByLine(file, query, refQ, refA);
            for (const auto way : scanWays()) {
                CAPTURE(round);
                CAPTURE(keyword);
                CAPTURE(pinyin);
                CAPTURE(wayName(way));
                Rows q, a;
                scanString(bank, query, q, a, way);
                REQUIRE(all(q) == all(refQ));
                REQUIRE(all(a) == all(refA));
            }
        }
    }
}

// The transcript's parts: whole lines, one after the other, none beginning with
// a line that may be the answer of the one before. The bank has more lines than
// the index marks at a time, runs of questions without answers between them, and
// other lines; every part count and every scan path finds what the rule finds.
TEST_CASE("the transcript is cut into parts that are scanned as the whole is") {
    std::string bankText;
    std::mt19937 rng(12);
    const std::vector<std::string> words = {gbk(u"麒麟"), gbk(u"长城"), gbk(u"村长"), "ab",
                                            gbk(u"行")};
    for (int i = 0; i < 9000; ++i) {
        bankText += "Q(" + words[rng() % words.size()] + words[rng() % words.size()] + "\n";
        if (rng() % 4 != 0) bankText += rng() % 5 ? gbk(u"答：长城\n") : "\n";
    }
    test::TempDir dir;
    LineFile file(writeTemp(dir, bankText));
    bank::PinyinIndex index(file.sharedBytes());
    const std::string_view transcript = index.transcript();
    const std::size_t lineCount = index.lines().size();
    for (const std::size_t n : {1, 2, 3, 7, 40}) {
        CAPTURE(n);
        for (const std::size_t minBytes :
             {std::size_t{1}, transcript.size() / 4, transcript.size()}) {
            CAPTURE(minBytes);
            index.setMinPartBytes(minBytes);
            const auto parts = index.parts(n);
            REQUIRE(!parts.empty());
            CHECK(parts.size() <= n);
            CHECK(parts.size() <= std::max<std::size_t>(1, transcript.size() / minBytes));
            if (n > 1 && minBytes == 1) CHECK(parts.size() == n);
            CHECK(parts.front().from == 0);
            CHECK(parts.front().firstLine == 0);
            CHECK(parts.back().to == transcript.size());
            CHECK(parts.back().endLine == lineCount);
            for (std::size_t k = 0; k < parts.size(); ++k) {
                CAPTURE(k);
                const auto& part = parts[k];
                CHECK(part.from < part.to);
                CHECK(part.firstLine < part.endLine);
                // As many line ends before it as lines.
                CHECK(static_cast<std::size_t>(std::count(
                          transcript.begin(),
                          transcript.begin() + static_cast<std::ptrdiff_t>(part.from),
                          static_cast<char>(bank::PinyinIndex::kLineEnd))) == part.firstLine);
                if (k == 0) continue;
                CHECK(part.from == parts[k - 1].to);
                CHECK(part.firstLine == parts[k - 1].endLine);
                CHECK(!index.followsQuestion(part.firstLine));
            }
        }
    }
    for (const char16_t* keyword : {u"ql", u"changcheng", u"cz ab", u"hang"}) {
        CAPTURE(gbk(keyword));
        CHECK(checkEveryPath(file, index, {gbk(keyword), true}));
    }
    // Questions only: no line can begin a part after the first.
    LineFile questionsOnly(writeTemp(dir, "Q(ab\nQ(ab\nQ(ab\nQ(ab\n"));
    bank::PinyinIndex questions(questionsOnly.sharedBytes());
    questions.setMinPartBytes(1);
    CHECK(questions.parts(2).size() == 1);
}

TEST_CASE("a keyword GBK cannot hold finds nothing") {
    Rows q, a;
    scanString(
        "Q(a\xFF"
        "b\nx\n",
        {std::string("a\xFF"), true}, q, a, {ScanPath::Plain});
    CHECK(q.size() == 0);
}

// A bank of more characters than the index has bytes for classes: the sets it
// writes with a digit and a bucket are read as exactly as the others.
TEST_CASE("the pinyin index finds characters of rare reading sets as the rule does") {
    test::TempDir dir;
    LineFile file(writeTemp(dir, rareSetsBank()));
    bank::PinyinIndex index(file.sharedBytes());
    const std::string_view transcript = index.transcript();
    REQUIRE(std::any_of(transcript.begin(), transcript.end(), [](char c) {
        return bank::PinyinIndex::isBucket(static_cast<std::uint8_t>(c));
    }));
    struct Case {
        const char* keyword;
        bool found;  // whether the rule lists any line
    };
    const Case cases[] = {
        {"a", true},
        {"zh", true},
        {"zhang", true},
        {"ql", true},
        {"xian", true},
        {"chuang", true},
        {"zz", true},
        {"lv", true},
        {"ng", true},
        // No character of this bank reads eng, and no characters in a row spell it.
        {"eng", false},
        {"qilin", true},
        // Nor do any spell changcheng: its lines go in code order, without 长城.
        {"changcheng", false},
        {"yige", true},
        {"A", true},
        {"Aa", true},
        {"bpm", true},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.keyword));
        CHECK(checkEveryPath(file, index, {c.keyword, true}) == c.found);
    }
}

// The pair the scan seeks is checked with the characters on either side of it:
// each line holds a match that needs none, or one of either kind (a character of
// one byte or of a digit and a bucket byte), beside lines where a neighbour
// cannot go on. The rare sets make 行 and 单 two-byte characters.
TEST_CASE("the characters around a pair decide as the rule does") {
    const std::vector<std::u16string> lines = {
        u"长城",     u"长城行",   u"行长城", u"蝉个城",   u"单个城", u"蝉个城行", u"个城",
        u"A个城",    u"蝉个A城",  u"长城长", u"长长城城", u"麒麟",   u"麒麟行",   u"麒行麟",
        u"麒行行麟", u"行麒麟",   u"行行麒", u"麒",       u"行",     u"城",       u"个城个城",
        u"长，城",   u"蝉个，城", u"禅个城", u"行个城行", u"单单城", u"钞个城"};
    std::string bank;
    for (const auto& line : lines) bank += "Q(" + gbk(line) + "\nanswer\n";
    bank += rareSetsBank();
    test::TempDir dir;
    LineFile file(writeTemp(dir, bank));
    bank::PinyinIndex index(file.sharedBytes());
    for (const std::string keyword : {"changcheng",
                                      "changchengxing",
                                      "xingchangcheng",
                                      "changecheng",
                                      "chang",
                                      "chan",
                                      "gecheng",
                                      "gc",
                                      "gch",
                                      "cgc",
                                      "cgch",
                                      "danch",
                                      "chgc",
                                      "qilin",
                                      "ql",
                                      "qil",
                                      "qilinxing",
                                      "qlx",
                                      "qlh",
                                      "qixinglin",
                                      "qxl",
                                      "qhhl",
                                      "xql",
                                      "hangq",
                                      "xxq",
                                      "hxq",
                                      "changc",
                                      "chengchang",
                                      "ccc",
                                      "cccc",
                                      "chaogecheng",
                                      "dandancheng",
                                      "shanshancheng",
                                      "xgcx"}) {
        CAPTURE(keyword);
        CHECK(checkEveryPath(file, index, {keyword, true}));
    }
}

// After a line is found the scan goes on from the line after it, or after its
// answer: most often inside the same block of 64 positions, else in a later one.
// Short question lines follow each other (each the answer of the one before),
// with long ones between that end blocks further on, and a second term that
// turns some found lines down.
TEST_CASE("the scan goes on from the right line after each line found") {
    std::string bank;
    std::mt19937 rng(11);
    const std::vector<std::string> pieces = {gbk(u"麒麟"), gbk(u"长城"), gbk(u"行"),
                                             "x",          "Q",          gbk(u"，")};
    for (int i = 0; i < 300; ++i) {
        std::string line = rng() % 3 ? "Q(" : "A(";
        const std::size_t n = rng() % 5 == 0 ? 40 + rng() % 60 : rng() % 4;
        for (std::size_t k = 0; k < n; ++k) line += pieces[rng() % pieces.size()];
        bank += line + "\n";
    }
    test::TempDir dir;
    LineFile file(writeTemp(dir, bank + rareSetsBank()));
    bank::PinyinIndex index(file.sharedBytes());
    for (const std::string keyword : {"ql", "qilin", "cc", "changcheng", "ql x", "x ql", "cc Q",
                                      "xing", "qilin changcheng", "h q"}) {
        CAPTURE(keyword);
        CHECK(checkEveryPath(file, index, {keyword, true}));
    }
}

// The vector paths look at 64 transcript positions at a time and carry what
// straddles two blocks by hand. The first question line's transcript begins at
// position 0, one byte a letter (f, in no keyword here), so its characters fall
// where each case needs them.
TEST_CASE("every scan path finds what straddles its blocks of 64 positions") {
    struct Case {
        const char* name;
        std::size_t fill;     // letters before the characters on the first line
        std::u16string text;  // the rest of the first question line
        std::vector<std::string> keywords;
        int bucketAt = -1;   // a transcript position that must hold a bucket byte
        int lineEndAt = -1;  // and one that must end a line
        bool rare = true;    // followed by the bank of rare reading sets
    };
    const Case cases[] = {
        {"a pair at 62 and 63", 62, u"麒麟", {"ql", "qilin", "qil"}},
        {"a pair across 63 and 64", 63, u"麒麟", {"ql", "qilin", "qil"}},
        {"a pair at 64 and 65", 64, u"麒麟", {"ql", "qilin"}},
        {"a pair whose second has its bucket byte at 64", 62, u"麒行", {"qx", "qh", "qixing"}, 64},
        {"a pair whose second has its bucket byte at 65", 63, u"麒行", {"qx", "qh", "qihang"}, 65},
        {"a pair whose first has its bucket byte at 63", 62, u"行麒", {"xq", "hq", "xingqi"}, 63},
        {"a character alone across 63 and 64", 63, u"行", {"xing", "hang"}, 64},
        {"a literal across 63 and 64", 63, u"ab麒", {"ab", "fab"}},
        {"a long literal across 63 and 64", 60, u"abcdefgh", {"abcdefgh", "cde"}},
        {"a line end at 63", 63, u"\nQ(麒麟", {"ql", "qilin"}, -1, 63},
        {"a line end at 64", 64, u"\nQ(麒麟", {"ql", "qilin"}, -1, 64},
        {"a transcript shorter than a block", 0, u"麒麟", {"ql", "qilin"}, -1, 2, false},
        {"a transcript that ends inside a block",
         90,
         u"麒麟",
         {"ql", "qilin", "lin"},
         -1,
         92,
         false},
        {"a match that ends the transcript at 63", 61, u"麒麟", {"ql", "lin"}, -1, 63, false},
        // The characters on either side of the pair.
        {"a third character at 64", 62, u"麒麟行", {"qilinxing", "qlx", "qilinh", "qlhang"}, 65},
        {"a third character with its bucket byte at 66",
         63,
         u"麒麟行",
         {"qilinxing", "qlh", "qilinha"},
         66},
        {"a third character at 64 after a second of two bytes",
         61,
         u"麒行麟",
         {"qixinglin", "qxl", "qhangl"},
         63},
        {"a character before the pair at 63", 63, u"蝉个城", {"changecheng", "changcheng", "cgc"}},
        {"a character of two bytes before the pair at 62 and 63",
         62,
         u"行个城",
         {"xinggecheng", "hanggc", "xgc"},
         63},
        {"a character before a first of two bytes at 64 and 65",
         63,
         u"蝉行城",
         {"chanhangcheng", "chanhcheng", "chxc", "chhc"},
         65},
        {"a character before a first of two bytes at 63 and 64",
         62,
         u"蝉行城",
         {"chanhangcheng", "chanhcheng", "chxc", "chhc"},
         64},
        {"a pair at the transcript's start", 0, u"个城", {"gecheng", "gc", "gch"}},
        {"a character before the pair at the transcript's start",
         0,
         u"蝉个城",
         {"changecheng", "cgc", "changc"}},
        {"a pair at the transcript's start after a character of two bytes",
         0,
         u"行麒麟",
         {"xingqilin", "hql", "xqilin"},
         1},
        {"a pair that ends a line at 63 and 64", 62, u"个城\nQ(行", {"gecheng", "gch"}, -1, 64},
    };
    const std::string rare = rareSetsBank();
    test::TempDir dir;
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        const std::string bank =
            "Q(" + std::string(c.fill, 'f') + gbk(c.text) + "\n" + (c.rare ? rare : "");
        LineFile file(writeTemp(dir, bank));
        bank::PinyinIndex index(file.sharedBytes());
        const std::string_view transcript = index.transcript();
        if (c.bucketAt >= 0)
            REQUIRE(
                bank::PinyinIndex::isBucket(static_cast<std::uint8_t>(transcript.at(c.bucketAt))));
        if (c.lineEndAt >= 0) REQUIRE(transcript.at(c.lineEndAt) == bank::PinyinIndex::kLineEnd);
        for (const std::string& keyword : c.keywords) {
            CAPTURE(keyword);
            CHECK(checkEveryPath(file, index, {keyword, true}));  // the case has a match to find
        }
    }
}
