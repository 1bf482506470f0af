#pragma once

// The search behind the answer shown: the plain search (search/scanner.h), then
// the similar questions (search/similar.h) when it lists nothing, and how far
// the first row's answer may be stated as fact.
//
// A keyword typed or copied lists as the plain search and the similar questions
// list it. A question read off the screen is searched under rules of its own:
// never by pinyin (a misreading is no pinyin); among the rows found, those whose
// question is the reading itself first; among equally good rows, those whose
// answer stands among the choices read under the question first. When the best
// rows are equally good, their answers differ and no choice decides between
// them, or the reading itself is doubtful, the answer is not stated as fact.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "text/answer_choice.h"
#include "text/marks.h"
#include "text/rows.h"
#include "text/text.h"

namespace vex::bank {

class PinyinIndex;

struct AnswerSearch {
    platform::Text keyword;  // GBK
    bool pinyin = true;      // 拼音搜索 checked
    bool similar = true;     // 相似题目 checked
    // Whether the keyword is a question read off the screen, with its choices
    // and whether the engine was sure of every character it read.
    bool read = false;
    std::span<const platform::AnswerChoice> choices;
    bool readSurely = true;
};

// How the first row's answer may be shown.
enum class AnswerTrust {
    Fact,     // "答案："
    Similar,  // "相似题答案：": a similar question, or a question found for a doubtful reading
    Unsure,  // "相似题答案（另有相近题目，请核对）：": equally good rows answer otherwise
};

struct AnswerFound {
    bool similar = false;  // the rows are the similar questions
    AnswerTrust trust = AnswerTrust::Fact;
    platform::RowMarker marker;  // the marks of the rows listed
};

// Lists the rows for search into questions and answers (cleared first; rows
// refer to bank's bytes), as scanBank and findSimilar do. index may be null.
[[nodiscard]] AnswerFound searchAnswers(const platform::SharedBytes& bank, const PinyinIndex* index,
                                        const AnswerSearch& search, platform::Rows& questions,
                                        platform::Rows& answers);

// The choice an answer row ("答：昆仑山") stands for: the index in choices of
// the one whose text is the answer's (marks, spaces and a leading "答：" aside);
// nothing when none is, or when several are.
[[nodiscard]] std::optional<std::size_t> choiceOfAnswer(
    std::string_view answerRow, std::span<const platform::AnswerChoice> choices);

}  // namespace vex::bank
