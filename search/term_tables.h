#pragma once

// The tables a term is sought by over the pinyin index's transcript: made once
// for each term of a query, read by every scan path.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "search/pinyin.h"
#include "search/pinyin_index.h"

namespace vex::bank {

class Matcher;

namespace detail {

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

// The bucket bytes' reading sets, by digit (PinyinIndex's buckets).
using BucketSets = std::array<std::vector<pinyin::ReadingSet>, 256 - PinyinIndex::kFirstBucket>;

// The tables of term `term` of matcher. classes: the reading set of each class
// byte (0 for others); buckets: the sets of each bucket byte; seen: how often
// each byte was seen, to guess which pair is rarest.
TermTables termTables(const Matcher& matcher, std::size_t term,
                      const std::array<pinyin::ReadingSet, 256>& classes, const BucketSets& buckets,
                      const std::array<std::uint32_t, 256>& seen);

}  // namespace detail
}  // namespace vex::bank
