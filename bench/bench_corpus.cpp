// The reading corpus read and answered whole (bench/corpus draws it): each
// picture read by the engine, searched in the bank as the reading key does, and
// judged against its manifest; then a table by style dimension of how often the
// right answer came, another answer was stated as fact, another answer was
// shown not as fact, or nothing, and the character accuracy of the readings
// against the text drawn (1 - edit distance / characters drawn, summed over the
// pictures; letters, digits and Chinese characters only); and how often the
// choice named with a right answer ("（选B）") is the one drawn for it.
//
//   vex_bench_corpus --corpus=DIR --bank=PATH [--each=PATH]
//     --each=PATH   also writes every picture's reading and outcome there (TSV)

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/common.h"
#include "support/corpus.h"

namespace {

struct Tally {
    int pictures = 0;
    std::array<int, 4> outcomes{};  // by vex::test::Outcome
    std::size_t distance = 0, drawn = 0;

    void add(const vex::test::CorpusAnswer& a) {
        ++pictures;
        ++outcomes[static_cast<std::size_t>(a.outcome)];
        distance += std::min(a.distance, a.drawnChars);
        drawn += a.drawnChars;
    }
};

QString percent(int n, int of) {
    return QString("%1 (%2 %)").arg(n).arg(of ? 100.0 * n / of : 0, 0, 'f', 0);
}

// text and spaces to width columns, a Chinese character taking two.
QString padded(const QString& text, int width) {
    int used = 0;
    for (const char32_t c : text.toUcs4()) used += c >= 0x2E80 ? 2 : 1;
    return text + QString(std::max(0, width - used), ' ');
}

void printRow(const QString& dimension, const QString& value, const Tally& t) {
    const double accuracy = t.drawn ? 100.0 * double(t.drawn - t.distance) / double(t.drawn) : 0;
    std::printf("| %-8s | %s | %8d | %-10s | %-10s | %-10s | %-10s | %7.1f %% |\n",
                qPrintable(dimension), qPrintable(padded(value, 20)), t.pictures,
                qPrintable(percent(t.outcomes[0], t.pictures)),
                qPrintable(percent(t.outcomes[1], t.pictures)),
                qPrintable(percent(t.outcomes[2], t.pictures)),
                qPrintable(percent(t.outcomes[3], t.pictures)), accuracy);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QString corpus, bankPath, each;
    for (const QString& a : app.arguments().mid(1)) {
        if (a.startsWith("--corpus="))
            corpus = a.mid(9);
        else if (a.startsWith("--bank="))
            bankPath = a.mid(7);
        else if (a.startsWith("--each="))
            each = a.mid(7);
        else {
            std::fprintf(stderr,
                         "usage: vex_bench_corpus --corpus=DIR --bank=PATH [--each=PATH]\n");
            return 2;
        }
    }
    const std::vector<vex::test::CorpusPicture> rows = vex::test::readCorpusManifest(corpus);
    if (rows.empty()) {
        std::fprintf(stderr, "no manifest in %s\n", qPrintable(corpus));
        return 1;
    }
    const auto bank = std::make_shared<const vex::platform::HeldBytes>(
        vex::test::readFile(bankPath.toStdString()));
    if (bank->view().empty()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(bankPath));
        return 1;
    }
    vex::read::TextReader reader{std::string(VEX_OCR_MODEL_DIR)};

    QFile eachFile(each);
    QTextStream eachOut;
    if (!each.isEmpty()) {
        if (!eachFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(each));
            return 1;
        }
        eachOut.setDevice(&eachFile);
        eachOut.setEncoding(QStringConverter::Utf8);
        eachOut << "file\toutcome\tfirst question\tanswer\tchoice\treading\n";
    }
    Tally all;
    std::map<std::pair<QString, QString>, Tally> byValue;
    std::vector<std::pair<QString, QString>> order;  // the values as they first came
    std::vector<qint64> times;
    // Of the right answers with choices drawn: the choice named with it is the
    // one drawn for it, another (a wrong choice stated), or none.
    int choiceRight = 0, choiceWrong = 0, choiceNone = 0;
    for (const auto& row : rows) {
        const QImage image(corpus + "/" + row.file);
        if (image.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(row.file));
            return 1;
        }
        QElapsedTimer clock;
        clock.start();
        const vex::test::CorpusAnswer answer =
            vex::test::answerCorpusPicture(reader, bank, row, image);
        times.push_back(clock.nsecsElapsed());
        all.add(answer);
        const bool choicesDrawn =
            std::find(row.style.begin(), row.style.end(),
                      std::pair<QString, QString>("choices", "none")) == row.style.end();
        if (answer.outcome == vex::test::Outcome::Right && choicesDrawn) {
            if (answer.choice.isEmpty())
                ++choiceNone;
            else if (answer.choice == row.letter)
                ++choiceRight;
            else
                ++choiceWrong;
        }
        for (const auto& dv : row.style) {
            if (!byValue.count(dv)) order.push_back(dv);
            byValue[dv].add(answer);
        }
        if (!each.isEmpty())
            eachOut << row.file << '\t' << vex::test::outcomeName(answer.outcome) << '\t'
                    << answer.firstQuestion << '\t' << answer.answer << '\t' << answer.choice
                    << '\t' << QString::fromStdString(answer.reading).replace('\n', "\\n") << '\n';
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "corpus: %zu pictures in %s, answered in %s; read and answered in a median %.1f ms "
        "(the first includes the engine's making)\n",
        rows.size(), qPrintable(corpus), qPrintable(bankPath),
        double(times[times.size() / 2]) / 1e6);
    std::printf("| %-8s | %-20s | %8s | %-10s | %-10s | %-10s | %-10s | %9s |\n", "style", "value",
                "pictures", "right", "wrong", "not sure", "nothing", "accuracy");
    std::printf(
        "|----------|----------------------|----------|------------|------------|"
        "------------|------------|-----------|\n");
    printRow("all", "", all);
    std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        const auto rank = [&](const auto& dv) {
            return std::find_if(rows[0].style.begin(), rows[0].style.end(),
                                [&](const auto& d) { return d.first == dv.first; }) -
                   rows[0].style.begin();
        };
        return rank(a) != rank(b)                     ? rank(a) < rank(b)
               : a.second.toInt() && b.second.toInt() ? a.second.toInt() < b.second.toInt()
                                                      : a.second < b.second;
    });
    for (const auto& dv : order)
        if (dv.second != "-") printRow(dv.first, dv.second, byValue[dv]);  // "-": no choices
    std::printf(
        "the choice named with a right answer, of %d with choices drawn: the one drawn %d, "
        "another %d, none %d\n",
        choiceRight + choiceWrong + choiceNone, choiceRight, choiceWrong, choiceNone);
    return 0;
}
