// Question lines read off pictures as a game shows them (tests/data/ocr/, made by
// tools/render_question.cpp): split into lines, read by the engine, turned into
// a keyword and searched in a small bank by the window's rule (the answer
// search). Then the committed part of the reading corpus (tests/data/ocr/corpus/,
// made by tools/render_corpus.cpp): every picture gives its question's answer,
// and none another question's answer stated as fact. Also the lines of text
// drawn here, and the preparation of text drawn
// here: its scale, and light text on dark as dark on light.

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

// What text is drawn on.
enum class Ground { Flat, Gradient, Texture };

using test::pictureOf;

// A line of text drawn with the program's font, at size pixels.
QImage drawn(const QString& text, int size, QColor fg, QColor bg) {
    QFont font("WenQuanYi Micro Hei");
    font.setPixelSize(size);
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 12, metrics.height() + 12, QImage::Format_RGB32);
    image.fill(bg);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(fg);
    p.drawText(6, 6 + metrics.ascent(), text);
    return image;
}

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

    // Each picture's question is listed first by the window's rule: found by the
    // plain search when it is read exactly and alone, else through the similar
    // questions (a character read wrong; a question's number is no part of it). Those
    // marked exact are read without a wrong character (punctuation aside).
    void shouldListTheQuestionReadOffEachPicture_data() {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("shown");     // the question drawn in it, without its number
        QTest::addColumn<QString>("question");  // the bank's line
        QTest::addColumn<bool>("exact");
        QTest::addColumn<bool>("plainly");  // by the plain search, not the similar questions
        const auto row = [](const char* picture, const char* shown, const char* question,
                            bool exact, bool found) {
            QTest::newRow(picture) << QString(picture) << QString::fromUtf8(shown)
                                   << QString::fromUtf8(question) << exact << found;
        };
        row("plain.png", "游戏中麒麟坐骑在哪个地图获得？", "Q(游戏中麒麟坐骑在哪个地图获得？", true,
            true);
        row("small.png", "新手村的村长叫什么名字？", "Q(新手村的村长叫什么名字？", true, true);
        row("large.png", "以下哪种药品可以恢复内力？", "Q(以下哪种药品可以恢复内力？", true, true);
        row("light-on-dark.png", "四大神兽中镇守北方的是？", "Q(四大神兽中镇守北方的是？", true,
            true);
        row("gradient.png", "传说中麒麟出现预示着什么？", "Q(传说中麒麟出现预示着什么？", true,
            true);
        row("shadow.png", "杜甫被后人称为什么？", "Q(杜甫被后人称为什么？", true, true);
        row("numbered.png", "黄河发源于哪个省份？", "Q(黄河发源于哪个省份？", true, true);
        row("numbered-light.png", "等级达到多少级可以转职？", "Q(等级达到多少级可以转职？", true,
            true);
        row("outline.png", "万里长城东起哪个关口？", "Q(万里长城东起哪个关口？", true, true);
    }

    void shouldListTheQuestionReadOffEachPicture() {
        QFETCH(QString, picture);
        QFETCH(QString, shown);
        QFETCH(QString, question);
        QFETCH(bool, exact);
        QFETCH(bool, plainly);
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
        QCOMPARE(!found.similar, plainly);
        if (exact) QCOMPARE(significant(screen(read.keyword)), significant(shown));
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
        QCOMPARE(got.firstQuestion, row.question);
        QCOMPARE(QString(test::outcomeName(got.outcome)), QString("right"));
        // The choice named with the answer ("（选B）") is the one drawn for it.
        if (!got.choice.isEmpty()) QCOMPARE(got.choice, row.letter);
    }

    // A line of 14 or 24 pixels comes out 30-40 pixels tall, whatever its colours.
    void shouldScaleTextToTheEnginesSize_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QColor>("fg");
        QTest::addColumn<QColor>("bg");
        for (const int size : {14, 24}) {
            QTest::addRow("%d px, dark on light", size)
                << size << QColor(Qt::black) << QColor(Qt::white);
            QTest::addRow("%d px, light on dark", size)
                << size << QColor(0xF0, 0xF0, 0xC0) << QColor(0x20, 0x28, 0x40);
        }
    }

    void shouldScaleTextToTheEnginesSize() {
        QFETCH(int, size);
        QFETCH(QColor, fg);
        QFETCH(QColor, bg);
        const read::GreyPicture prepared = read::preparePicture(
            pictureOf(drawn(QString::fromUtf8("新手村的村长叫什么名字"), size, fg, bg)));
        const int height = read::inkLineHeight(prepared);
        QVERIFY2(height >= 30 && height <= 40, qPrintable(QString::number(height)));
    }

    // Light text on a dark background comes out as the same text dark on light.
    void shouldTurnLightOnDarkToDarkOnLight() {
        const QString text = QString::fromUtf8("四大神兽中镇守北方的是");
        const read::GreyPicture dark =
            read::preparePicture(pictureOf(drawn(text, 16, Qt::black, Qt::white)));
        const read::GreyPicture light =
            read::preparePicture(pictureOf(drawn(text, 16, Qt::white, QColor(0x20, 0x28, 0x40))));
        QCOMPARE(light.width, dark.width);
        QCOMPARE(light.height, dark.height);
        // The border is background, white; the ink covers the same pixels but
        // for the strokes' antialiased edges.
        QCOMPARE(light.pixels.front(), std::uint8_t{255});
        std::size_t ink = 0, same = 0;
        for (std::size_t i = 0; i < dark.pixels.size(); ++i) {
            ink += dark.pixels[i] == 0;
            same += dark.pixels[i] == 0 && light.pixels[i] == 0;
        }
        QVERIFY(ink > 0);
        QVERIFY2(same * 10 >= ink * 9, qPrintable(QString("%1 of %2").arg(same).arg(ink)));
    }
};

QTEST_MAIN(ReadTest)
#include "tst_read.moc"
