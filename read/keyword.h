#pragma once

// What a reading gives the search: the keyword, and the answer choices read
// under the question.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "read/engine.h"
#include "text/answer_choice.h"
#include "text/text.h"

namespace vex::read {

// The keyword a reading gives, in GBK: its lines joined; a ?, !, comma, colon
// or semicolon beside a Chinese character taken as its full-width form (the
// engine reads "？" as "?"); the spaces between two Chinese characters and
// around Chinese punctuation dropped (the engine puts them there, the bank has
// none); other runs of spaces one ASCII space; trimmed.
[[nodiscard]] platform::Text keywordFromReading(std::string_view utf8);

// A reading with fewer significant characters than this in its keyword (Chinese
// characters, letters, digits) is nothing read: too little to name a question.
inline constexpr std::size_t kLeastSignificant = 4;
// A character read with a lower probability may be misread.
inline constexpr float kSureProbability = 0.6F;

// A question read off the screen.
struct ReadQuestion {
    platform::Text keyword;  // GBK, as keywordFromReading gives the question's lines
    std::vector<platform::AnswerChoice> choices;
    std::size_t significant = 0;  // the keyword's significant characters
    bool surely = true;           // each of them read with at least kSureProbability
};

// The question the lines read give, top to bottom. A line, or the rest of a
// line, that begins with a choice's label ("A." "A、" "A:" "A)" "(A)" "（A）",
// "A" to "D" in ASCII or full width, or "①" to "④") holds choices, one after
// another in the labels' order ("A.长江 B.黄河"); they are set aside from the
// keyword. Once the question has been asked (a line ends with its question
// mark) or a line of choices has come, every line after holds choices, however
// the engine read their labels: a letter without its mark ("A洋务运动"), text
// before the first label the choice before it (its label lost). Under the
// first line, a letter followed by a Chinese character is a label too. The
// question's number before its first line ("第3题：", "第12题.") goes; the
// other lines are joined.
[[nodiscard]] ReadQuestion questionOfReading(std::span<const LineReading> lines);

}  // namespace vex::read
