// Question lines read off pictures as a game shows them (tests/data/ocr/, made by
// tools/render_question.cpp): split into lines, read by the engine, turned into
// a keyword and searched in a small bank by the window's rule (the answer
// search). Then the committed part of the reading corpus (tests/data/ocr/corpus/,
// made by tools/render_corpus.cpp): every picture gives its question's answer,
// and none another question's answer stated as fact. Also the lines of text
// drawn here.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>
#include <memory>
#include <string>

#include "read/keyword.h"
#include "read/picture.h"
#include "read/text_reader.h"
#include "search/answer_search.h"
#include "support/common.h"
#include "support/corpus.h"
#include "text/gbk.h"

using namespace vex;

Q_DECLARE_METATYPE(vex::test::CorpusPicture)

namespace {

const QString kPictures = QStringLiteral(VEX_TEST_DATA "/ocr/");
const QString kCorpus = QStringLiteral(VEX_TEST_DATA "/ocr/corpus");
// The corpus pictures the reading does not answer yet (small or blurred text on
// a texture or a gradient): nothing is read in them, which is honest, but not
// the answer. Each is expected to fail until it is read, and reported when it is.
const QStringList kNotReadYet = {"c000.png", "c042.png", "c048.png", "c139.png"};

// What text is drawn on.
enum class Ground { Flat, Gradient, Texture };

using test::pictureOf;

QString screen(std::string_view gbk) {
    return QString::fromStdU16String(platform::gbkToUtf16(gbk));
}

// The letters, digits and Chinese characters of a text, without its spaces and
// punctuation (which the engine reads as it likes: "？" as "?", "：" as ";").
QString significant(const QString& text) {
    QString out;
    for (const QChar c : text)
        if (c.isLetterOrNumber()) out += c;
    return out;
}

}  // namespace

class ReadTest : public QObject {
    Q_OBJECT

    std::unique_ptr<read::TextReader> reader_;
    platform::SharedBytes bank_;
    platform::SharedBytes corpusBank_;

private slots:
    void initTestCase() {
        reader_ = std::make_unique<read::TextReader>(std::string(VEX_OCR_MODEL_DIR));
        bank_ = std::make_shared<const platform::HeldBytes>(
            test::readFile(std::string(VEX_TEST_DATA) + "/ocr/bank.gbk"));
        corpusBank_ = std::make_shared<const platform::HeldBytes>(
            test::readFile(kCorpus.toStdString() + "/bank.gbk"));
    }

    // The system's model makes an engine; a picture with no text reads nothing.
    void shouldMakeTheEngineAndReadNothingInABlankPicture() {
        const auto lines =
            reader_->read({200, 40, std::vector<std::uint32_t>(8000, 0xFF3060A0)});  // waits
        QVERIFY(lines);
        QVERIFY(lines->empty());
        QCOMPARE(reader_->state(), read::TextReader::State::Ready);
    }

    // Each picture's question is read exactly (punctuation aside; its number is
    // no part of it), found by the plain search and listed first, its answer
    // stated as fact.
    void shouldListTheQuestionReadOffEachPicture_data() {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("shown");     // the question drawn in it, without its number
        QTest::addColumn<QString>("question");  // the bank's line
        const auto row = [](const char* picture, const char* shown) {
            QTest::newRow(picture) << QString(picture) << QString::fromUtf8(shown)
                                   << QString::fromUtf8("Q(") + QString::fromUtf8(shown);
        };
        row("plain.png", "游戏中麒麟坐骑在哪个地图获得？");
        row("small.png", "新手村的村长叫什么名字？");
        row("large.png", "以下哪种药品可以恢复内力？");
        row("light-on-dark.png", "四大神兽中镇守北方的是？");
        row("gradient.png", "传说中麒麟出现预示着什么？");
        row("shadow.png", "杜甫被后人称为什么？");
        row("numbered.png", "黄河发源于哪个省份？");
        row("numbered-light.png", "等级达到多少级可以转职？");
        row("outline.png", "万里长城东起哪个关口？");
    }

    void shouldListTheQuestionReadOffEachPicture() {
        QFETCH(QString, picture);
        QFETCH(QString, shown);
        QFETCH(QString, question);
        const QImage image(kPictures + picture);
        QVERIFY2(!image.isNull(), qPrintable(picture));
        const auto lines = reader_->read(pictureOf(image));
        QVERIFY2(lines && !lines->empty(), "nothing read");
        const read::ReadQuestion read = read::questionOfReading(*lines);
        QVERIFY2(read.significant >= read::kLeastSignificant, "too few characters read to search");

        bank::AnswerSearch search;
        search.keyword = read.keyword;
        search.read = true;
        search.choices = read.choices;
        search.readSurely = read.surely;
        platform::Rows questions, answers;
        const bank::AnswerFound found =
            bank::searchAnswers(bank_, nullptr, search, questions, answers);
        std::string reading;
        for (const read::LineReading& line : *lines) reading += line.text + " / ";
        qInfo("%s read: %s (keyword %s; %s)", qPrintable(picture), reading.c_str(),
              qPrintable(screen(read.keyword)), found.similar ? "similar" : "found");
        QVERIFY2(!questions.empty(), "nothing listed");
        QCOMPARE(screen(questions.at(0)), question);
        QVERIFY(!found.similar);
        QVERIFY(found.trust == bank::AnswerTrust::Fact);
        QCOMPARE(significant(screen(read.keyword)), significant(shown));
    }

    // Each committed corpus picture (its manifest gives the question, the answer
    // and the styles) is answered in the corpus bank, which holds every
    // question of the corpus, near-duplicate twins with other answers among
    // them: its own answer is shown, never another one as fact.
    void shouldAnswerEachCorpusPicture_data() {
        QTest::addColumn<test::CorpusPicture>("row");
        const std::vector<test::CorpusPicture> rows = test::readCorpusManifest(kCorpus);
        QVERIFY2(rows.size() >= 30, qPrintable(kCorpus));
        for (const test::CorpusPicture& row : rows) {
            QStringList style;
            for (const auto& [dimension, value] : row.style) style << value;
            QTest::addRow("%s %s", qPrintable(row.file), qPrintable(style.join(' '))) << row;
        }
    }

    void shouldAnswerEachCorpusPicture() {
        QFETCH(test::CorpusPicture, row);
        const QImage image(kCorpus + "/" + row.file);
        QVERIFY2(!image.isNull(), qPrintable(row.file));
        const test::CorpusAnswer got = test::answerCorpusPicture(*reader_, corpusBank_, row, image);
        qInfo("%s read: %s (keyword %s) -> %s / %s %s: %s", qPrintable(row.file),
              QString::fromStdString(got.reading).replace('\n', " / ").toUtf8().constData(),
              qPrintable(got.keyword), qPrintable(got.firstQuestion), qPrintable(got.answer),
              qPrintable(got.choice), test::outcomeName(got.outcome));
        QVERIFY2(got.outcome != test::Outcome::Wrong,
                 qPrintable(QString("another answer stated as fact: %1").arg(got.answer)));
        if (kNotReadYet.contains(row.file))
            QEXPECT_FAIL("", "too little of it is read yet (no line found, or one character)",
                         Abort);
        QCOMPARE(got.firstQuestion, row.question);
        QCOMPARE(QString(test::outcomeName(got.outcome)), QString("right"));
        // The choice named with the answer ("（选B）") is the one drawn for it.
        if (!got.choice.isEmpty()) QCOMPARE(got.choice, row.letter);
    }

    // The lines of a picture, each in a box of its own that holds all of its
    // ink and none of the next line's: one line, two, a question over four
    // choices one a line or on a line of their own, dark on light, light on a
    // gradient and dark on a noisy texture; a picture without text has none.

    void shouldSplitThePictureIntoItsLines_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("ground");
        const int flat = int(Ground::Flat), gradient = int(Ground::Gradient),
                  texture = int(Ground::Texture);
        const auto u = [](const char* s) { return QString::fromUtf8(s); };
        QTest::newRow("one line") << QStringList{u("新手村的村长叫什么名字？")} << 16 << flat;
        QTest::newRow("two lines")
            << QStringList{u("四大神兽中镇守北方的是哪一个"), u("神兽？")} << 20 << flat;
        QTest::newRow("a line of 二 and 一")
            << QStringList{u("一二三是什么？"), u("二一")} << 18 << flat;
        QTest::newRow("question over four choices")
            << QStringList{u("第5题：昆仑山位于哪里？"), u("A.新疆"), u("B.西藏"), u("C.青海"),
                           u("D.四川")}
            << 14 << flat;
        QTest::newRow("choices on a line, light on a gradient")
            << QStringList{u("中国最长的河流是？"), u("A.长江  B.黄河  C.珠江  D.淮河")} << 22
            << gradient;
        QTest::newRow("small, light")
            << QStringList{u("万里长城东起哪个关口？"), u("A.山海关")} << 12 << gradient;
        QTest::newRow("on a texture")
            << QStringList{u("黄河发源于哪个省份？"), u("A.青海  B.四川")} << 20 << texture;
        QTest::newRow("no text") << QStringList{} << 16 << flat;
        QTest::newRow("no text, a texture") << QStringList{} << 16 << texture;
    }

    void shouldSplitThePictureIntoItsLines() {
        QFETCH(QStringList, lines);
        QFETCH(int, size);
        QFETCH(int, ground);
        const bool light = ground == int(Ground::Gradient);
        QFont font("WenQuanYi Micro Hei");
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        const int spacing = metrics.height() + size / 2;
        QImage image(600, 24 + spacing * std::max<int>(1, static_cast<int>(lines.size())),
                     QImage::Format_RGB32);
        QPainter p(&image);
        if (light) {
            QLinearGradient gradient(0, 0, image.width(), image.height());
            gradient.setColorAt(0, QColor(0x20, 0x30, 0x60));
            gradient.setColorAt(1, QColor(0x50, 0x20, 0x30));
            p.fillRect(image.rect(), gradient);
        } else {
            p.fillRect(image.rect(), QColor(0xF4, 0xEE, 0xE0));
        }
        if (ground == int(Ground::Texture)) {
            // Specks of every shade of a light ground, the same at every run.
            QRandomGenerator random(7);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const int v = 150 + static_cast<int>(random.bounded(100));
                    image.setPixel(x, y, qRgb(v, v - 10, v - 30));
                }
        }
        p.setFont(font);
        p.setPen(light ? QColor(0xFF, 0xF0, 0xA0) : QColor(0x20, 0x20, 0x20));
        std::vector<QRect> inked;  // each line's ink
        for (int i = 0; i < lines.size(); ++i) {
            const int baseline = 12 + spacing * i + metrics.ascent();
            p.drawText(20, baseline, lines[i]);
            inked.push_back(metrics.tightBoundingRect(lines[i]).translated(20, baseline));
        }
        p.end();
        const std::vector<read::Box> boxes = read::textLines(pictureOf(image));
        QCOMPARE(boxes.size(), inked.size());
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const read::Box& b = boxes[i];
            const QRect box(b.x, b.y, b.width, b.height);
            QVERIFY2(box.adjusted(-1, -1, 1, 1).contains(inked[i]),
                     qPrintable(QString("line %1: box %2,%3 %4x%5, ink %6,%7 %8x%9")
                                    .arg(i)
                                    .arg(b.x)
                                    .arg(b.y)
                                    .arg(b.width)
                                    .arg(b.height)
                                    .arg(inked[i].x())
                                    .arg(inked[i].y())
                                    .arg(inked[i].width())
                                    .arg(inked[i].height())));
            if (i + 1 < boxes.size()) QVERIFY(!box.intersects(inked[i + 1]));
            if (i > 0) QVERIFY(!box.intersects(inked[i - 1]));
        }
    }
};

QTEST_MAIN(ReadTest)
#include "tst_read.moc"
