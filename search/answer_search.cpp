// The search behind the answer shown (search/answer_search.h).

#include "search/answer_search.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "search/line_format.h"
#include "search/query.h"
#include "search/scanner.h"
#include "search/similar.h"
#include "text/gbk.h"

namespace vex::bank {
namespace {

using platform::AnswerChoice;
using platform::Rows;

// At most this many rows found by the plain search are ranked for a reading;
// a reading that more questions hold names no one question.
constexpr std::size_t kMostRankedRows = 200;

bool isHan(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x323AF);
}

// The significant characters of a GBK text, as the similar questions count them:
// Chinese characters, letters (lower-cased) and digits, full-width ones as ASCII.
std::u32string significantOf(std::string_view gbk) {
    const std::u16string u = platform::gbkToUtf16(gbk);
    std::u32string out;
    for (std::size_t i = 0; i < u.size(); ++i) {
        char32_t c = u[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 &&
            u[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        }
        if (c >= 0xFF10 && c <= 0xFF5E) c -= 0xFEE0;  // full-width forms as ASCII
        if (c >= 'A' && c <= 'Z') c += 0x20;
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || isHan(c)) out += c;
    }
    return out;
}

// A question row's text: after the marker, when it has one.
std::string_view questionText(std::string_view row) {
    return row.starts_with(kQuestionMarker) ? row.substr(kQuestionMarker.size()) : row;
}

// The longest common subsequence of a and b: how much of the reading a question
// holds in order, whichever characters were misread.
std::size_t commonLength(const std::u32string& a, const std::u32string& b) {
    std::vector<std::size_t> row(b.size() + 1, 0);
    for (const char32_t ca : a) {
        std::size_t diagonal = 0;
        for (std::size_t j = 0; j < b.size(); ++j) {
            const std::size_t up = row[j + 1];
            row[j + 1] = ca == b[j] ? diagonal + 1 : std::max(row[j + 1], row[j]);
            diagonal = up;
        }
    }
    return row.back();
}

// A row listed, with what ranks it.
struct Candidate {
    std::string_view question, answer;
    std::size_t score = 0;       // the pairs of the similar questions; for the plain search,
                                 // whether the question is the reading itself
    std::size_t closeness = 0;   // the reading's characters the question holds in order
    std::size_t extra = 0;       // the question's characters beyond the reading's
    bool chosen = false;         // its answer stands among the choices
    std::u32string answerChars;  // its answer's significant characters
};

std::u32string answerCharsOf(std::string_view answerRow) {
    // "答：" is no part of the answer; its characters are significant.
    static const std::string mark = platform::utf16ToGbk(u"答：");
    if (answerRow.starts_with(mark)) answerRow.remove_prefix(mark.size());
    return significantOf(answerRow);
}

std::vector<Candidate> candidatesOf(const Rows& questions, const Rows& answers,
                                    const std::u32string& keyword,
                                    std::span<const AnswerChoice> choices) {
    std::vector<Candidate> out;
    out.reserve(questions.size());
    for (std::size_t i = 0; i < questions.size(); ++i) {
        Candidate c;
        c.question = questions.at(static_cast<std::ptrdiff_t>(i));
        c.answer = answers.at(static_cast<std::ptrdiff_t>(i));
        const std::u32string chars = significantOf(questionText(c.question));
        c.closeness = commonLength(keyword, chars);
        c.extra = chars.size() - std::min(chars.size(), c.closeness);
        c.chosen = !choices.empty() && choiceOfAnswer(c.answer, choices).has_value();
        c.answerChars = answerCharsOf(c.answer);
        out.push_back(std::move(c));
    }
    return out;
}

// The rows again in the candidates' order (the rows refer to bank's bytes; one
// copied, as a line beyond what a row can refer to is, is copied again).
void relist(const platform::SharedBytes& bank, const std::vector<Candidate>& order, Rows& questions,
            Rows& answers) {
    const std::string_view all = bank->view();
    std::vector<std::pair<std::string, std::string>> copies;
    std::vector<std::pair<std::size_t, std::size_t>> rows;  // offset in all, or npos and copy index
    for (const Candidate& c : order) {
        if (c.question.data() >= all.data() && c.question.data() < all.data() + all.size()) {
            rows.emplace_back(static_cast<std::size_t>(c.question.data() - all.data()), 0);
        } else {
            rows.emplace_back(std::string_view::npos, copies.size());
            copies.emplace_back(c.question, c.answer);
        }
    }
    questions.clear();  // keeps the memory for the next search
    answers.clear();
    questions.referTo(bank);
    answers.referTo(bank);
    for (const auto& [offset, copy] : rows) {
        if (offset != std::string_view::npos) {
            questions.appendLine(offset);
            answers.appendLineAfter(offset);
        } else {
            questions.append(copies[copy].first);
            answers.append(copies[copy].second);
        }
    }
}

// Orders the candidates best first: by score, then (where there are choices)
// those answered by one of them, then by closeness to the reading and fewer
// characters beyond it; bank order among the rest. Then how far the first
// answer may be stated: Unsure when the rows of the best score answer otherwise
// than the first and no choice decides between them.
AnswerTrust rank(std::vector<Candidate>& candidates, AnswerTrust trust) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                         if (a.score != b.score) return a.score > b.score;
                         if (a.chosen != b.chosen) return a.chosen;
                         if (a.closeness != b.closeness) return a.closeness > b.closeness;
                         return a.extra < b.extra;
                     });
    if (candidates.empty()) return trust;
    const Candidate& first = candidates.front();
    for (const Candidate& c : candidates) {
        if (c.score != first.score) break;
        // A choice decides: only the rows it answers count.
        if (first.chosen && !c.chosen) continue;
        if (c.answerChars != first.answerChars) return AnswerTrust::Unsure;
    }
    return trust;
}

}  // namespace

std::optional<std::size_t> choiceOfAnswer(std::string_view answerRow,
                                          std::span<const AnswerChoice> choices) {
    const std::u32string answer = answerCharsOf(answerRow);
    if (answer.empty()) return std::nullopt;
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (significantOf(choices[i].text) != answer) continue;
        if (found) return std::nullopt;  // two choices alike decide nothing
        found = i;
    }
    return found;
}

AnswerFound searchAnswers(const platform::SharedBytes& bank, const PinyinIndex* index,
                          const AnswerSearch& search, Rows& questions, Rows& answers) {
    AnswerFound found;
    questions.clear();
    answers.clear();
    if (!bank) return found;
    // A misreading is no pinyin: "ee SS" read off a texture is no question.
    const Query query{search.keyword, search.pinyin && !search.read};
    scanBank(bank, index, query, questions, answers);
    found.marker = marksFor(query);
    const std::u32string keyword = significantOf(search.keyword);

    if (!questions.empty()) {
        if (!search.read) return found;  // typed: listed as the bank has them
        if (questions.size() > kMostRankedRows) {
            found.trust = AnswerTrust::Unsure;
            return found;
        }
        std::vector<Candidate> candidates =
            candidatesOf(questions, answers, keyword, search.choices);
        // The question that is the reading itself comes first; one that only
        // holds it is as good as any other that does.
        for (Candidate& c : candidates) c.score = c.extra == 0 ? 1 : 0;
        found.trust =
            rank(candidates, search.readSurely ? AnswerTrust::Fact : AnswerTrust::Similar);
        relist(bank, candidates, questions, answers);
        return found;
    }

    if (!search.similar) return found;
    const SimilarQuery similar(search.keyword);
    if (!similar.searchable()) return found;
    findSimilar(bank, index, similar, questions, answers);
    if (questions.empty()) return found;
    found.similar = true;
    found.trust = AnswerTrust::Similar;
    found.marker = similarMarksFor(search.keyword);
    std::vector<Candidate> candidates =
        candidatesOf(questions, answers, keyword,
                     search.read ? search.choices : std::span<const AnswerChoice>());
    for (Candidate& c : candidates) c.score = similar.score(c.question);
    found.trust = rank(candidates, AnswerTrust::Similar);
    relist(bank, candidates, questions, answers);
    return found;
}

}  // namespace vex::bank
