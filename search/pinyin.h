#pragma once

// The pinyin readings of the two-byte GBK characters, from Unicode's Unihan
// database (bank/pinyin_table.inc, made by tools/gen_pinyin_table.py): toneless,
// lower-case ASCII, ü written v.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vex::bank::pinyin {

// Identifies the readings of a character; characters with the same readings
// share one set. Set 0 is empty.
using ReadingSet = std::uint16_t;

// How many syllables and reading sets the table holds (set 0 included).
[[nodiscard]] std::size_t syllableCount();
[[nodiscard]] std::size_t readingSetCount();

// The syllable numbered index (0 <= index < syllableCount()).
[[nodiscard]] std::string_view syllable(std::size_t index);

// The reading set of the two bytes lead, trail; 0 for a pair that is no GBK
// character or has no reading.
[[nodiscard]] inline ReadingSet readingSetOf(unsigned char lead, unsigned char trail);

// The syllables of a set, as indexes for syllable().
[[nodiscard]] std::span<const std::uint16_t> syllablesOf(ReadingSet set);

// The readings of the character at the start of text (two bytes); none for
// anything else.
[[nodiscard]] std::vector<std::string_view> readingsOf(std::string_view text);

namespace detail {
extern const std::uint16_t* const pairSets;  // 126 lead bytes x 190 trail bytes
}

inline ReadingSet readingSetOf(unsigned char lead, unsigned char trail) {
    if (lead < 0x81 || lead == 0xFF || trail < 0x40 || trail == 0x7F || trail == 0xFF) return 0;
    return detail::pairSets[(lead - 0x81) * 190 + (trail < 0x7F ? trail - 0x40 : trail - 0x41)];
}

}  // namespace vex::bank::pinyin
