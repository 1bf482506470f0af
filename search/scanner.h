#pragma once

// The search over the bank held in memory. A question line is listed when the
// query matches it (bank/query.h); the line after a listed line is its answer
// and is consumed without being tested itself; a match on the last line gets an
// empty answer. Rows come out in file order, one question row per answer row,
// and refer to the bank's bytes.

#include <cstdint>
#include <string_view>

#include "search/query.h"
#include "text/line_file.h"
#include "text/rows.h"

namespace vex::bank {

class PinyinIndex;

// Lists every question line of bank that matches query beside its answer. A term
// that decides the most is sought first, with a vector search over the bank for
// bytes and over index (when it covers bank) for letters; the other terms are
// tested on the lines found. A large index is scanned in two parts at once, on a
// second thread, where the processor has two cores (PinyinIndex::parts). Without
// an index, letters are matched line by line.
void scanBank(const platform::SharedBytes& bank, const PinyinIndex* index, const Query& query,
              platform::Rows& questions, platform::Rows& answers);

// How many lines of bank are question lines.
[[nodiscard]] std::int64_t countQuestionLines(std::string_view bank);

// The same rule, applied one line at a time through readLine with the pinyin rule
// stated plainly. Slow, and kept as the plain statement of the rule that the
// scan is checked against.
void scanLineByLine(platform::LineFile& file, const Query& query, platform::Rows& questions,
                    platform::Rows& answers);

}  // namespace vex::bank
