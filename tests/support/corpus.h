#pragma once

// The reading corpus (tests/data/ocr/README.md) as the reading test and the
// corpus bench take it: the manifest of the pictures vex_render_corpus drew,
// each picture read by the engine and answered by the search behind the status
// bar, and what the player would have seen: the right answer, another
// question's answer stated as fact, an answer not stated as fact, or nothing.

#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "read/keyword.h"
#include "read/picture.h"
#include "read/text_reader.h"
#include "search/answer_search.h"
#include "text/gbk.h"
#include "text/rows.h"

namespace vex::test {

// One row of a corpus manifest.
struct CorpusPicture {
    QString file, question, answer, letter, twin;
    // The style dimensions, in the manifest's order, and their values.
    std::vector<std::pair<QString, QString>> style;
    QStringList drawn;  // the lines drawn, top to bottom
};

// The rows of directory/manifest.tsv; none when it cannot be read.
inline std::vector<CorpusPicture> readCorpusManifest(const QString& directory) {
    QFile file(directory + "/manifest.tsv");
    std::vector<CorpusPicture> out;
    if (!file.open(QIODevice::ReadOnly)) return out;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QStringList header;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith('#') || line.isEmpty()) continue;
        const QStringList f = line.split('\t');
        if (header.isEmpty()) {
            header = f;
            continue;
        }
        if (f.size() != header.size()) return {};
        CorpusPicture p{f[0], f[1], f[2], f[3], f[4], {}, f.last().split("\\n")};
        for (qsizetype i = 5; i + 1 < f.size(); ++i) p.style.emplace_back(header[i], f[i]);
        out.push_back(std::move(p));
    }
    return out;
}

inline read::Picture pictureOf(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    read::Picture p{argb.width(), argb.height(), {}};
    p.pixels.reserve(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(argb.constScanLine(y));
        p.pixels.insert(p.pixels.end(), row, row + argb.width());
    }
    return p;
}

inline QString fromGbk(std::string_view gbk) {
    return QString::fromStdU16String(platform::gbkToUtf16(gbk));
}

// The letters, digits and Chinese characters of a text, in their compatibility
// forms (full-width letters and digits as ASCII): what a reading is scored on.
inline std::u32string significantChars(const QString& text) {
    std::u32string out;
    for (const char32_t c : text.normalized(QString::NormalizationForm_KC).toUcs4())
        if (QChar::isLetterOrNumber(c)) out += c;
    return out;
}

// The edit distance between two texts, a character's insertion, removal or
// change each one.
inline std::size_t editDistance(const std::u32string& a, const std::u32string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

enum class Outcome {
    Right,    // the right answer shown
    Wrong,    // another answer stated as fact ("答案：")
    NotSure,  // another answer, not stated as fact
    Nothing,  // nothing read, or nothing found
};

inline const char* outcomeName(Outcome o) {
    switch (o) {
        case Outcome::Right:
            return "right";
        case Outcome::Wrong:
            return "wrong";
        case Outcome::NotSure:
            return "not sure";
        case Outcome::Nothing:
            return "nothing";
    }
    return "";
}

struct CorpusAnswer {
    std::string reading;    // UTF-8, as the engine gave it, its lines joined by "\n"
    QString keyword;        // what was searched
    QString firstQuestion;  // the first row listed, without its "Q("
    QString answer;         // its answer row
    bool fact = false;      // stated as fact
    QString choice;         // the choice the status bar names for the answer ("B"), if any
    Outcome outcome = Outcome::Nothing;
    std::size_t distance = 0, drawnChars = 0;  // the reading against the text drawn
};

// Reads the picture and searches the bank as the program does at its reading
// key; the outcome is judged against the manifest's row.
inline CorpusAnswer answerCorpusPicture(read::TextReader& reader, const platform::SharedBytes& bank,
                                        const CorpusPicture& row, const QImage& image) {
    CorpusAnswer out;
    const std::optional<std::vector<read::LineReading>> lines = reader.read(pictureOf(image));
    if (lines)
        for (const read::LineReading& line : *lines)
            out.reading += (out.reading.empty() ? "" : "\n") + line.text;
    out.drawnChars = significantChars(row.drawn.join(QString())).size();
    out.distance = editDistance(significantChars(QString::fromStdString(out.reading)),
                                significantChars(row.drawn.join(QString())));
    if (!lines) return out;
    // As the reading key has it: a reading of too few characters is nothing
    // read; else its keyword is searched under a reading's rules.
    const read::ReadQuestion question = read::questionOfReading(*lines);
    out.keyword = fromGbk(question.keyword);
    if (question.significant < read::kLeastSignificant) return out;
    bank::AnswerSearch search;
    search.keyword = question.keyword;
    search.read = true;
    search.choices = question.choices;
    search.readSurely = question.surely;
    platform::Rows questions, answers;
    const bank::AnswerFound found = bank::searchAnswers(bank, nullptr, search, questions, answers);
    out.fact = found.trust == bank::AnswerTrust::Fact;
    if (questions.empty()) return out;
    out.firstQuestion = fromGbk(questions.at(0)).mid(2);
    out.answer = fromGbk(answers.at(0));
    if (const auto choice = bank::choiceOfAnswer(answers.at(0), question.choices))
        out.choice = fromGbk(question.choices[*choice].label);
    const QString expected = QStringLiteral("答：") + row.answer;
    out.outcome = out.answer == expected ? Outcome::Right
                  : out.fact             ? Outcome::Wrong
                                         : Outcome::NotSure;
    return out;
}

}  // namespace vex::test
