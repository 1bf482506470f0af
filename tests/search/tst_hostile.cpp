// Pages and keywords no bank should hold: each loads, counts by the rule,
// searches with the right rows and shows what the lists hold.

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

// moc cannot read the window's Chinese identifiers; it needs nothing from these.
#ifndef Q_MOC_RUN
#include "bank/bank_texts.h"
#include "context/context_texts.h"
#include "platform/qt/screen_text.h"
#include "search/scanner.h"
#endif
#include "support/qt_harness.h"

using namespace vex;
using namespace vex::test;
using platform::List;

namespace {

// The count as the rule states it, worked out here independently of the program.
qsizetype questionLines(const QByteArray& page) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < page.size(); ++i) {
        if (page[i] != '\n' && page[i] != '\r') continue;
        lines << page.mid(start, i - start);
        // A CR LF pair is one break, while LF CR is two with an empty line between: in "C\n\rQ(d"
        // the line "Q(d" still starts right after the CR and is counted.
        if (page[i] == '\r' && i + 1 < page.size() && page[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // An unterminated last line counts as a line; a page ending in a break gets no extra empty
    // one.
    if (start < page.size()) lines << page.mid(start);
    return std::count_if(lines.begin(), lines.end(),
                         [](const QByteArray& l) { return l.startsWith("Q("); });
}

QByteArray randomBytes(int n) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator rng(42);
    QByteArray out(n, '\0');
    for (char& c : out) c = static_cast<char>(rng.bounded(256));
    return out;
}

// Appends whole pieces until at least the asked size is reached, so the result may run over by up
// to one byte less than a piece; the reserve covers that. The piece must not be empty, or the loop
// would never end.
QByteArray repeated(const QByteArray& piece, qsizetype bytes) {
    QByteArray out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes) out += piece;
    return out;
}

}  // namespace

// Serves hostile pages to a harnessed window and types hostile keywords into it, then compares
// status and lists with results worked out separately. Qt Test runs each test once per row of the
// function with the same name plus _data, and the column names there must match the QFETCH names.
// Every run builds its own harness, so no bank or list carries over between rows.
class HostileTest : public QObject {
    Q_OBJECT

private slots:
    void shouldLoadAndSearchAnyPage_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QByteArray>("keyword");
        const QByteArray mib50 = repeated("ab", 50 * 1024 * 1024);
        QTest::newRow("binary bytes") << randomBytes(256 * 1024) << QByteArray("Q(");
        // The explicit lengths keep the bytes after the first NUL; without them the literal would
        // end there.
        QTest::newRow("NUL inside lines")
            << QByteArray("Q(a\0b x\nans\0wer\nQ(\0\n\0\n", 22) << QByteArray("\0b", 2);
        // 0x81 and 0xB4 begin two-byte GBK characters, yet the break after one must still end its
        // line: two questions here.
        QTest::newRow("lead byte at line and file end")
            << QByteArray("Q(x\x81\nA\x81\nQ(y\xB4") << QByteArray("Q(");
        // Four questions, the last with no line after it.
        QTest::newRow("mixed breaks")
            << QByteArray("Q(a\rA\r\nQ(b\nB\rQ(c\r\nC\n\rQ(d") << QByteArray("Q(");
        QTest::newRow("50 MiB without a break") << "Q(" + mib50 << QByteArray("ba");
        QTest::newRow("one 50 MiB line among others")
            << "Q(1\nA\nQ(" + mib50 + "\nlong answer\nQ(2 ab\nB\n"
            << QByteArray("ab");
        QTest::newRow("2 million empty lines") << QByteArray(2'000'000, '\n') + "Q(end\nA\n\n"
                                               << QByteArray("end");
        // 300,000 bytes of a three-byte piece make 100,000 questions.
        QTest::newRow("only markers") << repeated("Q(\n", 300'000) << QByteArray("Q(");
        QTest::newRow("UTF-8 instead of GBK")
            << QByteArray("Q(麒麟 utf8 问题\n答案\nQ(é\n\n") << QByteArray("utf8");
        // "Q(" stands inside a line here, not at its start, so the count is 0 and the load must be
        // refused.
        QTest::newRow("HTML error page")
            << QByteArray("<html><body><h1>404 Not Found</h1>\r\n<p>Q( nothing</p></body></html>")
            << QByteArray("Q(");
    }
    void shouldLoadAndSearchAnyPage() {
        QFETCH(QByteArray, page);
        QFETCH(QByteArray, keyword);
        // The handler holds the page by reference; the page is declared first and so outlives the
        // harness.
        Harness h([&](const std::string&) { return LoopbackServer::ok(page); });
        h.start();
        // A page without a single question is no bank: nothing to search.
        if (questionLines(page) == 0) {
            QCOMPARE(screen(h.status()), QStringLiteral("题库下载失败：页面中没有题目"));
            QVERIFY(!h.ctx->state.bankFile.isOpen());
            return;
        }
        QCOMPARE(
            screen(h.status()),
            QStringLiteral("题库下载并载入成功！题库量：%1     耗时（下载题库，载入题库）125毫秒")
                .arg(questionLines(page)));

        h.ctx->state.minKeywordBytes = 1;
        // Emptied so that the load message cannot pass for the result of the search.
        h.ctx->window.setStatusText({});
        // Setting the text starts the search; the keyword must come back from its screen form as
        // the same bytes.
        h.edit()->setText(screen(keyword.toStdString()));
        QCOMPARE(h.ctx->state.keyword, keyword.toStdString());

        // The rows are the ones the rule gives, line by line.
        platform::Rows questions, answers;
        bank::scanLineByLine(h.ctx->state.bankFile, {keyword.toStdString(), true}, questions,
                             answers);
        QCOMPARE(h.ctx->window.listCount(List::题目), static_cast<std::int64_t>(questions.size()));
        QCOMPARE(h.ctx->window.listCount(List::答案), static_cast<std::int64_t>(answers.size()));
        // Samples about 50 rows of a long list: 100,000 rows give a step of 2001. Below 50 rows
        // the step is 1 and each is compared.
        for (std::size_t i = 0; i < questions.size(); i += 1 + questions.size() / 50) {
            const auto at = static_cast<std::int64_t>(i);
            QCOMPARE(h.ctx->window.listItemText(List::题目, at), std::string(questions.at(at)));
            QCOMPARE(h.ctx->window.listItemText(List::答案, at), std::string(answers.at(at)));
        }
        // What the list shows is the row's own GBK meaning, invalid bytes as U+FFFD.
        if (!questions.empty()) {
            auto* model = h.list("题目")->model();
            const QString shownRow = model->data(model->index(0, 0)).toString();
            QCOMPARE(shownRow, platform::toScreen(questions.at(0)));
            // Even a 50 MiB row must reach the list cut short.
            QVERIFY(shownRow.size() <= static_cast<qsizetype>(platform::kMaxShownBytes) + 1);
            const std::string first(answers.at(0));
            // A question can match and have an empty answer; the status then reads as if nothing
            // was found, although the lists have rows.
            QCOMPARE(h.status(), first.empty()
                                     ? std::string(bank::texts::kNotFound)
                                     : platform::concatTexts(context::texts::kAnswerPrefix, first));
        } else {
            QCOMPARE(h.status(), std::string(bank::texts::kNotFound));
        }
    }

    void shouldSearchOddKeywordsSafely_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("questions");
        QTest::newRow("100,000 pasted characters")
            << QString(100000, QChar(0x9E92)) << QStringList{};
        // GBK has no emoji. Were it simply dropped, the "?" left over would occur in "Q(what?";
        // the next two rows guard the same way, with 麒 and "?" as what would remain.
        QTest::newRow("emoji and a question mark") << QStringLiteral("😀?") << QStringList{};
        QTest::newRow("emoji before a bank character") << QStringLiteral("😀麒") << QStringList{};
        QTest::newRow("extension-B character") << QStringLiteral("𠀀?") << QStringList{};
        // The question mark is literal, not a wildcard.
        QTest::newRow("question mark alone matches itself")
            << QStringLiteral("t?") << QStringList{"Q(what?"};
        QTest::newRow("tab") << QStringLiteral("a\tb") << QStringList{"Q(a\tb"};
        QTest::newRow("control character") << QStringLiteral("\x01\x02") << QStringList{};
        // The "Q(" marker belongs to the searched text.
        QTest::newRow("a whole line")
            << QStringLiteral("Q(麒麟是什么") << QStringList{"Q(麒麟是什么"};
        // No line holds it; the one it begins with is the most similar question.
        QTest::newRow("longer than any line")
            << QStringLiteral("Q(麒麟是什么？还有更多更多的字") << QStringList{"Q(麒麟是什么"};
    }
    void shouldSearchOddKeywordsSafely() {
        QFETCH(QString, keyword);
        QFETCH(QStringList, questions);
        const QByteArray page =
            QByteArray::fromStdString(g("Q(麒麟是什么\n神兽\nQ(what?\n答\nQ(a\tb\ntab\n"));
        Harness h([&](const std::string&) { return LoopbackServer::ok(page); });
        h.start();
        h.edit()->setText(keyword);
        QCOMPARE(h.edit()->text(), keyword);  // nothing cut off
        QStringList shown;
        for (const auto& row : h.rows(List::题目)) shown << screen(row);
        QCOMPARE(shown, questions);
        // Each question listed has its answer row, so both lists are equally long.
        QCOMPARE(h.rows(List::答案).size(), static_cast<std::size_t>(questions.size()));
    }
};

// Supplies main() with the application object the window needs. The moc output is included after
// it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(HostileTest)
#include "tst_hostile.moc"
