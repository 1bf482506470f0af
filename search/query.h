#pragma once

// What the player searches for, and the rule that decides which lines it finds.
//
// The keyword splits into terms at ASCII spaces and full-width spaces (GBK A1A1);
// empty terms are dropped, and a keyword of spaces only is one term. A line
// matches when every term does, in any order. A term matches literally (its
// bytes at a character boundary), or, when it is ASCII letters only and pinyin
// search is on, by pinyin: some run of consecutive two-byte characters c1..cn
// that have readings, and a split of the term (case ignored) into n non-empty
// pieces where piece i begins a reading of ci.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/marks.h"
#include "text/text.h"

namespace vex::bank {

// The keyword as typed, and whether pinyin search is on.
struct Query {
    platform::Text keyword;
    bool pinyin = true;
};

using platform::ByteRange;

struct Term {
    platform::Text bytes;  // matched literally
    std::string letters;   // lower-cased; empty unless the term may also match by pinyin
};

// The terms of keyword, in order. The empty keyword is one empty term, found in
// every line.
[[nodiscard]] std::vector<Term> splitTerms(std::string_view keyword, bool pinyin);

// The rule, compiled once per query.
class Matcher {
public:
    explicit Matcher(const Query& query);

    [[nodiscard]] const std::vector<Term>& terms() const { return terms_; }

    // True when every term matches the line.
    [[nodiscard]] bool matches(std::string_view line) const;
    [[nodiscard]] bool termMatches(std::size_t term, std::string_view line) const;
    [[nodiscard]] bool pinyinMatches(std::size_t term, std::string_view line) const;

    // How many letters of term's, from offset on, the syllable begins with.
    [[nodiscard]] std::uint8_t reach(std::size_t term, std::size_t syllable,
                                     std::size_t offset) const {
        const std::size_t m = terms_[term].letters.size();
        return reach_[term][syllable * m + offset];
    }

    // Replaces ranges with what each term matched in the shown part of row (see
    // platform::shownPart): every literal occurrence, and the characters of every
    // pinyin match; sorted, overlaps and neighbours joined.
    void markRanges(std::string_view row, std::vector<ByteRange>& ranges) const;

private:
    void markPinyin(std::size_t term, std::string_view row, std::vector<ByteRange>& ranges) const;

    std::vector<Term> terms_;
    std::vector<std::vector<std::uint8_t>> reach_;  // per term: syllable x offset
};

// The marks of a query, for the rows a window paints.
[[nodiscard]] platform::RowMarker marksFor(const Query& query);

// The pinyin rule stated plainly, trying every run of characters and every split
// of letters (lower-case ASCII letters): slow, and kept as what the matcher and
// the scan are checked against.
[[nodiscard]] bool pinyinMatchesPlainly(std::string_view letters, std::string_view line);

// The whole rule stated plainly over one line.
[[nodiscard]] bool matchesPlainly(const Query& query, std::string_view line);

}  // namespace vex::bank
