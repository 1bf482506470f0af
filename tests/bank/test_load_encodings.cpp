// One small bank in every encoding a bank comes in, loaded from a file and from
// the loopback server: the same rows, screen texts and count from each, and a
// page that cannot be read leaves the bank in use.

#include <doctest/doctest.h>

#include <optional>

#include "app/shell.h"
#include "bank/bank.h"
#include "bank/bank_file.h"
#include "context/app_context.h"
#include "support/common.h"
#include "support/loopback_server.h"
#include "support/run.h"
#include "support/window_rows.h"
#include "ui/ui.h"

using namespace vex;
using platform::List;
using vex::test::gbk;

namespace {

// The bank as written; the second part has two characters outside GBK.
constexpr std::u16string_view kPlain =
    u"Q(双重出现的麒麟是什么\r\n答：麒麟\r\nQ(第二题\r\n答：没有\r\n";
// Each of the two characters is a surrogate pair here, so it takes the pair join and the four-byte
// branch of utf8, and counts as two units in every mark checked below. One stands first after the
// marker and the other last in its row, so marks are tried on both sides of a pair.
constexpr std::u16string_view kFourByte = u"Q(𠮷字怎么读\r\n答：吉\r\nQ(鱼名𩸽\r\n答：𩸽\r\n";

// Encodes by hand, so the expected bytes do not come from the converter under test. Surrogate
// pairs are joined first: 𠮷 is D842 DFB7, which gives 0x10000 + (0x42 << 10) + 0x3B7 = 0x20BB7 and
// the bytes F0 A0 AE B7.
std::string utf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // The bound on i + 1 keeps a high half at the end of the text from reading past it; such a
        // half is encoded alone in three bytes. The join steps i over the low half, or that half
        // would be encoded a second time.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        const auto put = [&out](char32_t b) { out.push_back(static_cast<char>(b)); };
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            // Shifts bind tighter than & and |, so each byte is its prefix plus six bits of c at
            // most. The commas run the calls left to right, which puts the lead byte first.
            put(0xC0 | c >> 6), put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(0xE0 | c >> 12), put(0x80 | (c >> 6 & 0x3F)), put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | c >> 18), put(0x80 | (c >> 12 & 0x3F)), put(0x80 | (c >> 6 & 0x3F)),
                put(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Starts with the byte-order mark and writes surrogates unit by unit, so no pair needs joining.
std::string utf16(std::u16string_view text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        // Splitting by shifts rather than copying memory gives the same bytes on a machine of
        // either byte order.
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        // Built from two chars, not from a C string, because one of them is often zero: Q is 51 00
        // in little-endian order.
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

std::u16string whole() {
    return std::u16string(kPlain) + std::u16string(kFourByte);
}

using Marks = std::vector<platform::ScreenRange>;

// A context whose bank comes from source: a file, or the loopback server's page
// (served with contentType when it is given); the clock stands still.
struct Run : test::Run {
    Run(const std::string& page, std::optional<std::string> contentType)
        : test::Run(options(page, std::move(contentType))) {}
    // Static because it runs to build the argument of the base class, before any part of this
    // object exists.
    static test::RunOptions options(const std::string& page,
                                    std::optional<std::string> contentType) {
        test::RunOptions o;
        o.bank = page;
        o.contentType = std::move(contentType);
        o.tickStep = 0;  // the clock stands still
        return o;
    }
};

using Rows = std::vector<std::string>;

}  // namespace

TEST_CASE("a bank reads the same in every encoding, from a file and from the server") {
    // fourByte tells which text the page holds: the whole bank with 4 questions, or kPlain with 2,
    // since plain GBK has no code for the other two characters.
    struct Case {
        std::string name;
        std::string page;
        std::optional<std::string> contentType;  // served with it when given
        bool fourByte;
    };
    const std::string html = "<html><head><meta charset=\"utf-8\"></head><body>\r\n";
    // Several labels contradict their content on purpose. A GB2312 label must still let four-byte
    // characters through, and a byte-order mark must win over a header that says gbk.
    const std::vector<Case> cases = {
        {"GBK file", gbk(kPlain), std::nullopt, false},
        {"GBK served", gbk(kPlain), "text/html", false},
        {"GB18030 file", gbk(whole()), std::nullopt, true},
        {"GB18030 served", gbk(whole()), "text/plain; charset=GB2312", true},
        {"UTF-8 file", utf8(whole()), std::nullopt, true},
        {"UTF-8 with BOM file", "\xEF\xBB\xBF" + utf8(whole()), std::nullopt, true},
        {"UTF-8 with BOM served", "\xEF\xBB\xBF" + utf8(whole()), "text/html; charset=gbk", true},
        {"UTF-16LE file", utf16(whole(), false), std::nullopt, true},
        {"UTF-16BE served", utf16(whole(), true), "text/plain", true},
        {"UTF-16BE file", utf16(whole(), true), std::nullopt, true},
        {"HTML meta utf-8 file", html + utf8(whole()), std::nullopt, true},
        {"HTML meta utf-8 served", html + utf8(whole()), "text/html", true},
        // A GBK page converted to UTF-8 keeps its old meta: the content says UTF-8.
        {"UTF-8 file under its old meta gb2312", "<meta charset=\"gb2312\">\r\n" + utf8(whole()),
         std::nullopt, true},
        // The header's charset comes before the page's own meta.
        {"Content-Type utf-8 over meta gbk", "<meta charset=\"gbk\">\r\n" + utf8(whole()),
         "text/html; charset=utf-8", true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        Run run(c.page, c.contentType);
        const int count = c.fourByte ? 4 : 2;
        // The time is 0 because the clock never moves, so the whole status can be compared.
        CHECK(run.status() == gbk(u"题库下载并载入成功！题库量：") + std::to_string(count) +
                                  gbk(u"     耗时（下载题库，载入题库）0毫秒"));
        // The file keeps the page as it came.
        CHECK(test::readFile(run.programDir / bank::bankFileName) == c.page);

        CHECK(run.find(u"麒麟") == Rows{gbk(u"Q(双重出现的麒麟是什么")});
        // Marks are half-open ranges of UTF-16 units in the row: Q( takes 0 and 1, 双重出现的 takes 2
        // to 6, so 麒麟 is 7 to 9.
        CHECK(run.marks() == std::vector<Marks>{{{7, 9}}});
        CHECK(run.rows(List::答案) == Rows{gbk(u"答：麒麟")});
        CHECK(run.status() == gbk(u"答案：答：麒麟"));
        CHECK(run.find(u"qilin") == Rows{gbk(u"Q(双重出现的麒麟是什么")});
        // Five letters were typed, yet the mark covers the two characters they read as.
        CHECK(run.marks() == std::vector<Marks>{{{7, 9}}});
        Rows questions = {gbk(u"Q(双重出现的麒麟是什么"), gbk(u"Q(第二题")};
        std::vector<Marks> marks = {{{0, 2}}, {{0, 2}}};
        if (c.fourByte) {
            questions.insert(questions.end(), {gbk(u"Q(𠮷字怎么读"), gbk(u"Q(鱼名𩸽")});
            marks.insert(marks.end(), {{{0, 2}}, {{0, 2}}});
        }
        CHECK(run.find(u"Q(") == questions);
        CHECK(run.marks() == marks);
        if (c.fourByte) {
            // A character outside the BMP is two units on screen, and marked whole.
            CHECK(run.find(u"𩸽") == Rows{gbk(u"Q(鱼名𩸽")});
            // 鱼 and 名 are units 2 and 3, so the pair fills 4 and 5.
            CHECK(run.marks() == std::vector<Marks>{{{4, 6}}});
            CHECK(run.rows(List::答案) == Rows{gbk(u"答：𩸽")});
            CHECK(run.status() == gbk(u"答案：答：𩸽"));
            CHECK(run.find(u"𠮷字") == Rows{gbk(u"Q(𠮷字怎么读")});
            // The pair takes 2 and 3 and 字 takes 4, so a mark counted in characters would end one
            // short.
            CHECK(run.marks() == std::vector<Marks>{{{2, 5}}});
            // Pinyin reads the characters GBK has beside the four-byte one.
            CHECK(run.find(u"yuming") == Rows{gbk(u"Q(鱼名𩸽")});
            CHECK(run.marks() == std::vector<Marks>{{{2, 4}}});
        }
    }
}

TEST_CASE("a page that cannot be read is a failed load, and the bank in use stays") {
    struct Case {
        std::string name;
        std::string page;
        std::optional<std::string> contentType;
        std::u16string reason;
    };
    // The first page has one byte more than whole units. The other two name an unknown encoding,
    // once in the page and once in the header, and the message must repeat that name.
    const std::vector<Case> cases = {
        {"UTF-16 of odd length", utf16(u"Q(半\r\n答", false) + "x", std::nullopt,
         u"题库内容不完整"},
        {"unknown meta label", "<meta charset=\"koi8-x\">\nQ(a\nb\n", std::nullopt,
         u"不支持的题库编码 koi8-x"},
        {"unknown header label", "Q(a\nb\n", "text/html; charset=\"ebcdic-zz\"",
         u"不支持的题库编码 ebcdic-zz"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // Each case starts with a good load from a file, so there is a bank of 2 questions to
        // keep.
        Run run(gbk(kPlain), std::nullopt);
        const std::string saved = test::readFile(run.programDir / bank::bankFileName);
        if (c.contentType) {
            // The server must be running before its address is put into bankSource. In the other
            // branch the source file is overwritten in place, so bankSource can stay as it is.
            run.server.emplace(c.page, *c.contentType);
            run.ctx->state.bankSource = {
                platform::BankSource::Kind::Web, run.server->url("/b"), {}};
        } else {
            test::writeFile(run.source, c.page);
        }
        bank::reloadBank(*run.ctx);
        CHECK(run.status() ==
              gbk(u"题库下载失败：") + gbk(c.reason) + gbk(u"，继续使用已载入的题库，题库量：2"));
        CHECK(test::readFile(run.programDir / bank::bankFileName) == saved);
        CHECK(run.find(u"麒麟") == Rows{gbk(u"Q(双重出现的麒麟是什么")});
    }
}

TEST_CASE("a page that holds no question is a failed load: the bank in use and its file stay") {
    // A picture chosen by mistake in 打开题库文件….
    const std::string png = test::fixture("picture.png");
    const std::string maintenance = gbk(
        u"<html><head><title>维护中</title></head>\r\n<body>维护中，请稍后再来</body></html>\r\n");
    struct Case {
        std::string name;
        std::string page;
        std::optional<std::string> contentType;
    };
    // A question counts only where Q( begins a line: after other text, after a single space, or
    // cut to a lone Q at the end, it does not.
    const std::vector<Case> cases = {
        {"a maintenance page served", maintenance, "text/html; charset=gbk"},
        {"a maintenance page from the file", maintenance, std::nullopt},
        {"a picture", png, std::nullopt},
        {"an empty page", "", "text/html"},
        {"the marker only inside a line", gbk(u"说明：题目以 Q( 开头\r\n 答：Q(\r\n"),
         std::nullopt},
        {"the marker cut at the end", "\nQ", std::nullopt},
        {"UTF-8 without a question", "\xEF\xBB\xBF" + utf8(u"维护中 Q(\r\n"), std::nullopt},
        {"UTF-16 without a question", utf16(u"维护中\r\n Q(\r\n", false), "text/html"},
    };
    const std::string kept = gbk(u"题库下载失败：页面中没有题目，继续使用已载入的题库，题库量：2");
    for (const Case& c : cases) {
        CAPTURE(c.name);
        Run run(gbk(kPlain), std::nullopt);
        const std::string saved = test::readFile(run.programDir / bank::bankFileName);
        if (c.contentType) {
            run.server.emplace(c.page, *c.contentType);
            run.ctx->state.bankSource = {
                platform::BankSource::Kind::Web, run.server->url("/b"), {}};
        } else {
            test::writeFile(run.source, c.page);
        }
        bank::reloadBank(*run.ctx);
        CHECK(run.status() == kept);
        CHECK(test::readFile(run.programDir / bank::bankFileName) == saved);
        CHECK(run.find(u"麒麟") == Rows{gbk(u"Q(双重出现的麒麟是什么")});
        // Both questions are still found, so nothing of the refused page was mixed into the bank.
        CHECK(run.find(u"Q(").size() == 2);
    }

    {  // a picture opened as the bank file
        Run run(gbk(kPlain), std::nullopt);
        const std::filesystem::path picture = run.dir.path() / "picture.png";
        test::writeFile(picture, png);
        // Takes the path directly instead of reloading the source, and must refuse the picture
        // with the same message and leave the saved file untouched.
        bank::takeBankFile(*run.ctx, picture);
        CHECK(run.status() == kept);
        CHECK(test::readFile(run.programDir / bank::bankFileName) == gbk(kPlain));
        CHECK(run.find(u"麒麟").size() == 1);
    }
    {  // at start: no bank, and no bank file
        Run run(maintenance, std::nullopt);
        // With no earlier bank the message ends after the reason, without the part about the bank
        // still in use.
        CHECK(run.status() == gbk(u"题库下载失败：页面中没有题目"));
        CHECK_FALSE(std::filesystem::exists(run.programDir / bank::bankFileName));
        run.type(u"Q(");
        CHECK(run.rows(List::题目).empty());
        CHECK(run.status() == gbk(u"题库未载入，请在“题库”菜单选择“下载题库”"));
    }
    {  // a question on the first line after a byte-order mark is one
        // The mark must be taken off before the line is tested, or Q( would not be at its start.
        // The answer has no line end, and the question still counts.
        for (const bool bigEndian : {false, true}) {
            Run run(utf16(u"Q(唯一\r\n答", bigEndian), std::nullopt);
            CHECK(run.status() ==
                  gbk(u"题库下载并载入成功！题库量：1     耗时（下载题库，载入题库）0毫秒"));
        }
    }
}

TEST_CASE("a failed replace keeps a UTF-8 bank in use as it was read, not its file again") {
    Run run(utf8(whole()), std::nullopt);
    // A disk that is full: the file stays as it was, and the bank in use with it.
    run.ctx->services.writeFile = [](const std::filesystem::path&, std::string_view) {
        return false;
    };
    // The new page is readable and holds a question, so the load gets as far as saving and fails
    // only there.
    test::writeFile(run.source, gbk(u"Q(别的\r\n答\r\n"));
    bank::reloadBank(*run.ctx);
    CHECK(run.status() == gbk(u"题库下载失败：无法保存题库文件，继续使用已载入的题库，题库量：4"));
    // The bank in use came from UTF-8, and its file still holds those bytes. Finding 𩸽 shows that
    // the search runs on the converted text and not on the bytes of the file.
    CHECK(run.find(u"𩸽") == Rows{gbk(u"Q(鱼名𩸽")});
    CHECK(run.status() == gbk(u"答案：答：𩸽"));
}
