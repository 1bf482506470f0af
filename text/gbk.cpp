/*
 * Converts between the program's GBK text form and UTF-16. Decoding looks up byte pairs in one
 * table and four-byte sequences in a list of runs. Encoding uses a reverse table, built from that
 * same data on the first call for it, so a change to the data changes both directions together.
 * Code points above U+FFFF are in neither table and are computed by arithmetic.
 */
#include "text/gbk.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>

#include "text/gbk_encode.h"

namespace vex::platform {
namespace gbk_detail {
namespace {

constexpr int kTrailCount = 190;  // 0x40..0xFE without 0x7F
constexpr char32_t kEuro = 0x20AC;

// One row of 190 trails for each lead byte 0x81 to 0xFE; 0 marks a pair without a character. A1A1
// is at 32 * 190 + 96 = 6176.
constexpr std::uint16_t kTable[126 * kTrailCount] = {
#include "text/gbk_table.inc"
};

// The four-byte sequences in runs of consecutive code points, by number
// (platform/gbk_encode.h), up to kFourByteBmpEnd.
struct FourByteRun {
    std::uint32_t first;
    std::uint16_t codePoint;
};
// Must stay sorted by first, since fourByteCodePoint searches it by halves.
constexpr FourByteRun kFourByteRuns[] = {
#include "text/gb18030_ranges.inc"
};

// Closes the gap at 0x7F: 0x7E gives 62 and 0x80 gives 63. The trail must not be 0x7F itself.
constexpr int trailIndex(unsigned char t) {
    return t < 0x7F ? t - 0x40 : t - 0x41;
}

// Mixed-radix value of the four bytes: 84 31 82 36 gives 3 * 12600 + 1 * 1260 + 1 * 10 + 6 =
// 39076.
std::uint32_t fourByteNumber(const unsigned char* b) {
    return (b[0] - 0x81u) * 12600u + (b[1] - 0x30u) * 1260u + (b[2] - 0x81u) * 10u + (b[3] - 0x30u);
}

// The code point of a four-byte number, or 0 when it names none (no four-byte
// sequence is U+0000).
char32_t fourByteCodePoint(std::uint32_t n) {
    if (n < kFourByteBmpEnd) {
        // The last run starting at or before n: upper_bound finds the one after it.
        const FourByteRun* run =
            std::upper_bound(std::begin(kFourByteRuns), std::end(kFourByteRuns), n,
                             [](std::uint32_t v, const FourByteRun& r) { return v < r.first; }) -
            1;
        return run->codePoint + (n - run->first);
    }
    if (n >= kSupplementaryFirst && n < kSupplementaryEnd)
        return 0x10000 + (n - kSupplementaryFirst);
    return 0;
}

}  // namespace

const std::array<Encoded, 0x10000>& encodeTable() {
    static const std::unique_ptr<std::array<Encoded, 0x10000>> table = [] {
        auto t = std::make_unique<std::array<Encoded, 0x10000>>();
        t->fill(kUnmapped);
        for (char32_t u = 0; u < 0x80; ++u) (*t)[u] = u;
        (*t)[kEuro] = 0x80;
        // The first spelling found keeps its slot, so the order of these passes matters: the euro
        // sign is already 0x80 when A2E3 comes up, and A1A1 precedes A3A0 for U+3000.
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) continue;
                const std::uint16_t u = kTable[(lead - 0x81) * kTrailCount +
                                               trailIndex(static_cast<unsigned char>(trail))];
                if (u != 0 && (*t)[u] == kUnmapped)
                    (*t)[u] = static_cast<Encoded>(lead << 8 | trail);
            }
        }
        // Last, so that four bytes go only to characters without a shorter spelling.
        for (std::uint32_t n = 0; n < kFourByteBmpEnd; ++n) {
            const char32_t u = fourByteCodePoint(n);
            if ((*t)[u] == kUnmapped) (*t)[u] = fourByteBytes(n);
        }
        return t;
    }();
    return *table;
}

}  // namespace gbk_detail

using namespace gbk_detail;

std::u16string gbkToUtf16(std::string_view gbk) {
    std::u16string out;
    // Enough for any input: no character gives more UTF-16 units than it has bytes.
    out.reserve(gbk.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(gbk.data());
    for (std::size_t i = 0; i < gbk.size();) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        if (b == 0x80) {
            out.push_back(static_cast<char16_t>(kEuro));
            ++i;
            continue;
        }
        // The decoder takes the characters the boundary rule sees.
        const std::size_t width = gbkCharWidth(gbk, i);
        // Stays U+FFFD for a width of 1, an empty pair or an unassigned four-byte number.
        char32_t u = kReplacement;
        if (width == 2) {
            const std::uint16_t pair = kTable[(b - 0x81) * kTrailCount + trailIndex(bytes[i + 1])];
            if (pair != 0) u = pair;
        } else if (width == 4) {
            if (const char32_t cp = fourByteCodePoint(fourByteNumber(bytes + i)); cp != 0) u = cp;
        }
        if (u < 0x10000) {
            out.push_back(static_cast<char16_t>(u));
        } else {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
        }
        i += width;
    }
    return out;
}

Text utf16ToGbk(std::u16string_view utf16) {
    const auto& table = encodeTable();
    NewText out(utf16.size() * 2);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            out.put(supplementaryBytes(0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00)),
                    nullptr);
            ++i;
        } else {
            out.put(table[u], nullptr);  // a lone surrogate is kUnmappable
        }
    }
    return out.finish();
}

}  // namespace vex::platform
