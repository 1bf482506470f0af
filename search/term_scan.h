#pragma once

// The scan of the pinyin index's transcript for one term: TermScan checks what
// a scan path found and hands on the lines found; scanPlain is the path for any
// processor, and scanBlocks the loop of the vector paths, 64 positions at a
// time, which each instantiates with its own instructions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "search/pinyin_index.h"
#include "search/term_tables.h"

namespace vex::bank::detail {

// One term sought over the transcript: what the vector search found is checked
// here, and the lines found are handed on.
class TermScan {
public:
    enum class Step { GoOn, Moved, Done };

    TermScan(const PinyinIndex& index, const TermTables& t, std::string_view bytes, bool literal,
             const PinyinIndex::Part& part, const std::function<std::size_t(std::size_t)>& found);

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
    [[gnu::noinline]] Step hit(std::size_t p, std::size_t& pos, std::size_t& line);

private:
    // Can the characters from the one that begins at p read the letters from
    // offset `from` to the end?
    bool pinyinFrom(std::size_t p, std::size_t from) const;

    // Can the characters up to the one whose last byte is at p read the letters
    // before offset `to`?
    bool pinyinUpTo(std::size_t p, std::size_t to) const;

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
void scanPlain(TermScan& scan, const TermTables& t, std::string_view bytes, bool literal);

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

}  // namespace vex::bank::detail
