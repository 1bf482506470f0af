// The line reader, the question-line test and the keyword scan over bank files.

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "bank/line_format.h"
#include "bank/scanner.h"
#include "platform/line_file.h"
#include "support/fixture.h"
#include "support/gbk_literal.h"

using namespace vex;
using platform::LineFile;
using platform::Rows;
using vex::test::fixture;
using vex::test::g;

namespace {

// Each call truncates the same bank.tk, so one directory holds one bank at a time and must outlive
// any reader of it. The QFile closes on return, which flushes the bytes before the caller opens
// the path.
std::filesystem::path writeTemp(const QTemporaryDir& dir, const QByteArray& content) {
    const QString path = dir.filePath(QStringLiteral("bank.tk"));
    QFile f(path);
    // The byte count is compared too, so a short write counts as a failure. qFatal aborts the run,
    // because QVERIFY returns without a value and cannot be used in a function that returns a
    // path.
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path.toStdString();
}

// The end is tested before each read. A read past the end gives an empty string, which looks just
// like an empty line, so the text alone could not stop the loop.
QList<QByteArray> readAllLines(const std::filesystem::path& path) {
    LineFile file(path);
    QList<QByteArray> lines;
    while (!file.atEndOfFile()) {
        const std::string line = file.readLine();
        // The size is passed along because a line may hold NUL bytes, and a plain C string would
        // stop at the first one.
        lines.append(QByteArray(line.data(), static_cast<qsizetype>(line.size())));
    }
    return lines;
}

// Decodes the rows from GBK so that a failed comparison prints readable text. Bytes that do not
// decode all become U+FFFD, so two different broken rows could look equal here; the random test
// therefore compares raw bytes.
QStringList shown(const Rows& rows) {
    QStringList out;
    for (std::size_t i = 0; i < rows.size(); ++i)
        out << test::screen(std::string(rows.at(static_cast<std::ptrdiff_t>(i))));
    return out;
}

// Runs the block scan on bytes in memory, so a test can pick the block size and make block ends
// fall inside lines, CRLF pairs or two-byte characters.
void scanString(const QByteArray& bank, const std::string& keyword, Rows& q, Rows& a,
                std::size_t blockSize) {
    qsizetype at = 0;
    bank::scanBlocks(
        [&](char* dst, std::size_t n) {
            // Hands out at most what is left. With 20 bytes and blocks of 16 the calls return 16,
            // then 4, then 0, and the 0 marks the end of the bank.
            const auto take = std::min<qsizetype>(static_cast<qsizetype>(n), bank.size() - at);
            std::memcpy(dst, bank.constData() + at, static_cast<std::size_t>(take));
            at += take;
            return static_cast<std::size_t>(take);
        },
        keyword, q, a, blockSize);
}

}  // namespace

class ScanTest : public QObject {
    Q_OBJECT

private slots:
    // A break ends a line rather than starting a new one, so the final break of "a\nb\n" adds no
    // third line, while text after the last break still counts as a line.
    void shouldSplitLines_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<QByteArray>>("lines");
        using L = QList<QByteArray>;
        QTest::newRow("LF") << QByteArray("a\nb\n") << L{"a", "b"};
        QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n") << L{"a", "b"};
        QTest::newRow("lone CR") << QByteArray("a\rb\r") << L{"a", "b"};
        QTest::newRow("mixed") << QByteArray("a\rb\r\nc\nd") << L{"a", "b", "c", "d"};
        QTest::newRow("last line without break") << QByteArray("a\nQ(x") << L{"a", "Q(x"};
        // Four breaks give four lines: two empty ones, then a, then one more empty one. Nothing
        // follows the last break, so no fifth line appears.
        QTest::newRow("empty lines") << QByteArray("\n\na\n\n") << L{"", "", "a", ""};
        // Only CR followed by LF is one break. In the reverse order the LF ends a, and the CR then
        // ends an empty line.
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << L{"a", "", "b"};
        QTest::newRow("empty file") << QByteArray() << L{};
        // Contrast with the empty file above: zero bytes hold no line, but a lone break ends one
        // empty line.
        QTest::newRow("only a break") << QByteArray("\r\n") << L{""};
        // The explicit lengths 6, 3 and 1 are needed because QByteArray would otherwise measure
        // the literal up to its first NUL.
        QTest::newRow("NUL bytes inside")
            << QByteArray("a\0b\n\0\n", 6) << L{QByteArray("a\0b", 3), QByteArray("\0", 1)};
        // 3145735 bytes, seven more than three MiB, so the line needs several buffer fills and
        // does not end on a multiple of one MiB.
        const QByteArray longLine(3 * 1024 * 1024 + 7, 'x');
        QTest::newRow("line longer than the buffer") << longLine + "\nQ(" << L{longLine, "Q("};
        // The CR is the last byte of the first block and its LF the first of the next.
        const QByteArray edge((1 << 20) - 1, 'y');
        // The CR sits at offset 1048575 and the LF at 1048576. A reader that forgot the CR at the
        // block's end would report an extra empty line before z. The row tests this seam only
        // while blocks are 1 MiB.
        QTest::newRow("CRLF across blocks") << edge + "\r\nz" << L{edge, "z"};
    }
    void shouldSplitLines() {
        QFETCH(QByteArray, content);
        QFETCH(QList<QByteArray>, lines);
        QTemporaryDir dir;
        QCOMPARE(readAllLines(writeTemp(dir, content)), lines);
    }

    // The end must show as soon as the last line has been read, without a failed read first, and
    // rewinding must clear that state as well as the position.
    void shouldRereadFromTheFirstLineAfterRewind() {
        QTemporaryDir dir;
        LineFile file(writeTemp(dir, "one\ntwo\n"));
        QCOMPARE(file.readLine(), std::string("one"));
        QCOMPARE(file.readLine(), std::string("two"));
        QVERIFY(file.atEndOfFile());
        QCOMPARE(file.readLine(), std::string());  // past the end: empty
        file.rewindFile();
        QVERIFY(!file.atEndOfFile());
        QCOMPARE(file.readLine(), std::string("one"));
    }

    // A path that cannot be opened must behave like an empty file, so callers may read, rewind and
    // close without checking isOpen first.
    void shouldActAsEmptyWhenNotOpen() {
        LineFile file(std::filesystem::path("/nonexistent/dir/题库.tk"));
        QVERIFY(!file.isOpen());
        QVERIFY(file.atEndOfFile());
        QCOMPARE(file.readLine(), std::string());
        file.rewindFile();
        file.closeFile();
        QVERIFY(file.atEndOfFile());
    }

    // The marker is exactly the two bytes Q( at the very start of the line. Case, a leading blank
    // or a tag before it each make the line an ordinary one.
    void shouldTellQuestionLines_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("question");
        QTest::newRow("Q(") << QByteArray("Q(") << true;
        QTest::newRow("Q(x") << QByteArray("Q(x") << true;
        QTest::newRow("q(") << QByteArray("q(x") << false;
        QTest::newRow("blank first") << QByteArray(" Q(x") << false;
        QTest::newRow("Q alone") << QByteArray("Q") << false;
        // The full-width parenthesis is a two-byte GBK character, so the byte after Q is not the
        // ASCII parenthesis.
        QTest::newRow("full-width parenthesis") << QByteArray::fromStdString(g("Q（x")) << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("tag") << QByteArray("<p>Q(x") << false;
    }
    void shouldTellQuestionLines() {
        QFETCH(QByteArray, line);
        QFETCH(bool, question);
        QCOMPARE(bank::isQuestionLine(line.toStdString()), question);
    }

    // The expected lists are parallel: a question line holding the keyword gives one question row,
    // and the line right after it becomes the answer row, whatever that line contains.
    void shouldApplyTheMatchRule_data() {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QStringList>("answers");
        const QString rules = QStringLiteral("rules_lf.gbk");
        QTest::newRow("plain match")
            << rules << "唯一" << QStringList{"Q(唯一题目是什么？"} << QStringList{"答：只有一个"};
        QTest::newRow("only in an answer line")
            << rules << "凤凰" << QStringList{} << QStringList{};
        QTest::newRow("in question and answer: one row")
            << rules << "麒麟" << QStringList{"Q(双重出现的麒麟是什么"} << QStringList{"答：麒麟"};
        // The second question also holds the keyword but has already been used as the answer to
        // the first, so it does not open a row of its own.
        QTest::newRow("two questions, first matches")
            << rules << "龙舟" << QStringList{"Q(连续问题一 龙舟"}
            << QStringList{"Q(连续问题二 龙舟 也在这里"};
        // A question that does not match uses up nothing. The next line is still tested, and here
        // it matches.
        QTest::newRow("two questions, only second matches")
            << rules << "飞燕" << QStringList{"Q(后一题匹配 飞燕"} << QStringList{"答：飞燕答案"};
        QTest::newRow("followed by an empty line; not-question lines skipped")
            << rules << "白鹤" << QStringList{"Q(后面是空行 白鹤"} << QStringList{""};
        QTest::newRow("case: Boss")
            << rules << "Boss" << QStringList{"Q(大小写 Boss 战"} << QStringList{"答：boss 小写"};
        QTest::newRow("case: boss")
            << rules << "boss" << QStringList{"Q(大小写 boss 战"} << QStringList{"答：Boss"};
        // The two bytes of 鸢 occur in 答案 as the end of one character and the start of the next. A
        // plain byte search would report a false match.
        QTest::newRow("鸢 across 答案 boundary") << rules << "鸢" << QStringList{} << QStringList{};
        // 丂 is the bytes 81 40, and 40 alone is @, so the trail byte must not count as a match.
        QTest::newRow("@ inside 丂") << rules << "@" << QStringList{} << QStringList{};
        QTest::newRow("lower-case marker") << rules << "q(" << QStringList{} << QStringList{};
        // Ten questions and ten answers. The second lines of both question pairs appear among the
        // answers, because with this keyword the first line of each pair matches and takes the
        // next one.
        QTest::newRow("marker matches every question")
            << rules << "Q("
            << QStringList{"Q(唯一题目是什么？", "Q(问题甲",         "Q(双重出现的麒麟是什么",
                           "Q(连续问题一 龙舟",  "Q(前一题不匹配",   "Q(后面是空行 白鹤",
                           "Q(大小写 Boss 战",   "Q(大小写 boss 战", "Q(标准答案是什么",
                           "Q(丂字怎么读"}
            << QStringList{"答：只有一个",
                           "答：仅在答案里出现的词：凤凰",
                           "答：麒麟",
                           "Q(连续问题二 龙舟 也在这里",
                           "Q(后一题匹配 飞燕",
                           "",
                           "答：boss 小写",
                           "答：Boss",
                           "答：对",
                           "答：kao"};
        // A match on the last line has no following line, so its answer is empty. The row is still
        // added, which keeps both columns the same length.
        QTest::newRow("last line, no break")
            << QStringLiteral("last_line.gbk") << "黄河"
            << QStringList{"Q(第一题 黄河", "Q(最后一题 黄河"} << QStringList{"答：长江", ""};
        QTest::newRow("only the last line") << QStringLiteral("last_line.gbk") << "最后"
                                            << QStringList{"Q(最后一题 黄河"} << QStringList{""};
    }
    // Both scans must give the table's rows from one LineFile. Nothing rewinds it in between, so
    // the second scan has to start at the first line by itself.
    void shouldApplyTheMatchRule() {
        QFETCH(QString, bank);
        QFETCH(QString, keyword);
        QFETCH(QStringList, questions);
        QFETCH(QStringList, answers);
        QTemporaryDir dir;
        LineFile file(writeTemp(dir, fixture(bank)));
        const std::string kw = g(keyword.toUtf8().constData());

        Rows q, a;
        bank::scanBank(file, kw, q, a);
        QCOMPARE(shown(q), questions);
        QCOMPARE(shown(a), answers);

        Rows refQ, refA;
        bank::scanLineByLine(file, kw, refQ, refA);
        QCOMPARE(shown(refQ), questions);
        QCOMPARE(shown(refA), answers);
    }

    // The LF bank is the reference for the CRLF and CR ones. Blocks of 16 are shorter than some
    // lines, such as the 22-byte question about 麒麟, so a line has to be carried over from one
    // block to the next.
    void shouldGiveTheSameRowsForEveryLineBreak() {
        const QByteArray lf = fixture(QStringLiteral("rules_lf.gbk"));
        for (const char* name : {"rules_crlf.gbk", "rules_cr.gbk"}) {
            const QByteArray other = fixture(QString::fromLatin1(name));
            for (const char* kw : {"Q(", "白鹤", "龙舟", "飞燕", "boss", "唯一"}) {
                for (std::size_t block : {16u, 23u, 64u, 1u << 20}) {
                    Rows q1, a1, q2, a2;
                    scanString(lf, g(kw), q1, a1, block);
                    scanString(other, g(kw), q2, a2, block);
                    QCOMPARE(shown(q2), shown(q1));
                    QCOMPARE(shown(a2), shown(a1));
                }
            }
        }
    }

    // The block scan against the line-by-line statement of the rule, on random
    // banks made of the pieces that matter: markers, breaks of every kind, lead
    // bytes, characters whose bytes straddle, NUL.
    void shouldAgreeWithTheLineByLineRule() {
        // Repeated entries raise the odds: Q( is 3 of 18 pieces. Lone lead bytes can join with
        // what follows, as 81 and @ together become 丂.
        const QList<QByteArray> pieces = {"Q(",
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
                                          QByteArray::fromStdString(g("答案")),
                                          QByteArray::fromStdString(g("鸢")),
                                          QByteArray::fromStdString(g("丂")),
                                          "\x81",
                                          "\xB0",
                                          QByteArray("\0", 1),
                                          " "};
        // The fixed seed gives the same banks and keywords on every run, so a reported round can
        // be repeated.
        QRandomGenerator rng(20261213);
        QTemporaryDir dir;
        for (int round = 0; round < 400; ++round) {
            QByteArray bank;
            // The upper bound is excluded: 0 to 119 pieces of at most 4 bytes, so a bank has at
            // most 476 bytes and may be empty.
            const int n = rng.bounded(0, 120);
            for (int i = 0; i < n; ++i) bank += pieces[rng.bounded(pieces.size())];
            QByteArray keyword;
            const int k = rng.bounded(0, 4);
            for (int i = 0; i < k; ++i) {
                const QByteArray& p = pieces[rng.bounded(pieces.size())];
                // Break pieces are dropped, since a keyword is sought within one line. This can
                // leave the keyword empty, and both scans must agree on that case too.
                if (!p.contains('\n') && !p.contains('\r')) keyword += p;
            }
            LineFile file(writeTemp(dir, bank));
            Rows refQ, refA;
            bank::scanLineByLine(file, keyword.toStdString(), refQ, refA);
            // The bank fits whole into a block of 4096, while the smaller sizes, one of them odd,
            // move the cuts to different places.
            for (std::size_t block : {16u, 17u, 40u, 4096u}) {
                Rows q, a;
                scanString(bank, keyword.toStdString(), q, a, block);
                // Sizes are compared before the rows are indexed. Bank and keyword are printed in
                // hex, because NUL, breaks and stray lead bytes would not survive as text.
                if (q.size() != refQ.size() || a.size() != refA.size())
                    QFAIL(qPrintable(QStringLiteral("round %1 block %2: bank %3 keyword %4")
                                         .arg(round)
                                         .arg(block)
                                         .arg(QString::fromLatin1(bank.toHex()),
                                              QString::fromLatin1(keyword.toHex()))));
                for (std::size_t i = 0; i < q.size(); ++i) {
                    const auto at = static_cast<std::ptrdiff_t>(i);
                    QCOMPARE(q.at(at), refQ.at(at));
                    QCOMPARE(a.at(at), refA.at(at));
                }
            }
        }
    }

    // FF is the byte the encoder writes for a character GBK lacks. It must match nothing, even
    // where the line holds the very same bytes.
    void shouldFindNothingForAKeywordGbkCannotHold() {
        Rows q, a;
        // The literal is split after FF because a hex escape takes in all hex digits that follow,
        // and b is one.
        scanString(
            "Q(a\xFF"
            "b\nx\n",
            std::string("a\xFF"), q, a, 64);
        QCOMPARE(q.size(), std::size_t{0});
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ScanTest)
#include "tst_scan.moc"
