#include "search/term_scan.h"

#include <cstring>

namespace vex::bank::detail {

TermScan::TermScan(const PinyinIndex& index, const TermTables& t, std::string_view bytes,
                   bool literal, const PinyinIndex::Part& part,
                   const std::function<std::size_t(std::size_t)>& found)
    : index_(index),
      t_(t),
      bytes_(bytes),
      literal_(literal),
      tr_(reinterpret_cast<const std::uint8_t*>(index.transcript().data())),
      size_(index.transcript().size()),
      part_(part),
      found_(found) {
    for (std::size_t v = 0; v < 256; ++v)
        single_[v] = t.alone[v] || (literal && v == static_cast<std::uint8_t>(bytes[0]));
}

TermScan::Step TermScan::hit(std::size_t p, std::size_t& pos, std::size_t& line) {
    // Not on a digit (see sift): its character is looked at where its bucket
    // byte is.
    const std::uint8_t v = tr_[p];
    const bool bucket = PinyinIndex::isBucket(v);
    const bool literal = literal_ && !bucket &&
                         std::memcmp(tr_ + p, bytes_.data(), bytes_.size()) == 0 &&
                         !PinyinIndex::isBucket(tr_[p + bytes_.size()]);
    if (!literal) {
        if (t_.anchor == 0) {
            // Two letters, each read by a character of one reading set: the
            // pair's tables are the whole rule.
            const std::uint8_t second = tr_[p + 1];
            const bool pair = t_.m == 2 && !bucket && !PinyinIndex::isBucket(tr_[p + 2]) &&
                              (t_.readsFirst[v] & t_.goesOn[second]) != 0;
            if (!pair && !(t_.alone[v] && !bucket) && !pinyinFrom(bucket ? p - 1 : p, 0))
                return Step::GoOn;
        } else if (!pinyinFrom(p + 1, t_.anchor) || !pinyinUpTo(p, t_.anchor)) {
            return Step::GoOn;
        }
    }
    // The line is decided: go on from the line found gives.
    const std::size_t to = found_(line);
    if (to >= part_.endLine) return Step::Done;
    for (pos = p; line < to; ++line)
        pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(std::memchr(
                                           tr_ + pos, PinyinIndex::kLineEnd, size_ - pos)) -
                                       tr_) +
              1;
    return Step::Moved;
}

// pinyinFrom and pinyinUpTo are inline: hit, their only caller, takes them in.

// Can the characters from the one that begins at p read the letters from
// offset `from` to the end?
inline bool TermScan::pinyinFrom(std::size_t p, std::size_t from) const {
    // The offsets reached before the character at p.
    std::uint64_t at = std::uint64_t{1} << from;
    for (;;) {
        const pinyin::ReadingSet set = index_.readingSetAt(p);
        std::uint64_t next = 0;
        for (std::uint64_t bits = at; bits; bits &= bits - 1) {
            const auto j = static_cast<std::size_t>(__builtin_ctzll(bits));
            next |= ((std::uint64_t{1} << t_.at(set, j)) - 1) << (j + 1);
        }
        if (next >> t_.m & 1) return true;
        at = next;
        if (!at) return false;
    }
}

// Can the characters up to the one whose last byte is at p read the letters
// before offset `to`?
inline bool TermScan::pinyinUpTo(std::size_t p, std::size_t to) const {
    // The offsets reached after the character at p.
    std::uint64_t at = std::uint64_t{1} << to;
    for (;;) {
        // The character whose last byte is at p, and where the one before ends.
        const bool bucket = PinyinIndex::isBucket(tr_[p]);
        std::size_t begin = bucket ? p - 1 : p;
        std::size_t q = begin;
        const pinyin::ReadingSet set = index_.readingSetAt(q);
        std::uint64_t next = 0;
        for (std::uint64_t bits = at; bits; bits &= bits - 1) {
            const auto e = static_cast<std::size_t>(__builtin_ctzll(bits));
            for (std::size_t from = 0; from < e; ++from)
                if (t_.at(set, from) >= e - from) next |= std::uint64_t{1} << from;
        }
        if (next & 1) return true;
        at = next;
        if (!at || begin == 0) return false;
        p = begin - 1;
    }
}

// The plain form, for processors without AVX2, position by position. A
// character's class or bucket byte is its last; the next character's is right
// after it, or one further when that character takes two bytes.
void scanPlain(TermScan& scan, const TermTables& t, std::string_view bytes, bool literal) {
    const std::uint8_t* tr = scan.transcript();
    const std::size_t m = bytes.size();
    std::size_t line = scan.firstLine();
    for (std::size_t p = scan.begin(); p < scan.end();) {
        const std::uint8_t v = tr[p];
        const bool second =
            t.second[tr[p + 1]] || (PinyinIndex::isBucket(tr[p + 2]) && t.second[tr[p + 2]]);
        const bool candidate = (t.first[v] && second) || t.alone[v] ||
                               (literal && v == static_cast<std::uint8_t>(bytes[0]) &&
                                tr[p + m - 1] == static_cast<std::uint8_t>(bytes[m - 1]));
        if (candidate && scan.sift<true>(p, 1)) {
            std::size_t pos = p;
            const TermScan::Step step = scan.hit(p, pos, line);
            if (step == TermScan::Step::Done) return;
            if (step == TermScan::Step::Moved) {
                p = pos;
                continue;
            }
        }
        line += v == PinyinIndex::kLineEnd;
        ++p;
    }
}

}  // namespace vex::bank::detail
