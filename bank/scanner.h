#pragma once

// The keyword scan over the bank file. A question line matches when it contains
// the keyword at a GBK character boundary; the line after a match is its answer
// and is consumed without being tested itself; a match on the last line gets an
// empty answer. Rows come out in file order, one question row per answer row.

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/line_file.h"
#include "platform/rows.h"

namespace vex::bank {

// Gives up to `capacity` next bytes of the bank; 0 at the end.
using BlockReader = std::function<std::size_t(char* dst, std::size_t capacity)>;

inline constexpr std::size_t kScanBlockSize = 1 << 20;

// Scans the bank in blocks the size of `buffer` (grown for a line longer than
// that): the keyword is found with a vectorised search over the whole block and
// only the lines around a hit are looked at.
void scanBlocks(const BlockReader& read, std::string_view keyword, platform::Rows& questions,
                platform::Rows& answers, std::vector<char>& buffer);

// The same with a buffer of its own of blockSize bytes.
void scanBlocks(const BlockReader& read, std::string_view keyword, platform::Rows& questions,
                platform::Rows& answers, std::size_t blockSize = kScanBlockSize);

// Rewinds file and scans it from its first line to its end.
void scanBank(platform::LineFile& file, std::string_view keyword, platform::Rows& questions,
              platform::Rows& answers);

// The same rule, applied one line at a time through readLine. Slow, and kept as
// the plain statement of the rule that the block scan is checked against.
void scanLineByLine(platform::LineFile& file, std::string_view keyword, platform::Rows& questions,
                    platform::Rows& answers);

}  // namespace vex::bank
