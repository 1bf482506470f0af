/*
 * Finds a character's readings by table: its two bytes give a set, the set a run of syllable
 * indexes, and each index a syllable.
 */
#include "search/pinyin.h"

namespace vex::bank::pinyin {
namespace {
#include "search/pinyin_table.inc"
}  // namespace

// Lets the header's inline readingSetOf reach the table, which is local here.
const std::uint16_t* const detail::pairSets = kPairSet;

std::size_t syllableCount() {
    return std::size(kSyllables);
}

std::size_t readingSetCount() {
    return std::size(kSetStart) - 1;
}

std::string_view syllable(std::size_t index) {
    return kSyllables[index];
}

std::span<const std::uint16_t> syllablesOf(ReadingSet set) {
    // Starts of 5 and 7 give two syllables; the last set needs the extra closing entry in
    // kSetStart.
    return std::span<const std::uint16_t>(kSetSyllables + kSetStart[set],
                                          kSetStart[set + 1] - kSetStart[set]);
}

std::vector<std::string_view> readingsOf(std::string_view text) {
    std::vector<std::string_view> out;
    if (text.size() < 2) return out;
    for (const std::uint16_t s : syllablesOf(readingSetOf(static_cast<unsigned char>(text[0]),
                                                          static_cast<unsigned char>(text[1]))))
        out.push_back(kSyllables[s]);
    return out;
}

}  // namespace vex::bank::pinyin
