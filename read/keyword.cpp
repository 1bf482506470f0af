// The keyword and the choices a reading gives (read/keyword.h).

#include "read/keyword.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "text/gbk_bulk.h"

namespace vex::read {

namespace {

// The code point at text[i] and its length; a byte that begins no character is
// taken alone (the conversion makes it U+FFFD).
char32_t decodeAt(std::string_view text, std::size_t i, std::size_t& length) {
    const auto b = static_cast<unsigned char>(text[i]);
    length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (i + length > text.size()) length = 1;
    if (length == 1) return b;
    char32_t c = b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return c;
}

bool isSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0x3000;
}

bool isHan(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// The punctuation of Chinese text: CJK symbols, full-width forms, quotation
// marks, dashes, the ellipsis, the middle dot.
bool isChinesePunctuation(char32_t c) {
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E) || c == 0xB7;
}

// The full-width form of a mark that Chinese text writes full-width, or 0 (not
// brackets: one of a pair may stand beside a Chinese character, the other not).
char32_t fullWidthOf(char32_t c) {
    switch (c) {
        case '?':
        case '!':
        case ',':
        case ':':
        case ';':
            return 0xFF00 + c - 0x20;  // the full-width forms follow ASCII's order
        default:
            return 0;
    }
}

// A full-width form (U+FF01-U+FF5E) in UTF-8.
void appendFullWidth(std::string& out, char32_t c) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
}

// Whether spaces read between a and b are the engine's, not the text's.
bool dropSpacesBetween(char32_t a, char32_t b) {
    return (isHan(a) && isHan(b)) || isChinesePunctuation(a) || isChinesePunctuation(b);
}

// A line read as code points, each with its bytes and its probability.
struct ReadChar {
    char32_t code;
    std::string_view bytes;
    float probability;
};

std::vector<ReadChar> charsOf(const LineReading& line) {
    std::vector<ReadChar> out;
    const std::string_view text = line.text;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const char32_t c = decodeAt(text, i, length);
        const std::size_t k = out.size();
        out.push_back(
            {c, text.substr(i, length), k < line.confidence.size() ? line.confidence[k] : 1.0F});
        i += length;
    }
    return out;
}

// A full-width form (a letter, a digit, a mark) as its ASCII one.
char32_t narrowed(char32_t c) {
    return c >= 0xFF01 && c <= 0xFF5E ? c - 0xFEE0 : c;
}

// The choices' labels: A to D in order (0 to 3), and the circled ① to ④.
int labelIndex(char32_t c) {
    c = narrowed(c);
    if (c >= 'A' && c <= 'D') return static_cast<int>(c - 'A');
    if (c >= 0x2460 && c <= 0x2463) return static_cast<int>(c - 0x2460);
    return -1;
}

bool isLabelMark(char32_t c) {
    switch (narrowed(c)) {
        case '.':
        case 0x3001:  // 、
        case ':':
        case ')':
        case ',':
        case 0xFF61:  // ｡
        case 0x3002:  // 。
            return true;
        default:
            return false;
    }
}

// A choice's label at chars[i]: its index (0 for A or ①) and where the choice's
// text begins; nothing when none begins there.
struct Label {
    int index;
    std::size_t letterAt, textAt;
};
std::optional<Label> labelAt(const std::vector<ReadChar>& chars, std::size_t i,
                             bool loose = false) {
    const std::size_t n = chars.size();
    const auto skipSpaces = [&](std::size_t k) {
        while (k < n && isSpace(chars[k].code)) ++k;
        return k;
    };
    if (i >= n) return std::nullopt;
    const char32_t c = narrowed(chars[i].code);
    if (c >= 0x2460 && c <= 0x2463) return Label{labelIndex(c), i, skipSpaces(i + 1)};
    if (c == '(' || c == 0xFF08) {  // (A) or （A）
        const std::size_t letter = skipSpaces(i + 1);
        if (letter >= n || labelIndex(chars[letter].code) < 0) return std::nullopt;
        const std::size_t close = skipSpaces(letter + 1);
        if (close >= n || narrowed(chars[close].code) != ')') return std::nullopt;
        return Label{labelIndex(chars[letter].code), letter, skipSpaces(close + 1)};
    }
    if (c < 'A' || c > 'D') return std::nullopt;
    // On a line of choices, the engine may drop the mark: "A洋务运动B百日维新".
    if (loose && i + 1 < n && isHan(chars[i + 1].code)) return Label{labelIndex(c), i, i + 1};
    const std::size_t mark = skipSpaces(i + 1);
    if (mark >= n || !isLabelMark(chars[mark].code)) return std::nullopt;
    return Label{labelIndex(c), i, skipSpaces(mark + 1)};
}

// Whether a label may begin at chars[i]: at the line's start, or after a space
// or a mark (not inside a word: the "A" of "维生素A." is no label).
bool mayBeginLabel(const std::vector<ReadChar>& chars, std::size_t i) {
    if (i == 0) return true;
    const char32_t before = chars[i - 1].code;
    return isSpace(before) || isChinesePunctuation(before) ||
           (before < 0x80 && before != '_' && !(before >= '0' && before <= '9') &&
            !(before >= 'A' && before <= 'Z') && !(before >= 'a' && before <= 'z'));
}

// The UTF-8 of chars[from, to), trimmed.
std::string textOf(const std::vector<ReadChar>& chars, std::size_t from, std::size_t to) {
    while (from < to && isSpace(chars[from].code)) ++from;
    while (to > from && isSpace(chars[to - 1].code)) --to;
    std::string out;
    for (std::size_t k = from; k < to; ++k) out.append(chars[k].bytes);
    return out;
}

bool isSignificant(char32_t c) {
    c = narrowed(c);
    return isHan(c) || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigitOrNumeral(char32_t c) {
    c = narrowed(c);
    if (c >= '0' && c <= '9') return true;
    for (const char32_t numeral : U"零一二三四五六七八九十百")
        if (c == numeral) return true;
    return false;
}

// Where the question begins after its number: "第3题：", "第 12 题.", "第三题"
// at the very start; 0 when there is none.
std::size_t afterNumber(const std::vector<ReadChar>& chars) {
    const std::size_t n = chars.size();
    std::size_t k = 0;
    const auto skipSpaces = [&] {
        while (k < n && isSpace(chars[k].code)) ++k;
    };
    const auto isMark = [](char32_t c) {
        c = narrowed(c);
        return c == ':' || c == ';' || c == '.' || c == ',' || c == 0x3001 || c == 0x3002;
    };
    skipSpaces();
    // The engine may miss 第 at the picture's edge: "2题：" still is a number.
    const bool first = k < n && chars[k].code == U'第';
    if (first) ++k;
    skipSpaces();
    const std::size_t digits = k;
    while (k < n && isDigitOrNumeral(chars[k].code)) ++k;
    if (k == digits) return 0;
    skipSpaces();
    if (k >= n || chars[k].code != U'题') return 0;
    ++k;
    skipSpaces();
    if (k < n && isMark(chars[k].code))
        ++k;
    else if (!first)
        return 0;
    return k;
}

// The choices of chars from `from` on, each from its label to the next label
// of a later letter; text before the first label is the choice before it (a
// label the engine did not read: "、太平天国D、辛亥革命"). On a line known to
// hold choices (loose), a letter without its mark is a label too.
void takeChoices(const std::vector<ReadChar>& chars, std::size_t from, bool loose,
                 std::vector<platform::AnswerChoice>& out) {
    std::vector<Label> labels;
    for (std::size_t k = from; k < chars.size(); ++k) {
        if (!mayBeginLabel(chars, k) && !(loose && k > 0 && isHan(chars[k - 1].code))) continue;
        const std::optional<Label> label = labelAt(chars, k, loose);
        if (!label || (!labels.empty() && label->index <= labels.back().index)) continue;
        labels.push_back(*label);
        k = label->textAt - 1;
    }
    const auto add = [&](std::string label, std::size_t textFrom, std::size_t textTo) {
        // Marks the engine read of a lost label go with it.
        while (textFrom < textTo && !isSignificant(chars[textFrom].code)) ++textFrom;
        platform::AnswerChoice choice;
        choice.label = std::move(label);
        choice.text = keywordFromReading(textOf(chars, textFrom, textTo));
        if (choice.text.empty()) return;
        platform::utf8ToGbkInPlace(choice.label);
        out.push_back(std::move(choice));
    };
    const auto letter = [](int index) { return std::string(1, static_cast<char>('A' + index)); };
    if (labels.empty()) {
        if (loose) add(letter(static_cast<int>(out.size()) % 4), from, chars.size());
        return;
    }
    if (labels.front().index > 0 &&
        !(labels.front().letterAt < chars.size() && chars[labels.front().letterAt].code >= 0x2460))
        add(letter(labels.front().index - 1), from, labels.front().letterAt);
    for (std::size_t l = 0; l < labels.size(); ++l) {
        const Label& label = labels[l];
        const std::size_t end = l + 1 < labels.size() ? labels[l + 1].letterAt : chars.size();
        // The label's own opening bracket is no part of the choice before it.
        std::size_t textEnd = end;
        if (l + 1 < labels.size() && textEnd > label.textAt) {
            const char32_t before = narrowed(chars[textEnd - 1].code);
            if (before == '(') --textEnd;
        }
        const char32_t c = chars[label.letterAt].code;
        add(c >= 0x2460 && c <= 0x2463 ? textOf(chars, label.letterAt, label.letterAt + 1)
                                       : letter(label.index),
            label.textAt, textEnd);
    }
}

// Whether chars[from, to) ends with its question mark: after the last, at
// most the bracket that a choice's place is ("？（ ）", read as it may be: "？（1"),
// no Chinese character.
bool endsAsked(const std::vector<ReadChar>& chars, std::size_t from, std::size_t to) {
    std::size_t mark = to;
    for (std::size_t k = from; k < to; ++k)
        if (narrowed(chars[k].code) == '?') mark = k;
    if (mark == to) return false;
    std::size_t after = 0;
    for (std::size_t k = mark + 1; k < to; ++k) {
        if (isHan(chars[k].code)) return false;
        after += !isSpace(chars[k].code);
    }
    return after <= 3;
}

}  // namespace

ReadQuestion questionOfReading(std::span<const LineReading> lines) {
    ReadQuestion out;
    std::string question;     // the question's lines, UTF-8, a line break between
    std::vector<float> sure;  // the probability of each significant character kept
    // Once the question has been asked (a line ends with its question mark) or
    // a line of choices has come, every line after holds choices.
    bool choicesOnly = false;
    for (const LineReading& line : lines) {
        const std::vector<ReadChar> chars = charsOf(line);
        if (choicesOnly) {
            takeChoices(chars, 0, true, out.choices);
            continue;
        }
        std::size_t from = 0;
        if (question.empty()) from = afterNumber(chars);
        // Under the question's first line, a letter without its mark may be a label.
        const bool loose = !question.empty();
        // The choices on this line: from the first label A (or ①) that a
        // label B follows, or a label at the line's start.
        std::size_t choicesAt = chars.size();
        for (std::size_t k = from; k < chars.size(); ++k) {
            if (!mayBeginLabel(chars, k)) continue;
            const std::optional<Label> label = labelAt(chars, k, loose);
            if (!label) continue;
            bool followed = false;
            for (std::size_t m = label->textAt; m < chars.size() && !followed; ++m)
                if (mayBeginLabel(chars, m))
                    if (const auto next = labelAt(chars, m);
                        next && next->index == label->index + 1)
                        followed = true;
            const bool atStart = textOf(chars, from, k).empty();
            if (atStart || (label->index == 0 && followed)) {
                choicesAt = k;
                break;
            }
        }
        for (std::size_t k = from; k < choicesAt; ++k)
            if (isSignificant(chars[k].code)) sure.push_back(chars[k].probability);
        const std::string kept = textOf(chars, from, choicesAt);
        if (!kept.empty()) {
            if (!question.empty()) question += '\n';
            question += kept;
        }
        if (choicesAt < chars.size()) {
            takeChoices(chars, choicesAt, loose, out.choices);
            choicesOnly = true;
        } else if (endsAsked(chars, from, choicesAt)) {
            choicesOnly = true;
        }
    }
    out.keyword = keywordFromReading(question);
    out.significant = sure.size();
    for (const float p : sure)
        if (p < kSureProbability) out.surely = false;
    return out;
}

platform::Text keywordFromReading(std::string_view utf8) {
    // The characters other than spaces, each with whether spaces came before it.
    struct Char {
        char32_t code;
        std::string_view bytes;
        bool spaced;
        bool widened = false;  // an ASCII mark taken as its full-width form
    };
    std::vector<Char> chars;
    bool spaced = false;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 1;
        const char32_t c = decodeAt(utf8, i, length);
        if (isSpace(c)) {
            spaced = true;
        } else {
            chars.push_back({c, utf8.substr(i, length), spaced && !chars.empty()});
            spaced = false;
        }
        i += length;
    }
    // A question mark, a comma and the like beside a Chinese character is the
    // engine's reading of the full-width mark the text has.
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const char32_t wide = fullWidthOf(chars[k].code);
        if (wide && ((k > 0 && isHan(chars[k - 1].code)) ||
                     (k + 1 < chars.size() && isHan(chars[k + 1].code))))
            chars[k] = {wide, chars[k].bytes, chars[k].spaced, true};
    }
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t k = 0; k < chars.size(); ++k) {
        if (chars[k].spaced && !dropSpacesBetween(chars[k - 1].code, chars[k].code)) out += ' ';
        if (chars[k].widened)
            appendFullWidth(out, chars[k].code);
        else
            out.append(chars[k].bytes);
    }
    platform::utf8ToGbkInPlace(out);
    return out;
}

}  // namespace vex::read
