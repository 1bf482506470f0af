// Text helpers, the GBK codec and the program's GBK constants.

#include <QTest>

#include "bank/bank_texts.h"
#include "platform/gbk.h"
#include "platform/text.h"
#include "support/gbk_literal.h"
#include "ui/ui_texts.h"

using namespace vex;
using namespace vex::platform;
using vex::test::g;

namespace {
// Copies by pointer and length, so NUL bytes are kept and the result outlives a temporary string
// such as the one g returns.
QByteArray bytes(std::string_view s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}
}  // namespace

class TextTest : public QObject {
    Q_OBJECT

private slots:
    // The result must be exactly -1, 0 or 1, not just the right sign, since the test compares it
    // with the number itself.
    void shouldCompareBytesUnsigned_data() {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("equal") << QByteArray("Q(") << QByteArray("Q(") << 0;
        // A null and an empty QByteArray both turn into an empty std::string, so they compare
        // equal.
        QTest::newRow("empty equals empty") << QByteArray() << QByteArray("") << 0;
        // As unsigned bytes 80 is 128 and z is 122. Read as signed char, 80 would be -128 and the
        // order would flip.
        QTest::newRow("0x80 above ASCII") << QByteArray("\x80") << QByteArray("z") << 1;
        QTest::newRow("ASCII below 0xB4") << QByteArray("Q") << QByteArray("\xB4\xF0") << -1;
        QTest::newRow("0xFF above 0xFE") << QByteArray("\xFF") << QByteArray("\xFE") << 1;
        QTest::newRow("prefix is smaller") << QByteArray("Q") << QByteArray("Q(") << -1;
        QTest::newRow("empty below anything") << QByteArray() << QByteArray("\x01") << -1;
        // The first difference lies behind the NUL, so a comparison that stops there would wrongly
        // answer 0.
        QTest::newRow("NUL inside compared")
            << QByteArray("a\0b", 3) << QByteArray("a\0c", 3) << -1;
    }
    void shouldCompareBytesUnsigned() {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(int, expected);
        QCOMPARE(compareText(a.toStdString(), b.toStdString()), expected);
        // Swapping the operands must negate the result, so each row covers both directions.
        QCOMPARE(compareText(b.toStdString(), a.toStdString()), -expected);
    }

    // The count is in bytes, not characters. More than the text holds gives the whole text, and
    // zero or less gives an empty one.
    void shouldTakeLeftBytes_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("one byte, n 2") << QByteArray("Q") << 2 << QByteArray("Q");
        QTest::newRow("empty") << QByteArray() << 2 << QByteArray();
        QTest::newRow("marker and more") << QByteArray("Q(abc") << 2 << QByteArray("Q(");
        // The cut may fall inside a character: of the two bytes of 答 only the lead byte B4
        // remains.
        QTest::newRow("half a character") << QByteArray("\xB4\xF0") << 1 << QByteArray("\xB4");
        QTest::newRow("n 0") << QByteArray("abc") << 0 << QByteArray();
        QTest::newRow("n negative") << QByteArray("abc") << -3 << QByteArray();
    }
    void shouldTakeLeftBytes() {
        QFETCH(QByteArray, text);
        QFETCH(int, n);
        QFETCH(QByteArray, expected);
        QCOMPARE(bytes(leftBytes(text.toStdString(), n)), expected);
    }

    // Expected values are byte offsets, with -1 for no match. A match must start where a character
    // starts: a lead byte and its valid trail count as one step, anything else as a step of one
    // byte.
    void shouldFindOnlyAtCharacterBoundaries_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("sought");
        QTest::addColumn<int>("expected");
        QTest::newRow("ascii") << QByteArray("Q(boss") << QByteArray("boss") << 2;
        QTest::newRow("case counts") << QByteArray("Q(Boss") << QByteArray("boss") << -1;
        QTest::newRow("empty sought at 0") << QByteArray("Q(") << QByteArray() << 0;
        QTest::newRow("empty sought, empty text") << QByteArray() << QByteArray() << 0;
        QTest::newRow("@ inside 81 40") << QByteArray("\x81\x40") << QByteArray("@") << -1;
        QTest::newRow("@ after 81 40") << QByteArray("\x81\x40@") << QByteArray("@") << 2;
        // 答案 is B4 F0 B0 B8; 鸢 is F0 B0, straddling the two characters.
        QTest::newRow("鸢 inside 答案") << bytes(g("答案")) << bytes(g("鸢")) << -1;
        // The bytes are B4 F0 B0 B8 F0 B0. The hit at 1 starts in the middle of 答 and is passed
        // over, and the search goes on to the real one at 4.
        QTest::newRow("鸢 after a false hit") << bytes(g("答案鸢")) << bytes(g("鸢")) << 4;
        QTest::newRow("second char") << bytes(g("答案")) << bytes(g("案")) << 2;
        QTest::newRow("after ascii") << bytes(g("Q(答案")) << bytes(g("案")) << 4;
        // Five equal bytes split into pairs at 0 and 2 and a single byte at 4, so the first match
        // is at 0.
        QTest::newRow("misaligned run")
            << QByteArray("\xB0\xB0\xB0\xB0\xB0") << QByteArray("\xB0\xB0") << 0;
        // The ASCII letter shifts the pairing by one, so characters start at odd offsets here.
        // Boundaries follow from walking the text from its start, not from even offsets.
        QTest::newRow("odd start in run")
            << QByteArray("a\xB0\xB0\xB0") << QByteArray("\xB0\xB0") << 1;
        // A lead byte with nothing after it counts as a character of its own and can be found.
        QTest::newRow("lead at end") << QByteArray("ab\x81") << QByteArray("\x81") << 2;
        // 0A lies below the trail range that starts at 40, so 81 stands alone and the next
        // character starts at 1.
        QTest::newRow("lead then invalid trail")
            << QByteArray("\x81\x0a") << QByteArray("\x0a") << 1;
        QTest::newRow("longer than text") << QByteArray("ab") << QByteArray("abc") << -1;
        // FF stands for a character that could not be encoded, so it is not found even in a text
        // that contains it.
        QTest::newRow("unmappable never found") << QByteArray("a\xFF") << QByteArray("\xFF") << -1;
        QTest::newRow("NUL inside") << QByteArray("Q(a\0b", 5) << QByteArray("\0b", 2) << 3;
    }
    void shouldFindOnlyAtCharacterBoundaries() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, sought);
        QFETCH(int, expected);
        const auto found = findText(text.toStdString(), sought.toStdString());
        // Any negative result is folded to -1, so the rows do not depend on which negative value
        // means not found.
        QCOMPARE(found >= 0 ? static_cast<int>(found) : -1, expected);
    }

    // The positions the rows mark: each one findText would find, and no other.
    void shouldFindEveryOccurrenceAtCharacterBoundaries_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("sought");
        QTest::addColumn<QList<int>>("expected");
        // Q( takes 2 bytes and the five characters after it 10, which puts the first match at 12.
        // Its 4 bytes and the 2 of 是 put the second at 18.
        QTest::newRow("twice") << bytes(g("Q(双重出现的麒麟是麒麟")) << bytes(g("麒麟"))
                               << QList<int>{12, 18};
        QTest::newRow("鸢 across 答 and 案") << bytes(g("答案")) << bytes(g("鸢")) << QList<int>{};
        // The bytes of 鸢 occur at 1, 4 and 7, but 1 and 7 lie across the two characters of 答案.
        QTest::newRow("鸢 across, then whole")
            << bytes(g("答案鸢答案")) << bytes(g("鸢")) << QList<int>{4};
        QTest::newRow("@ inside 81 40, then alone")
            << QByteArray("\x81\x40@\x81\x40") << QByteArray("@") << QList<int>{2};
        // After a match the search moves on by one character, not by the length of the match, so
        // the hits at 2 and 3 may overlap.
        QTest::newRow("overlapping ascii")
            << QByteArray("Q(aaa") << QByteArray("aa") << QList<int>{2, 3};
        // Moving by one character means two bytes here: 0, then 2. At 4 a single byte is left, too
        // short for a match, and the hit at 1 is no boundary.
        QTest::newRow("misaligned run")
            << QByteArray("\xB0\xB0\xB0\xB0\xB0") << QByteArray("\xB0\xB0") << QList<int>{0, 2};
        QTest::newRow("case counts")
            << QByteArray("Boss boss") << QByteArray("boss") << QList<int>{5};
        QTest::newRow("lead at the end")
            << QByteArray("a\x81") << QByteArray("\x81") << QList<int>{1};
        // Differs from findText, which finds an empty text at 0: there is nothing to mark, so the
        // list stays empty.
        QTest::newRow("empty sought marks nothing")
            << QByteArray("Q(") << QByteArray() << QList<int>{};
        QTest::newRow("unmappable never")
            << QByteArray("a\xFF") << QByteArray("\xFF") << QList<int>{};
        QTest::newRow("longer than text") << QByteArray("ab") << QByteArray("abc") << QList<int>{};
    }
    void shouldFindEveryOccurrenceAtCharacterBoundaries() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, sought);
        QFETCH(QList<int>, expected);
        const std::string t = text.toStdString(), k = sought.toStdString();
        QList<int> found;
        for (const std::size_t p : findAllText(t, k)) found << static_cast<int>(p);
        QCOMPARE(found, expected);
    }

    // The last two values are the ends of the 32-bit range. The lowest has no positive counterpart
    // in 32 bits, so negating it at that width before printing would overflow.
    void shouldWriteNumbersInDecimal() {
        QCOMPARE(numberToText(0), std::string("0"));
        QCOMPARE(numberToText(953), std::string("953"));
        QCOMPARE(numberToText(-2147483648LL), std::string("-2147483648"));
        QCOMPARE(numberToText(2147483647LL), std::string("2147483647"));
    }

    // Strings and views may be mixed, and an empty part adds nothing. Lengths are counted in
    // bytes, so two Chinese characters give 4.
    void shouldJoinTextsInOrder() {
        QCOMPARE(concatTexts(std::string("a"), std::string(), std::string_view("bc")),
                 std::string("abc"));
        QCOMPARE(byteLength(textToBytes(g("答案"))), 4);
    }

    void shouldDecodeGbk_data() {
        QTest::addColumn<QByteArray>("gbk");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ascii") << QByteArray("Q(abc") << QStringLiteral("Q(abc");
        QTest::newRow("chinese") << QByteArray("\xB4\xF0\xB0\xB8\xA3\xBA")
                                 << QStringLiteral("答案：");
        QTest::newRow("euro at 0x80") << QByteArray("\x80") << QStringLiteral("€");
        QTest::newRow("81 40") << QByteArray("\x81\x40") << QStringLiteral("丂");
        QTest::newRow("lead at end") << QByteArray("a\x81") << QStringLiteral("a\uFFFD");
        // A blank is no valid trail byte. Only the lead byte is replaced, and the blank survives
        // as itself.
        QTest::newRow("lead before a blank") << QByteArray("\x81 a") << QStringLiteral("\uFFFD a");
        // 61 is a valid trail byte, so the letter a is absorbed into one character. The literal is
        // split to keep that a out of the hex escape.
        QTest::newRow("lead takes an ascii trail") << QByteArray(
                                                          "\x81"
                                                          "a")
                                                   << QStringLiteral("乤");
        QTest::newRow("0xFF") << QByteArray(
                                     "\xFF"
                                     "b")
                              << QStringLiteral("\uFFFDb");
        // The trail byte is in range but the pair has no character, so both bytes together give
        // one replacement, not two.
        QTest::newRow("unassigned pair") << QByteArray("\xA2\xA0") << QStringLiteral("\uFFFD");
        QTest::newRow("NUL kept") << QByteArray("a\0b", 3) << QString::fromUtf16(u"a\0b", 3);
    }
    void shouldDecodeGbk() {
        QFETCH(QByteArray, gbk);
        QFETCH(QString, expected);
        QCOMPARE(test::screen(gbk.toStdString()), expected);
    }

    void shouldEncodeOnlyWhatGbkHolds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("chinese") << QStringLiteral("答案：")
                                 << QByteArray("\xB4\xF0\xB0\xB8\xA3\xBA");
        QTest::newRow("euro") << QStringLiteral("€") << QByteArray("\x80");
        // The emoji is two UTF-16 units but one character, so a single FF replaces the surrogate
        // pair.
        QTest::newRow("emoji") << QStringLiteral("a😀b")
                               << QByteArray(
                                      "a\xFF"
                                      "b");
        QTest::newRow("extension B") << QStringLiteral("𠀀") << QByteArray("\xFF");
        // Half a pair is not a character; it too gives one FF instead of swallowing what follows
        // or being dropped.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("\xFF");
        QTest::newRow("hangul") << QStringLiteral("한") << QByteArray("\xFF");
        // A typed question mark must stay distinct from the mark for an unencodable character,
        // which is why that mark is FF.
        QTest::newRow("question mark stays itself") << QStringLiteral("?") << QByteArray("?");
    }
    void shouldEncodeOnlyWhatGbkHolds() {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        // The view takes its length from the QString rather than from a terminator, and it points
        // into text, which lives until the comparison is done.
        QCOMPARE(
            bytes(utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                 static_cast<std::size_t>(text.size())))),
            expected);
    }

    // Walks 126 lead bytes with 190 trail bytes each, 23940 pairs, and checks that decoding and
    // encoding undo each other.
    void shouldRoundTripEveryMappedPair() {
        int mapped = 0;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) continue;
                const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
                const std::u16string u = gbkToUtf16(pair);
                // A pair in these ranges must decode to exactly one UTF-16 unit, whether that is a
                // character or U+FFFD.
                QCOMPARE(u.size(), std::size_t{1});
                if (u[0] == 0xFFFD) continue;
                ++mapped;
                // Where the encoder picks the other spelling, the bytes may differ, but they must
                // still decode to the same character.
                if (utf16ToGbk(u) != pair)  // a few code points have two GBK spellings
                    QCOMPARE(gbkToUtf16(utf16ToGbk(u)), u);
            }
        }
        // Without this floor a table that decoded everything to U+FFFD would pass, since the loop
        // skips such pairs.
        QVERIFY2(mapped > 21000, "the GBK table lost characters");
    }

    // The shown texts are generated as escaped GBK bytes; check them against
    // their readable form and their documented byte lengths.
    void shouldHoldTheShownTextsInGbk_data() {
        QTest::addColumn<QByteArray>("constant");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        using namespace vex::bank::texts;
        // The length counts GBK bytes: 23 two-byte characters and 6 ASCII dots make 52.
        QTest::newRow("downloading")
            << bytes(kDownloading)
            << QStringLiteral("正在下载题库......请耐心等待！如果有防火墙，请关闭！") << 52;
        QTest::newRow("opening") << bytes(kOpening) << QStringLiteral("正在打开题库") << 12;
        QTest::newRow("loaded") << bytes(kLoadedPrefix)
                                << QStringLiteral("题库下载并载入成功！题库量：") << 28;
        // Five leading blanks and 13 two-byte characters, full-width punctuation included, make
        // 31. The blanks are part of the constant.
        QTest::newRow("elapsed") << bytes(kElapsedLabel)
                                 << QStringLiteral("     耗时（下载题库，载入题库）") << 31;
        QTest::newRow("ms") << bytes(kMilliseconds) << QStringLiteral("毫秒") << 4;
        QTest::newRow("answer") << bytes(kAnswerPrefix) << QStringLiteral("答案：") << 6;
        QTest::newRow("not found") << bytes(kNotFound) << QStringLiteral("没有找到相关答案") << 16;
        // Eleven Chinese characters take 22 bytes, and CR, LF, the equals sign and the digit take
        // 4 more.
        QTest::newRow("prompt") << bytes(vex::ui::texts::kKeywordLengthPrompt)
                                << QStringLiteral("请输入关键字长度\r\n一个字=2") << 26;
    }
    void shouldHoldTheShownTextsInGbk() {
        QFETCH(QByteArray, constant);
        QFETCH(QString, text);
        QFETCH(int, length);
        // The length is checked on the raw bytes before decoding, so a constant cut short shows up
        // as a wrong count first.
        QCOMPARE(constant.size(), length);
        QCOMPARE(test::screen(constant.toStdString()), text);
    }
};

QTEST_GUILESS_MAIN(TextTest)
#include "tst_text.moc"
