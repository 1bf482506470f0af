#pragma once

// The most similar questions, for a keyword that lists nothing.
//
// Significant characters: Chinese characters (a two-byte character whose lead
// byte is outside the symbol rows A1-A9; a four-byte one that decodes to a CJK
// unified or compatibility ideograph), ASCII letters (without case) and digits,
// and the full-width letters and digits (A3B0-A3B9, A3C1-A3DA, A3E1-A3FA) as
// their lower-case ASCII forms. Everything else is skipped, in the keyword and
// in the question line (after its "Q(") alike, and does not part the characters
// on either side of it: in "长，城" 长 and 城 are neighbours.
//
// The keyword's pairs are the distinct pairs of neighbouring significant
// characters in it; a keyword of fewer than 4 significant characters finds
// nothing. A question line scores how many of those pairs occur in it as
// neighbours, and is listed when it scores at least max(2, ceil(pairs / 3)):
// the highest scores first, in bank order among equals, at most
// kMaxSimilarRows rows. Every line that begins with "Q(" is a question line,
// and the line after it is its answer ("" after the last line).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/marks.h"
#include "text/rows.h"

namespace vex::bank {

class PinyinIndex;
using platform::ByteRange;

inline constexpr std::size_t kMaxSimilarRows = 20;

// The rule, compiled once per keyword.
class SimilarQuery {
public:
    explicit SimilarQuery(std::string_view keyword);

    // True when the keyword holds at least 4 significant characters.
    [[nodiscard]] bool searchable() const { return significant_ >= 4; }
    [[nodiscard]] std::size_t pairCount() const { return pairs_.size(); }
    // The lowest score listed: max(2, ceil(pairs / 3)).
    [[nodiscard]] std::size_t threshold() const;
    // The score of a question line as the bank has it ("Q(" first; a line
    // without the marker is scored whole).
    [[nodiscard]] std::size_t score(std::string_view questionLine) const;
    // Replaces ranges with the characters of the shown part of row (see
    // platform::shownPart; after its "Q(") that belong to an occurrence of one of
    // the keyword's pairs; sorted, neighbours joined.
    void markRanges(std::string_view row, std::vector<ByteRange>& ranges) const;

private:
    friend class SimilarScan;

    // A character's id: kSkipped, kOther (significant, not in the keyword), or
    // kFirstKeywordChar and up for the keyword's characters.
    static constexpr std::uint32_t kSkipped = 0;
    static constexpr std::uint32_t kOther = 1;
    static constexpr std::uint32_t kFirstKeywordChar = 2;
    // In table_: the two bytes are no two-byte character (see charAt).
    static constexpr std::uint16_t kNotTwoByte = 0xFFFF;

    // The id of the character at text[i], and its width (as gbkCharWidth).
    [[nodiscard]] std::uint32_t charAt(const unsigned char* text, std::size_t n, std::size_t i,
                                       std::size_t& width) const;
    [[nodiscard]] std::uint32_t fourByteId(const unsigned char* bytes) const;
    // The index of the pair (a, b) of keyword characters, or kNoPair.
    static constexpr std::uint32_t kNoPair = 0xFFFFFFFF;
    [[nodiscard]] std::uint32_t pairOf(std::uint32_t a, std::uint32_t b) const;
    // Calls found(pair, firstAt, firstWidth, secondAt, secondWidth) for each
    // occurrence of a keyword pair in text[from, n).
    template <typename Found>
    void forEachPair(std::string_view text, std::size_t from, Found&& found) const;

    std::size_t significant_ = 0;
    // By a character's bytes (an ASCII byte, or lead << 8 | trail): its id, or
    // kNotTwoByte for a lead byte and a byte that is no trail (or bytes that
    // begin no character at all).
    std::vector<std::uint16_t> table_;
    std::vector<std::uint32_t> fourByte_;  // the keyword's four-byte characters' codes, sorted
    std::uint32_t fourByteFirstId_ = 0;    // the id of fourByte_[0]
    std::uint32_t chars_ = 0;              // how many distinct keyword characters
    std::vector<std::uint64_t> pairs_;     // a << 32 | b, sorted
    std::vector<std::uint32_t> dense_;     // for few characters: (a, b) -> pair index + 1, or 0
    // The vector search's nibble tables (see similar.cpp): for the lead byte's low
    // and high nibble, and the next byte's.
    std::uint8_t leadLow_[16]{}, leadHigh_[16]{}, nextLow_[16]{}, nextHigh_[16]{};
};

// The ways findSimilar can scan; every one lists the same rows.
enum class SimilarPath {
    Plain,  // every question line scored
    Avx2,   // lines that may score enough found by a vector search, only they scored
};
// The paths this processor can run, Plain first and the fastest last.
[[nodiscard]] std::vector<SimilarPath> similarPaths();

struct SimilarOptions {
    SimilarPath path = similarPaths().back();
    std::size_t parts = 0;  // 0: two where the processor has two cores, else one
    std::size_t minPartBytes = std::size_t{4} << 20;  // a bank is cut into parts of at least this
};

// Lists the similar questions of bank beside their answers, as scanBank puts
// rows (rows referring to the bank's bytes; clearing them first is the
// caller's). index (may be null or made of other bytes) gives the question
// lines' starts to the plain path.
void findSimilar(const platform::SharedBytes& bank, const PinyinIndex* index,
                 const SimilarQuery& query, platform::Rows& questions, platform::Rows& answers,
                 const SimilarOptions& options = {});

// The marks of the similar questions of a keyword, for the rows a window paints.
[[nodiscard]] platform::RowMarker similarMarksFor(std::string_view keyword);

// The rule written plainly (decode, count, sort): where each listed question
// line begins in bank, in the order listed. Slow; kept as what findSimilar is
// checked against.
[[nodiscard]] std::vector<std::size_t> similarPlainly(std::string_view keyword,
                                                      std::string_view bank);

}  // namespace vex::bank
