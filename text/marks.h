#pragma once

// The marked parts of a row: half-open byte ranges, as every search gives them
// and the window paints them.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace vex::platform {

// The bytes [first, second) of a row.
using ByteRange = std::pair<std::size_t, std::size_t>;
using ByteRanges = std::vector<ByteRange>;

// Adds the byte ranges of row to mark, in any order, overlapping or not. Each
// search gives its own: one keyword, several terms, or what a spelling matches.
using RowMarker = std::function<void(std::string_view row, ByteRanges& byteRanges)>;

// Sorts ranges and joins those that overlap or touch, so that each byte is in
// at most one range and no two ranges meet.
inline void mergeRanges(ByteRanges& ranges) {
    std::sort(ranges.begin(), ranges.end());
    std::size_t out = 0;
    for (const ByteRange& r : ranges) {
        if (out > 0 && r.first <= ranges[out - 1].second)
            ranges[out - 1].second = std::max(ranges[out - 1].second, r.second);
        else
            ranges[out++] = r;
    }
    ranges.resize(out);
}

}  // namespace vex::platform
