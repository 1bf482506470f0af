#pragma once

// The one GBK codec of the program (code page 936: ASCII, the euro sign at 0x80,
// and the double-byte table). The screen conversion of platform/ builds on it.

#include <string>
#include <string_view>

#include "platform/text.h"

namespace vex::platform {

// Decodes GBK bytes. A byte or pair that is no GBK character becomes U+FFFD; a
// lead byte followed by a byte that cannot close it becomes U+FFFD on its own and
// the next byte is decoded afresh.
[[nodiscard]] std::u16string gbkToUtf16(std::string_view gbk);

// Encodes UTF-16. A code point GBK cannot hold (an emoji, a rare CJK extension
// character, a lone surrogate) becomes the single byte kUnmappable, which no
// search ever matches.
[[nodiscard]] Text utf16ToGbk(std::u16string_view utf16);

}  // namespace vex::platform
