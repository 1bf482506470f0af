/*
 * Decides whether a line matches a keyword and which bytes of a row to highlight. The keyword is
 * cut into terms, and each term gets a table telling how many of its letters a syllable covers
 * from a given offset. Matching walks the line by character and carries the set of term offsets
 * reached so far, so all splits of the letters are followed together. Marking first runs backwards
 * to learn which offsets can still finish. Tables stay unchanged after construction and working
 * sets are local to a call, which scanBank relies on when two threads share a matcher. A recursive
 * version answers the same question without tables.
 */
#include "search/query.h"

#include <algorithm>
#include <array>
#include <memory>

#include "search/pinyin.h"

namespace vex::bank {
namespace {

constexpr bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The reading set of the character at line[i], and its width.
pinyin::ReadingSet charAt(std::string_view line, std::size_t i, std::size_t& width) {
    // Written even when the result is 0, because callers advance by it whether or not the
    // character has readings.
    width = platform::gbkCharWidth(line, i);
    return width == 2 ? pinyin::readingSetOf(static_cast<unsigned char>(line[i]),
                                             static_cast<unsigned char>(line[i + 1]))
                      : 0;
}

// A set of term offsets 0..m, small ones without touching the heap.
class Offsets {
public:
    // Offset m itself needs a bit, hence the extra word: m = 255 takes 4 words and stays inline, m
    // = 256 takes 5 and goes to the heap.
    explicit Offsets(std::size_t m) : words_(m / 64 + 1) {
        if (words_ > inline_.size()) heap_ = std::make_unique<std::uint64_t[]>(words_);
        clear();
    }
    void clear() { std::fill(data(), data() + words_, 0); }
    void set(std::size_t i) { data()[i / 64] |= std::uint64_t{1} << (i % 64); }
    [[nodiscard]] bool test(std::size_t i) const { return data()[i / 64] >> (i % 64) & 1; }
    void setRange(std::size_t from, std::size_t to) {  // [from, to]
        for (std::size_t i = from; i <= to; ++i) set(i);
    }
    [[nodiscard]] bool intersects(const Offsets& other) const {
        for (std::size_t w = 0; w < words_; ++w)
            if (data()[w] & other.data()[w]) return true;
        return false;
    }
    template <typename F>
    void forEach(F&& f) const {
        // Visits offsets in ascending order. Each word is copied before its bits are walked, and
        // bits &= bits - 1 drops the lowest set bit.
        for (std::size_t w = 0; w < words_; ++w)
            for (std::uint64_t bits = data()[w]; bits; bits &= bits - 1)
                f(w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
    }
    // The word counts are not exchanged, so both sets must have been built for the same m.
    void swap(Offsets& other) {
        std::swap(inline_, other.inline_);
        std::swap(heap_, other.heap_);
    }

private:
    std::uint64_t* data() { return heap_ ? heap_.get() : inline_.data(); }
    const std::uint64_t* data() const { return heap_ ? heap_.get() : inline_.data(); }

    std::size_t words_;
    std::array<std::uint64_t, 4> inline_{};
    std::unique_ptr<std::uint64_t[]> heap_;
};

}  // namespace

std::vector<Term> splitTerms(std::string_view keyword, bool pinyin) {
    std::vector<Term> terms;
    std::size_t start = 0;
    const auto cut = [&](std::size_t end) {
        if (end > start) terms.push_back({platform::Text(keyword.substr(start, end - start)), {}});
    };
    for (std::size_t i = 0; i < keyword.size();) {
        const std::size_t width = platform::gbkCharWidth(keyword, i);
        // Stepping by character width keeps a trail byte A1 followed by a lead byte A1 from
        // passing for a full-width space: in B0 A1 A1 A2 the middle pair straddles two characters.
        if (keyword[i] == ' ' || (width == 2 && keyword.substr(i, 2) == "\xA1\xA1")) {
            cut(i);
            start = i + width;
        }
        i += width;
    }
    cut(keyword.size());
    // Keeps the list non-empty. Such a term has no letters, so it can match only literally.
    if (terms.empty()) terms.push_back({platform::Text(keyword), {}});
    for (Term& t : terms) {
        if (!pinyin || t.bytes.empty() ||
            !std::all_of(t.bytes.begin(), t.bytes.end(), isAsciiLetter))
            continue;
        t.letters = t.bytes;
        // One comparison is enough because the term is known to hold letters only, and capitals
        // sort below small letters in ASCII.
        for (char& c : t.letters)
            if (c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return terms;
}

Matcher::Matcher(const Query& query) : terms_(splitTerms(query.keyword, query.pinyin)) {
    for (const Term& t : terms_) {
        const std::size_t m = t.letters.size();
        // A term without letters still gets an empty table, so that reach_ and terms_ share
        // indexes.
        std::vector<std::uint8_t> reach(pinyin::syllableCount() * m);
        for (std::size_t s = 0; s < pinyin::syllableCount(); ++s) {
            const std::string_view syl = pinyin::syllable(s);
            for (std::size_t j = 0; j < m; ++j) {
                // Length of the common prefix of the syllable and the letters from j. For "nihao",
                // syllable "hao" gives 3 at offset 2, "he" gives 1 there, and "ni" gives 0.
                std::size_t n = 0;
                while (n < syl.size() && j + n < m && syl[n] == t.letters[j + n]) ++n;
                reach[s * m + j] = static_cast<std::uint8_t>(n);
            }
        }
        reach_.push_back(std::move(reach));
    }
}

bool Matcher::matches(std::string_view line) const {
    for (std::size_t t = 0; t < terms_.size(); ++t)
        if (!termMatches(t, line)) return false;
    return true;
}

bool Matcher::termMatches(std::size_t term, std::string_view line) const {
    return platform::findText(line, terms_[term].bytes) >= 0 || pinyinMatches(term, line);
}

bool Matcher::pinyinMatches(std::size_t term, std::string_view line) const {
    const std::size_t m = terms_[term].letters.size();
    if (m == 0) return false;
    // at: the term offsets a match in progress has reached before the character.
    Offsets at(m), next(m);
    for (std::size_t i = 0; i < line.size();) {
        std::size_t width = 0;
        const pinyin::ReadingSet set = charAt(line, i, width);
        i += width;
        if (set == 0) {
            at.clear();
            continue;
        }
        // A match may begin at any character with readings, so offset 0 joins the matches already
        // in progress.
        at.set(0);
        next.clear();
        const auto syllables = pinyin::syllablesOf(set);
        at.forEach([&](std::size_t j) {
            std::uint8_t longest = 0;
            for (const std::uint16_t s : syllables) longest = std::max(longest, reach(term, s, j));
            // A piece may be any non-empty beginning of a reading, so every length up to the
            // longest is possible. For "nih", a character read ni leads from 0 to {1, 2}; a
            // following one read hao then goes from 2 to 3, which completes the term.
            if (longest) next.setRange(j + 1, j + longest);
        });
        // Returning here also keeps offset m out of the next round, where reach would index past
        // the end of the syllable's row.
        if (next.test(m)) return true;
        at.swap(next);
    }
    return false;
}

void Matcher::markPinyin(std::size_t term, std::string_view row,
                         std::vector<ByteRange>& ranges) const {
    const std::size_t m = terms_[term].letters.size();
    struct Char {
        std::size_t at, width;
        pinyin::ReadingSet set;
    };
    std::vector<Char> chars;
    for (std::size_t i = 0; i < row.size();) {
        std::size_t width = 0;
        const pinyin::ReadingSet set = charAt(row, i, width);
        chars.push_back({i, width, set});
        i += width;
    }
    const auto longest = [&](pinyin::ReadingSet set, std::size_t j) {
        std::uint8_t n = 0;
        for (const std::uint16_t s : pinyin::syllablesOf(set)) n = std::max(n, reach(term, s, j));
        return n;
    };
    // finishes[i]: the offsets from which character i and those after it can
    // complete the term.
    std::vector<Offsets> finishes;
    finishes.reserve(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) finishes.emplace_back(m);
    // Goes from right to left because each character's answer depends on the set of the one after
    // it.
    for (std::size_t i = chars.size(); i-- > 0;) {
        // An empty set here also stops earlier characters from finishing across this one.
        if (chars[i].set == 0) continue;
        for (std::size_t j = 0; j < m; ++j) {
            const std::size_t n = longest(chars[i].set, j);
            for (std::size_t k = 1; k <= n; ++k) {
                // The piece of k letters either ends the term here or hands over to the next
                // character at j + k. One workable k settles offset j.
                if (j + k == m || (i + 1 < chars.size() && finishes[i + 1].test(j + k))) {
                    finishes[i].set(j);
                    break;
                }
            }
        }
    }
    // A character is marked when a match in progress reaches it at an offset from
    // which the term can be completed.
    Offsets at(m), next(m);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i].set == 0) {
            at.clear();
            continue;
        }
        at.set(0);
        // Both passes are needed. For "nh" over characters read ni, hao, hao, the last could
        // finish from offset 1, but no match reaches it there, so only the first two are marked.
        // The width is 2 because charAt gives readings to two-byte characters alone.
        if (at.intersects(finishes[i])) ranges.emplace_back(chars[i].at, chars[i].at + 2);
        next.clear();
        at.forEach([&](std::size_t j) {
            const std::size_t n = longest(chars[i].set, j);
            // Completed matches are not carried on, so offsets stop at m - 1. From j = m - 1 the
            // range is m to m - 1, which setRange treats as empty. This needs m to be at least 1,
            // which markRanges ensures by checking letters.
            if (n) next.setRange(j + 1, std::min(j + n, m - 1));
        });
        at.swap(next);
    }
}

void Matcher::markRanges(std::string_view row, std::vector<ByteRange>& ranges) const {
    ranges.clear();
    const std::string_view shown = platform::shownPart(row);
    for (std::size_t t = 0; t < terms_.size(); ++t) {
        for (const std::size_t at : platform::findAllText(shown, terms_[t].bytes))
            ranges.emplace_back(at, at + terms_[t].bytes.size());
        if (!terms_[t].letters.empty()) markPinyin(t, shown, ranges);
    }
    // Ranges were appended term by term, so they may overlap or be out of order until this point.
    platform::mergeRanges(ranges);
}

platform::RowMarker marksFor(const Query& query) {
    // Copies of the marker share one compiled matcher instead of duplicating its tables.
    return [matcher = std::make_shared<const Matcher>(query)](std::string_view row,
                                                              std::vector<ByteRange>& ranges) {
        matcher->markRanges(row, ranges);
    };
}

bool pinyinMatchesPlainly(std::string_view letters, std::string_view line) {
    // Does a match go on at the character at line[i] with the letters from j?
    const auto from = [&](auto& self, std::size_t i, std::size_t j) -> bool {
        if (i >= line.size()) return false;
        const std::size_t width = platform::gbkCharWidth(line, i);
        const std::vector<std::string_view> readings =
            width == 2 ? pinyin::readingsOf(line.substr(i, 2)) : std::vector<std::string_view>{};
        // Tries each non-empty piece from j. A character without readings fails them all, which
        // ends the run.
        for (std::size_t k = 1; j + k <= letters.size(); ++k) {
            const std::string_view piece = letters.substr(j, k);
            const bool begins =
                std::any_of(readings.begin(), readings.end(),
                            [&](std::string_view r) { return r.starts_with(piece); });
            // The lambda receives itself as self in order to recurse. Both i and j grow with each
            // call, so the depth is bounded by the number of letters.
            if (begins && (j + k == letters.size() || self(self, i + width, j + k))) return true;
        }
        return false;
    };
    if (letters.empty()) return false;
    // Starts are tried at character boundaries, never at a trail byte.
    for (std::size_t i = 0; i < line.size(); i += platform::gbkCharWidth(line, i))
        if (from(from, i, 0)) return true;
    return false;
}

// Shares splitTerms and findText with Matcher but not the reach tables, so a change to how
// keywords split affects both. The keyword is split again on each call.
bool matchesPlainly(const Query& query, std::string_view line) {
    for (const Term& t : splitTerms(query.keyword, query.pinyin)) {
        if (platform::findText(line, t.bytes) < 0 &&
            (t.letters.empty() || !pinyinMatchesPlainly(t.letters, line)))
            return false;
    }
    return true;
}

}  // namespace vex::bank
