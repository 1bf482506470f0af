#pragma once

// The one GBK codec of the program: ASCII, the euro sign at 0x80, and the
// double-byte table as browsers decode it (tools/gen_gbk_table.js), so a page and
// the program show the same characters, the user-defined areas as private-use
// ones. The screen conversion of platform/ builds on it.

#include <string>
#include <string_view>

#include "platform/text.h"

namespace vex::platform {

// Decodes GBK bytes. A byte that is no GBK character (0xFF, a lead byte at the
// end) becomes U+FFFD; a lead byte followed by a byte that cannot close it becomes
// U+FFFD on its own and the next byte is decoded afresh.
[[nodiscard]] std::u16string gbkToUtf16(std::string_view gbk);

// Encodes UTF-16: the inverse of gbkToUtf16, so every character it gives comes
// back as its bytes. Two characters have two spellings and take the usual one:
// the euro sign is 0x80 (also A2E3), U+3000 is A1A1 (also A3A0). A code point no
// GBK bytes decode to (an emoji, a rare CJK extension character, a lone surrogate,
// U+E5E5) becomes the single byte kUnmappable, which no search ever matches.
[[nodiscard]] Text utf16ToGbk(std::u16string_view utf16);

}  // namespace vex::platform
