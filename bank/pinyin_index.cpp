#include "bank/pinyin_index.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <numeric>

#include "bank/byte_search.h"
#include "bank/line_format.h"
#include "bank/query.h"
#include "platform/memory.h"
#include "platform/text.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VEX_HAVE_VECTOR_PATHS 1
#endif

namespace vex::bank {
namespace {

// Bytes after the transcript, so that vector loads past its end stay inside it:
// the block scan reads the block after the last one, and a literal's last byte
// up to kMaxLetters - 1 further.
constexpr std::size_t kPadding = 192;

constexpr bool isLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The line break at or after from, or the end.
std::size_t breakAt(std::string_view bank, std::size_t from) {
    const std::size_t b = findLineBreak(bank.substr(from));
    return b == std::string_view::npos ? bank.size() : from + b;
}

std::size_t afterBreak(std::string_view bank, std::size_t at) {
    if (at >= bank.size()) return bank.size();
    return at + (bank[at] == '\r' && at + 1 < bank.size() && bank[at + 1] == '\n' ? 2 : 1);
}

// How often each reading set occurs in samples spread through the bank, each
// beginning at a line start so that its characters are read as the bank's.
std::vector<std::uint32_t> sampleReadingSets(std::string_view bank) {
    std::vector<std::uint32_t> seen(pinyin::readingSetCount());
    constexpr std::size_t kSamples = 64;
    constexpr std::size_t kSampleBytes = 16 << 10;
    for (std::size_t s = 0; s < kSamples; ++s) {
        std::size_t p = bank.size() / kSamples * s;
        if (p > 0) p = afterBreak(bank, breakAt(bank, p));
        const std::size_t end = std::min(bank.size(), p + kSampleBytes);
        while (p < end) {
            const std::size_t width = platform::gbkCharWidth(bank, p);
            if (width == 2)
                ++seen[pinyin::readingSetOf(static_cast<unsigned char>(bank[p]),
                                            static_cast<unsigned char>(bank[p + 1]))];
            p += width;
        }
    }
    seen[0] = 0;
    return seen;
}

// For one term: how many of its letters from each offset a character of each
// reading set can read, and which transcript bytes can begin a match, come second
// in one, or be a whole match alone.
struct TermTables {
    std::size_t m = 0;
    std::vector<std::uint8_t> reach;  // [set * m + offset]
    // Where the pair the search looks for meets: 0 for the first two characters of
    // a match; else an offset no piece can span (no syllable has the letters on
    // both sides of it), so that every match has a character whose piece ends
    // there followed by one whose piece begins there.
    std::size_t anchor = 0;
    // The bytes of the pair's first and second character, and of a character that
    // is a whole match alone.
    std::bitset<256> first, second, alone;
    // Bit i: the byte's character can be the pair's first for split i, or its
    // second; a pair is worth a look where both agree. At offset 0, split i is the
    // first character reading splits[i] letters; elsewhere there is one.
    std::array<std::uint64_t, 256> readsFirst{}, goesOn{};
    // The characters on either side of the pair, as sets of offsets (bit j for
    // offset j): `from` where the first's piece can begin (0 at the match's start,
    // so always 0 for anchor 0), and `endsAt` where a piece of the character
    // before can end (0 for every byte: no character is needed there); `to` where
    // the second's piece can end, and `goesFrom` where a piece of the character
    // after can begin (m for every byte: none is needed after the last). A pair
    // is worth a look only where both sides agree.
    std::array<std::uint64_t, 256> from{}, endsAt{}, to{}, goesFrom{};
    // Whether they can drop a pair: a first that may not begin the match, or a
    // second that may not end it.
    bool window = false;
    // The side before, a byte at a time for the vector paths: a first that can
    // begin the match, and a byte that can end a piece where some first's piece
    // begins. `behind`: the vector path drops pairs by them, as pairs are many
    // and some first may not begin the match.
    std::bitset<256> startsMatch, endsBefore;
    bool behind = false;

    std::uint8_t at(pinyin::ReadingSet set, std::size_t offset) const {
        return reach[set * m + offset];
    }
};

// classes: the reading set of each class byte (0 for others); buckets: the
// sets of each bucket byte; seen: how often each byte was seen, to guess which
// pair is rarest.
TermTables termTables(
    const Matcher& matcher, std::size_t term, const std::array<pinyin::ReadingSet, 256>& classes,
    const std::array<std::vector<pinyin::ReadingSet>, 256 - PinyinIndex::kFirstBucket>& buckets,
    const std::array<std::uint32_t, 256>& seen) {
    TermTables t;
    const std::size_t m = t.m = matcher.terms()[term].letters.size();
    t.reach.assign(pinyin::readingSetCount() * m, 0);
    std::vector<pinyin::ReadingSet> present;
    for (const pinyin::ReadingSet s : classes)
        if (s != 0) present.push_back(s);
    for (const auto& bucket : buckets) present.insert(present.end(), bucket.begin(), bucket.end());
    for (const pinyin::ReadingSet s : present) {
        for (std::size_t j = 0; j < m; ++j) {
            std::uint8_t n = 0;
            for (const std::uint16_t syllable : pinyin::syllablesOf(s))
                n = std::max(n, matcher.reach(term, syllable, j));
            t.reach[s * m + j] = n;
        }
    }
    const auto longest = [&](std::size_t j) {
        std::uint8_t n = 0;
        for (const pinyin::ReadingSet s : present) n = std::max(n, t.at(s, j));
        return n;
    };
    // completes[j]: characters of the bank can read the letters from j to the end;
    // begins[j]: the letters before j.
    std::vector<bool> completes(m + 1, false), begins(m + 1, false);
    completes[m] = begins[0] = true;
    for (std::size_t j = m; j-- > 0;)
        for (std::size_t k = 1; k <= longest(j) && !completes[j]; ++k)
            completes[j] = completes[j + k];
    for (std::size_t j = 0; j < m; ++j)
        if (begins[j])
            for (std::size_t k = 1; k <= longest(j); ++k) begins[j + k] = true;

    // The byte of every character of the bank, with its sets.
    std::vector<std::pair<std::size_t, pinyin::ReadingSet>> bytes;
    for (std::size_t v = 0; v < 256; ++v)
        if (classes[v] != 0) bytes.emplace_back(v, classes[v]);
    for (std::size_t b = 0; b < buckets.size(); ++b)
        for (const pinyin::ReadingSet s : buckets[b])
            bytes.emplace_back(PinyinIndex::kFirstBucket + b, s);

    // The pair at the start: the first character reads k letters and the rest go
    // on from k.
    std::vector<std::size_t> splits;
    for (std::size_t k = 1; k < m; ++k)
        if (completes[k] && longest(0) >= k) splits.push_back(k);
    TermTables start = t;
    for (const auto& [value, s] : bytes) {
        if (t.at(s, 0) == m) start.alone.set(value);
        for (std::size_t i = 0; i < splits.size(); ++i) {  // fewer than kMaxLetters
            const std::size_t k = splits[i];
            if (t.at(s, 0) >= k) start.readsFirst[value] |= std::uint64_t{1} << i;
            for (std::size_t k2 = 1; k2 <= t.at(s, k); ++k2)
                if (completes[k + k2]) start.goesOn[value] |= std::uint64_t{1} << i;
        }
    }
    // How many pairs of the samples a choice lets through, roughly.
    const auto weight = [&](const TermTables& c) {
        double a = 0, b = 0, alone = 0;
        for (std::size_t v = 0; v < 256; ++v) {
            if (c.readsFirst[v]) a += seen[v];
            if (c.goesOn[v]) b += seen[v];
            if (c.alone[v]) alone += seen[v];
        }
        return a * b + alone;
    };
    TermTables best = std::move(start);
    double bestWeight = weight(best);
    // A pair around an offset no piece spans.
    for (std::size_t j = 1; j < m; ++j) {
        bool spanned = false;
        for (std::size_t s = 0; s < j && !spanned; ++s) spanned = longest(s) > j - s;
        if (spanned || !begins[j] || !completes[j]) continue;
        TermTables cut = t;
        cut.anchor = j;
        for (const auto& [value, s] : bytes) {
            for (std::size_t from = 0; from < j; ++from)
                if (begins[from] && t.at(s, from) >= j - from) cut.readsFirst[value] = 1;
            for (std::size_t k = 1; k <= t.at(s, j); ++k)
                if (completes[j + k]) cut.goesOn[value] = 1;
        }
        const double w = weight(cut);
        if (w < bestWeight) {
            bestWeight = w;
            best = std::move(cut);
        }
    }
    for (std::size_t v = 0; v < 256; ++v) {
        if (best.readsFirst[v]) best.first.set(v);
        if (best.goesOn[v]) best.second.set(v);
        best.endsAt[v] = 1;
        best.goesFrom[v] = std::uint64_t{1} << m;
    }
    // The offsets the pair's second starts from: the anchor, or each split.
    std::vector<std::size_t> secondFrom{best.anchor};
    if (best.anchor == 0) secondFrom = splits;
    for (const auto& [value, s] : bytes) {
        for (std::size_t j = 0; j < m; ++j) {
            const std::size_t n = t.at(s, j);
            for (std::size_t k = 1; k <= n; ++k) {
                if (begins[j]) best.endsAt[value] |= std::uint64_t{1} << (j + k);
                if (completes[j + k]) best.goesFrom[value] |= std::uint64_t{1} << j;
            }
            if (best.anchor == 0) {
                if (j == 0) best.from[value] = 1;
            } else if (j < best.anchor && begins[j] && n >= best.anchor - j) {
                best.from[value] |= std::uint64_t{1} << j;
            }
        }
        for (const std::size_t j : secondFrom)
            for (std::size_t k = 1; k <= t.at(s, j); ++k)
                if (completes[j + k]) best.to[value] |= std::uint64_t{1} << (j + k);
    }
    std::uint64_t firstsFrom = 0;
    for (std::size_t v = 0; v < 256; ++v) {
        if ((best.first[v] && !(best.from[v] & 1)) || (best.second[v] && !(best.to[v] >> m & 1)))
            best.window = true;
        if (best.first[v]) firstsFrom |= best.from[v];
        best.startsMatch[v] = best.from[v] & 1;
    }
    for (std::size_t v = 0; v < 256; ++v) {
        best.endsBefore[v] = (best.endsAt[v] & firstsFrom & ~std::uint64_t{1}) != 0;
        if (best.first[v] && !best.startsMatch[v]) best.behind = true;
    }
    // Worth its cost at every block only where pairs are many: more than one in
    // a thousand characters, by the samples.
    double characters = 0;
    for (const std::uint32_t n : seen) characters += n;
    best.behind &= bestWeight * 1024 > characters * characters;
    return best;
}

// One term sought over the transcript: what the vector search found is checked
// here, and the lines found are handed on.
class TermScan {
public:
    enum class Step { GoOn, Moved, Done };

    TermScan(const PinyinIndex& index, const TermTables& t, std::string_view bytes, bool literal,
             const PinyinIndex::Part& part, const std::function<std::size_t(std::size_t)>& found)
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

    // The part of the transcript scanned, and the question line it begins with.
    std::size_t begin() const { return part_.from; }
    std::size_t end() const { return part_.to; }
    std::size_t firstLine() const { return part_.firstLine; }
    const std::uint8_t* transcript() const { return tr_; }

    // The hits among the 64 positions from pos that are worth a closer look: not
    // on a digit, and a character that alone is a match, or a pair of characters
    // that can be the pair of one with the characters on either side of it, or
    // the literal's first byte. A character's class or bucket byte is its last;
    // the next character's is right after it, or one further when that one takes
    // two bytes. Without branches, as most hits fail.
    template <bool Window>
    std::uint64_t sift(std::size_t pos, std::uint64_t hits) const {
        std::uint64_t kept = 0;
        for (; hits; hits &= hits - 1) {
            const unsigned k = static_cast<unsigned>(__builtin_ctzll(hits));
            const std::size_t p = pos + k;
            const std::uint8_t* q = tr_ + p;
            const std::uint8_t x = q[0];
            const std::size_t second = 1 + PinyinIndex::isBucket(q[2]);
            const std::uint8_t y = q[second];
            // Bits rather than bools, and & rather than &&: no branches.
            std::uint64_t pair = (t_.readsFirst[x] & t_.goesOn[y]) != 0;
            if constexpr (Window) {
                // The transcript's first character has none before it: the
                // padding after the transcript stands in.
                const std::size_t back = 1 + PinyinIndex::isBucket(x);
                const std::uint8_t w = tr_[p >= back ? p - back : size_];
                const std::uint8_t z = q[second + 1 + PinyinIndex::isBucket(q[second + 2])];
                pair &= static_cast<std::uint64_t>((t_.from[x] & t_.endsAt[w]) != 0) &
                        static_cast<std::uint64_t>((t_.to[y] & t_.goesFrom[z]) != 0);
            }
            const std::uint64_t keep =
                static_cast<std::uint64_t>(!PinyinIndex::isBucket(q[1])) & (pair | single_[x]);
            kept |= keep << k;
        }
        return kept;
    }

    // A possible match at p, in question line `line`. Moved: the scan goes on
    // from pos, which is in line `line` now. Not inlined: it is rare, and the
    // vector paths take in everything else they call.
    [[gnu::noinline]] Step hit(std::size_t p, std::size_t& pos, std::size_t& line) {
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

private:
    // Can the characters from the one that begins at p read the letters from
    // offset `from` to the end?
    bool pinyinFrom(std::size_t p, std::size_t from) const {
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
    bool pinyinUpTo(std::size_t p, std::size_t to) const {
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

    const PinyinIndex& index_;
    const TermTables& t_;
    std::string_view bytes_;
    bool literal_;
    const std::uint8_t* tr_;
    std::size_t size_;
    PinyinIndex::Part part_;
    const std::function<std::size_t(std::size_t)>& found_;
    // A character alone is a match, or the literal's first byte.
    std::array<std::uint8_t, 256> single_{};
};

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

// What 64 transcript positions are: bit k of each for position k.
struct BlockBits {
    std::uint64_t first = 0, second = 0, secondBuckets = 0, alone = 0, ends = 0, literal = 0;
    // With Behind only: bucket bytes, and TermTables' startsMatch and endsBefore.
    std::uint64_t buckets = 0, startsMatch = 0, endsBefore = 0;
};

// Each block of 64 positions is looked at once, its bits given by block; a match
// may begin where a byte of the first set is followed by the next character's
// byte in the second set (a character's class or bucket byte is its last; the
// next character's is right after it, or one further when that character takes
// two bytes). Only the block's bits differ between processors: each path
// instantiates this inside a function built for its instructions. Window: the
// pairs found are also sifted by the characters on either side of them (see
// TermTables::window).
//
// Behind: the block drops the pairs whose first cannot begin the match and
// whose character before cannot end a piece where some first's piece begins (that
// character's last byte is right before the first's character, whose bucket
// byte follows its digit).
template <bool Window, bool Behind, class Block>
void scanBlocks(TermScan& scan, const Block& block) {
    const std::uint8_t* tr = scan.transcript();
    const std::size_t size = scan.end();
    // The block's start, and the question line of it.
    std::size_t pos = scan.begin(), line = scan.firstLine();
    BlockBits b = block.template bits<Behind>(tr + pos);
    // endsBefore of the block before: none before the transcript; not known
    // before a part after the first (any).
    std::uint64_t before = pos == 0 ? 0 : ~std::uint64_t{0};
    while (pos < size) {
        // The next block's first positions, for the pairs that end there.
        const BlockBits next = block.template bits<Behind>(tr + pos + 64);
        const std::uint64_t second = b.second >> 1 | next.second << 63;
        const std::uint64_t afterBucket = b.secondBuckets >> 2 | next.secondBuckets << 62;
        std::uint64_t pairs = b.first & (second | afterBucket);
        if constexpr (Behind)
            pairs &= b.startsMatch | ((b.endsBefore << 1 | before >> 63) & ~b.buckets) |
                     ((b.endsBefore << 2 | before >> 62) & b.buckets);
        std::uint64_t hits = pairs | b.alone | b.literal;
        std::uint64_t ends = b.ends;
        if (size - pos < 64) {
            const std::uint64_t inside = (std::uint64_t{1} << (size - pos)) - 1;
            hits &= inside;
            ends &= inside;
        }
        hits = scan.sift<Window>(pos, hits);
        bool moved = false;
        for (; hits; hits &= hits - 1) {
            const unsigned k = static_cast<unsigned>(__builtin_ctzll(hits));
            std::size_t here = line + static_cast<std::size_t>(__builtin_popcountll(
                                          ends & ((std::uint64_t{1} << k) - 1)));
            const TermScan::Step step = scan.hit(pos + k, pos, here);
            if (step == TermScan::Step::Done) return;
            if (step == TermScan::Step::Moved) {
                line = here;
                moved = true;
                break;
            }
        }
        if (moved) {
            b = block.template bits<Behind>(tr + pos);
            before = ~std::uint64_t{0};  // not known: any
        } else {
            line += static_cast<std::size_t>(__builtin_popcountll(ends));
            pos += 64;
            before = b.endsBefore;
            b = next;
        }
    }
}

#if defined(VEX_HAVE_VECTOR_PATHS)
// A set of byte values, tested 32 bytes at a time: the low nibble picks a row of
// 16 bits (two 8-bit tables) and the high nibble a bit in it.
struct VectorSet {
    __m256i low8, high8;  // rows for high nibbles 0-7 and 8-15
};

__attribute__((target("avx2"))) VectorSet vectorSet(const std::bitset<256>& set) {
    alignas(32) std::uint8_t low[32] = {}, high[32] = {};
    for (unsigned v = 0; v < 256; ++v) {
        if (!set[v]) continue;
        const unsigned lo = v & 15, hi = v >> 4;
        (hi < 8 ? low : high)[lo] |= static_cast<std::uint8_t>(1u << (hi & 7));
        (hi < 8 ? low : high)[lo + 16] |= static_cast<std::uint8_t>(1u << (hi & 7));
    }
    return {_mm256_load_si256(reinterpret_cast<const __m256i*>(low)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(high))};
}

// The nibbles of 32 bytes, worked out once for every set tested on them.
struct Nibbles {
    __m256i lo, bit, upper;
};

__attribute__((target("avx2"))) inline Nibbles nibbles(__m256i v) {
    const __m256i fifteen = _mm256_set1_epi8(15);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), fifteen);
    const __m256i bits =
        _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                         32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    return {_mm256_and_si256(v, fifteen), _mm256_shuffle_epi8(bits, hi),
            _mm256_cmpgt_epi8(hi, _mm256_set1_epi8(7))};
}

// Non-zero bytes where the value is in the set.
__attribute__((target("avx2"))) inline __m256i member(const Nibbles& n, const VectorSet& s) {
    const __m256i row = _mm256_blendv_epi8(_mm256_shuffle_epi8(s.low8, n.lo),
                                           _mm256_shuffle_epi8(s.high8, n.lo), n.upper);
    return _mm256_and_si256(row, n.bit);
}

// The top bit of each byte set where the byte is not zero.
__attribute__((target("avx2"))) inline __m256i nonZero(__m256i v) {
    return _mm256_adds_epu8(v, _mm256_set1_epi8(0x7F));
}

__attribute__((target("avx2"))) inline std::uint64_t bits64(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

__attribute__((target("avx2"))) inline std::uint64_t test(const Nibbles& n0, const Nibbles& n1,
                                                          const VectorSet& set) {
    return bits64(nonZero(member(n0, set)), nonZero(member(n1, set)));
}

// A block's bits with AVX2: each set tested by its nibbles, in two halves of 32.
struct Avx2Block {
    VectorSet first, second, secondBuckets, alone;
    __m256i firstByte, lastByte;
    std::size_t lastAt;
    bool pairs, pairsAfterBucket, single, literal;

    __attribute__((target("avx2")))
    Avx2Block(const TermTables& t, std::string_view bytes, bool literal)
        : first(vectorSet(t.first)),
          second(vectorSet(t.second)),
          secondBuckets(vectorSet(t.second & bucketBytes())),
          alone(vectorSet(t.alone)),
          firstByte(_mm256_set1_epi8(bytes[0])),
          lastByte(_mm256_set1_epi8(bytes[bytes.size() - 1])),
          lastAt(bytes.size() - 1),
          pairs(t.first.any()),
          pairsAfterBucket((t.second & bucketBytes()).any()),
          single(t.alone.any()),
          literal(literal) {}

    static std::bitset<256> bucketBytes() {
        return std::bitset<256>().set() << PinyinIndex::kFirstBucket;
    }

    template <bool Behind>
    __attribute__((target("avx2"))) BlockBits bits(const std::uint8_t* p) const {
        static_assert(!Behind, "the side before is left to the sift");
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const Nibbles n0 = nibbles(v0), n1 = nibbles(v1);
        BlockBits out;
        if (pairs) {
            out.first = test(n0, n1, first);
            out.second = test(n0, n1, second);
            if (pairsAfterBucket) out.secondBuckets = test(n0, n1, secondBuckets);
        }
        if (single) out.alone = test(n0, n1, alone);
        const __m256i lineEnd = _mm256_set1_epi8(PinyinIndex::kLineEnd);
        out.ends = bits64(_mm256_cmpeq_epi8(v0, lineEnd), _mm256_cmpeq_epi8(v1, lineEnd));
        if (literal) {
            const __m256i last0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + lastAt));
            const __m256i last1 =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 + lastAt));
            out.literal = bits64(_mm256_and_si256(_mm256_cmpeq_epi8(v0, firstByte),
                                                  _mm256_cmpeq_epi8(last0, lastByte)),
                                 _mm256_and_si256(_mm256_cmpeq_epi8(v1, firstByte),
                                                  _mm256_cmpeq_epi8(last1, lastByte)));
        }
        return out;
    }
};

// flatten: the loop and the block's bits become one function built for AVX2.
// One function for each Window, so that neither loop's registers suffer the
// other's.
template <bool Window>
__attribute__((target("avx2,popcnt,bmi"), flatten)) void scanAvx2(TermScan& scan,
                                                                  const TermTables& t,
                                                                  std::string_view bytes,
                                                                  bool literal) {
    scanBlocks<Window, false>(scan, Avx2Block(t, bytes, literal));
}

// A block's bits with AVX-512 VBMI: one lookup of all 256 byte values gives each
// position a byte of flags, one bit a set, so a set costs one test instead of
// the nibble work of AVX2, and 64 positions are one register.
struct VbmiBlock {
    enum Flag : std::uint8_t {
        First = 1,
        Second = 2,
        SecondBucket = 4,
        Alone = 8,
        End = 16,
        StartsMatch = 32,
        EndsBefore = 64
    };

    // The flags of the byte values 0-63, 64-127, 128-191 and 192-255.
    __m512i flags0, flags1, flags2, flags3;
    __m512i firstByte, lastByte;
    std::size_t lastAt;
    bool literal;

    __attribute__((target("avx512f,avx512bw")))
    VbmiBlock(const TermTables& t, std::string_view bytes, bool literal)
        : firstByte(_mm512_set1_epi8(bytes[0])),
          lastByte(_mm512_set1_epi8(bytes[bytes.size() - 1])),
          lastAt(bytes.size() - 1),
          literal(literal) {
        alignas(64) std::uint8_t flags[256];
        for (unsigned v = 0; v < 256; ++v)
            flags[v] = static_cast<std::uint8_t>(
                (t.first[v] ? First : 0) | (t.second[v] ? Second : 0) |
                (t.second[v] && PinyinIndex::isBucket(static_cast<std::uint8_t>(v)) ? SecondBucket
                                                                                    : 0) |
                (t.alone[v] ? Alone : 0) | (v == PinyinIndex::kLineEnd ? End : 0) |
                (t.startsMatch[v] ? StartsMatch : 0) | (t.endsBefore[v] ? EndsBefore : 0));
        flags0 = _mm512_load_si512(flags);
        flags1 = _mm512_load_si512(flags + 64);
        flags2 = _mm512_load_si512(flags + 128);
        flags3 = _mm512_load_si512(flags + 192);
    }

    template <bool Behind>
    __attribute__((target("avx512f,avx512bw,avx512vbmi"))) BlockBits bits(
        const std::uint8_t* p) const {
        const __m512i v = _mm512_loadu_si512(p);
        // The low 7 bits pick among 128 values; the top bit picks the half.
        const __m512i flags = _mm512_mask_blend_epi8(_mm512_movepi8_mask(v),
                                                     _mm512_permutex2var_epi8(flags0, v, flags1),
                                                     _mm512_permutex2var_epi8(flags2, v, flags3));
        BlockBits out;
        out.first = _mm512_test_epi8_mask(flags, _mm512_set1_epi8(First));
        out.second = _mm512_test_epi8_mask(flags, _mm512_set1_epi8(Second));
        out.secondBuckets = _mm512_test_epi8_mask(flags, _mm512_set1_epi8(SecondBucket));
        out.alone = _mm512_test_epi8_mask(flags, _mm512_set1_epi8(Alone));
        out.ends = _mm512_test_epi8_mask(flags, _mm512_set1_epi8(End));
        if constexpr (Behind) {
            out.buckets = _mm512_cmpge_epu8_mask(
                v, _mm512_set1_epi8(static_cast<char>(PinyinIndex::kFirstBucket)));
            out.startsMatch = _mm512_test_epi8_mask(flags, _mm512_set1_epi8(StartsMatch));
            out.endsBefore = _mm512_test_epi8_mask(flags, _mm512_set1_epi8(EndsBefore));
        }
        if (literal)
            out.literal = _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(v, firstByte),
                                                      _mm512_loadu_si512(p + lastAt), lastByte);
        return out;
    }
};

template <bool Window, bool Behind = false>
__attribute__((target("avx512f,avx512bw,avx512vbmi,popcnt,bmi"), flatten)) void scanVbmi(
    TermScan& scan, const TermTables& t, std::string_view bytes, bool literal) {
    scanBlocks<Window, Behind>(scan, VbmiBlock(t, bytes, literal));
}
#endif

}  // namespace

// Makes the index of a bank line by line, as its bytes come: the reading sets
// seen most in a sample of them get a byte of their own; then the lines, in
// parts of whole lines.
class PinyinIndex::Builder {
public:
    // capacity: the bytes the bank will likely have.
    Builder(PinyinIndex& index, std::string_view sample, std::size_t capacity) : index_(index) {
        reserve(capacity + kPadding);
        // The reading sets seen most get a byte of their own.
        const std::vector<std::uint32_t> seen = sampleReadingSets(sample);
        std::vector<pinyin::ReadingSet> bySeen(seen.size());
        std::iota(bySeen.begin(), bySeen.end(), pinyin::ReadingSet{0});
        std::stable_sort(
            bySeen.begin(), bySeen.end(),
            [&](pinyin::ReadingSet a, pinyin::ReadingSet b) { return seen[a] > seen[b]; });
        classOf_.assign(seen.size(), kFirstBucket);  // a bucket: not yet placed
        classOf_[0] = kNone;
        std::size_t next = 0;
        for (unsigned v = kLineEnd + 1; v < kFirstBucket; ++v) {
            if (isLetter(static_cast<unsigned char>(v))) continue;
            if (next == bySeen.size() || seen[bySeen[next]] == 0) break;
            classOf_[bySeen[next]] = static_cast<std::uint8_t>(v);
            index_.seen_[v] = seen[bySeen[next]];
            index_.classSet_[v] = bySeen[next++];
        }
        digitOf_.assign(seen.size(), 0);
        placed_.assign(seen.size(), false);
        seenInSample_ = seen;
        // Every two-byte character's transcript byte, looked up by its two bytes.
        pairByte_.assign(1 << 16, kNone);
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
                pairByte_[lead << 8 | trail] = classOf_[pinyin::readingSetOf(
                    static_cast<unsigned char>(lead), static_cast<unsigned char>(trail))];
    }

    // Indexes the lines of bank from where the last part ended; bank holds whole
    // lines, or is the whole bank. It may lie elsewhere in memory than the last
    // part did, with the same bytes before.
    void add(std::string_view bank) {
        // No question line gives more transcript bytes than it has bytes.
        reserve(bank.size() + kPadding);
        std::uint8_t* out = index_.transcript_.get() + index_.transcriptSize_;
        const auto* b = reinterpret_cast<const unsigned char*>(bank.data());
        const std::size_t n = bank.size();
        for (std::size_t pos = pos_; pos < n;) {
            if (!isQuestionLine(bank.substr(pos, 2))) {
                pos = pos_ = afterBreak(bank, breakAt(bank, pos));
                afterQuestion_ = false;
                continue;
            }
            if (index_.lines_.size() % kMarkedLines == 0)
                index_.marks_.push_back(static_cast<std::size_t>(out - index_.transcript_.get()));
            index_.lines_.push_back(static_cast<std::uint32_t>(pos));
            index_.follows_.push_back(afterQuestion_);
            afterQuestion_ = true;
            std::size_t p = pos + kQuestionMarker.size();
            std::uint8_t last = kLineEnd;
            while (p < n) {
                const unsigned char c = b[p];
                std::uint8_t v;
                if (c < 0x80) {
                    if (c == '\n' || c == '\r') break;
                    v = isLetter(c) ? c : kNone;
                    index_.lettersSeen_[c] = true;
                    ++p;
                } else if (platform::isGbkLead(c) && p + 1 < n && platform::isGbkTrail(b[p + 1])) {
                    v = pairByte_[c << 8 | b[p + 1]];
                    if (isBucket(v)) {
                        const pinyin::ReadingSet set = pinyin::readingSetOf(c, b[p + 1]);
                        if (!placed_[set]) place(set);
                        *out++ = digitOf_[set];
                        *out++ = last = classOf_[set];
                        p += 2;
                        continue;
                    }
                    p += 2;
                } else {
                    v = kNone;
                    ++p;
                }
                if (v != kNone || last != kNone) *out++ = v;
                last = v;
            }
            *out++ = kLineEnd;
            pos = pos_ = afterBreak(bank, p);
            lastLineEnd_ = pos;
        }
        index_.transcriptSize_ = static_cast<std::size_t>(out - index_.transcript_.get());
    }

    // The bank, of size bytes, is indexed.
    void end(std::size_t size) {
        index_.lastHasLineAfter_ = !index_.lines_.empty() && lastLineEnd_ < size;
        reserve(index_.transcriptSize_ + kPadding);
        std::memset(index_.transcript_.get() + index_.transcriptSize_, kNone, kPadding);
        index_.indexed_ = true;
    }

private:
    // Room for capacity transcript bytes, the ones written kept.
    void reserve(std::size_t capacity) {
        if (capacity <= capacity_) return;
        capacity = std::max(capacity, capacity_ + capacity_ / 2);
        auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
        platform::adviseLargeBuffer(grown.get(), capacity);
        if (index_.transcriptSize_ > 0)
            std::memcpy(grown.get(), index_.transcript_.get(), index_.transcriptSize_);
        index_.transcript_ = std::move(grown);
        capacity_ = capacity;
    }

    // A set without a byte of its own goes into a bucket by the first letter of
    // its first reading, or the next bucket with room, on its first sight.
    void place(pinyin::ReadingSet set) {
        placed_[set] = true;
        auto& buckets = index_.bucketSets_;
        std::size_t b =
            static_cast<std::size_t>(pinyin::syllable(pinyin::syllablesOf(set)[0])[0] - 'a') %
            buckets.size();
        while (buckets[b].size() == kDigits) b = (b + 1) % buckets.size();
        classOf_[set] = static_cast<std::uint8_t>(kFirstBucket + b);
        const auto digit = static_cast<unsigned>(buckets[b].size());
        digitOf_[set] = static_cast<std::uint8_t>(digit == 0 ? 0 : digit + 1);
        buckets[b].push_back(set);
        index_.seen_[kFirstBucket + b] += seenInSample_[set];
    }

    PinyinIndex& index_;
    std::vector<std::uint32_t> seenInSample_;
    std::vector<std::uint8_t> classOf_, digitOf_, pairByte_;
    std::vector<bool> placed_;
    std::size_t capacity_ = 0;
    std::size_t pos_ = 0;          // where the next line begins
    bool afterQuestion_ = false;   // the line before was a question line
    std::size_t lastLineEnd_ = 0;  // after the last question line's break
};

PinyinIndex::PinyinIndex(platform::SharedBytes bytes) : bytes_(std::move(bytes)) {
    if (!bytes_) return;
    const std::string_view bank = bytes_->view();
    if (bank.size() >= kMaxBankBytes) return;
    Builder builder(*this, bank, bank.size());
    builder.add(bank);
    builder.end(bank.size());
}

PinyinIndex::PinyinIndex(platform::GrowingText& text, std::size_t sampledBytes) {
    // The reading sets are counted in the first lines written.
    std::string_view bank = text.linesPast(sampledBytes);
    if (bank.size() < kMaxBankBytes) {
        Builder builder(*this, bank, text.expectedSize());
        for (std::size_t done = 0; bank.size() > done && bank.size() < kMaxBankBytes;
             bank = text.linesPast(done)) {
            builder.add(bank);
            done = bank.size();
        }
        if (bank.size() < kMaxBankBytes) builder.end(bank.size());
    }
    platform::SharedBytes bytes = text.finish();
    if (!indexed_) *this = PinyinIndex(nullptr);  // too large after all: nothing of it kept
    bytes_ = std::move(bytes);
}

std::span<const PinyinIndex::ScanPath> PinyinIndex::scanPaths() {
    static const std::vector<ScanPath> paths = [] {
        std::vector<ScanPath> p{ScanPath::Plain};
#if defined(VEX_HAVE_VECTOR_PATHS)
        if (__builtin_cpu_supports("avx2")) p.push_back(ScanPath::Avx2);
        if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"))
            p.push_back(ScanPath::Vbmi);
#endif
        return p;
    }();
    return paths;
}

void PinyinIndex::setScanPath(ScanPath path) {
    const auto paths = scanPaths();
    scanPath_ = std::find(paths.begin(), paths.end(), path) != paths.end() ? path : ScanPath::Plain;
}

std::size_t PinyinIndex::memoryBytes() const {
    return transcriptSize_ + kPadding + lines_.capacity() * sizeof(std::uint32_t) +
           follows_.capacity() / 8 + marks_.capacity() * sizeof(std::size_t);
}

void PinyinIndex::findTerm(const Matcher& matcher, std::size_t term,
                           const std::function<std::size_t(std::size_t)>& found) const {
    findTerm(matcher, term, found, Part{0, transcriptSize_, 0, lines_.size()});
}

std::vector<PinyinIndex::Part> PinyinIndex::parts(std::size_t n) const {
    std::vector<Part> out;
    const std::uint8_t* tr = transcript_.get();
    const std::size_t lineCount = lines_.size();
    Part part{0, transcriptSize_, 0, lineCount};
    for (std::size_t k = 1; k < n && indexed_ && !marks_.empty(); ++k) {
        const std::size_t target = transcriptSize_ / n * k;
        if (target < part.from + minPartBytes_ || transcriptSize_ - target < minPartBytes_)
            continue;
        // From the last line marked at or before the target, line by line to the
        // first one at or after it that can begin a part.
        const std::size_t mark = static_cast<std::size_t>(
            std::upper_bound(marks_.begin(), marks_.end(), target) - marks_.begin() - 1);
        std::size_t pos = marks_[mark], line = mark * kMarkedLines;
        while (line < lineCount &&
               (pos < target || line <= part.firstLine || followsQuestion(line))) {
            pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(std::memchr(
                                               tr + pos, kLineEnd, transcriptSize_ - pos)) -
                                           tr) +
                  1;
            ++line;
        }
        if (line >= lineCount) break;
        part.to = pos;
        part.endLine = line;
        out.push_back(part);
        part = Part{pos, transcriptSize_, line, lineCount};
    }
    out.push_back(part);
    return out;
}

void PinyinIndex::findTerm(const Matcher& matcher, std::size_t term,
                           const std::function<std::size_t(std::size_t)>& found,
                           const Part& part) const {
    const std::string_view bytes = matcher.terms()[term].bytes;
    const TermTables t = termTables(matcher, term, classSet_, bucketSets_, seen_);
    // A literal match needs every letter of the term somewhere in the transcript.
    const bool literal = std::all_of(bytes.begin(), bytes.end(), [&](char c) {
        return lettersSeen_[static_cast<unsigned char>(c)];
    });
    TermScan scan(*this, t, bytes, literal, part, found);
    switch (scanPath_) {
#if defined(VEX_HAVE_VECTOR_PATHS)
        case ScanPath::Vbmi:
            (t.behind   ? scanVbmi<true, true>
             : t.window ? scanVbmi<true>
                        : scanVbmi<false>)(scan, t, bytes, literal);
            return;
        case ScanPath::Avx2:
            (t.window ? scanAvx2<true> : scanAvx2<false>)(scan, t, bytes, literal);
            return;
#endif
        default:
            break;
    }
    scanPlain(scan, t, bytes, literal);
}

}  // namespace vex::bank
