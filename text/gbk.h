#pragma once

// The one codec of the program's text form (platform/text.h): ASCII, the euro
// sign at 0x80, the double-byte GBK table, and GB18030's four-byte sequences for
// every other character, all as browsers decode them (tools/gen_gbk_table.js), so
// a page and the program show the same characters, the user-defined areas as
// private-use ones. The screen conversion of platform/ and the reading of UTF-8
// and UTF-16 banks (platform/gbk_bulk.h, platform/utf8_conversion.h) build on it.

#include <string>
#include <string_view>

#include "text/text.h"

namespace vex::platform {

// Decodes the program's form. A byte that is no character (0xFF, a lead byte at
// the end) becomes U+FFFD; a lead byte followed by bytes that cannot complete it
// becomes U+FFFD on its own and the next byte is decoded afresh. A four-byte
// sequence that names no code point becomes one U+FFFD.
[[nodiscard]] std::u16string gbkToUtf16(std::string_view gbk);

// Encodes UTF-16: the inverse of gbkToUtf16, so every character it gives comes
// back as its bytes. A character GBK holds takes its one or two bytes, every
// other one its four-byte sequence. Characters with two spellings take the
// shorter, usual one: the euro sign is 0x80 (also A2E3), U+3000 is A1A1 (also
// A3A0), U+FE10 is A6D9 (also 84318236). A code point no bytes decode to (a lone
// surrogate, U+E5E5) becomes the single byte kUnmappable, which no search ever
// matches.
[[nodiscard]] Text utf16ToGbk(std::u16string_view utf16);

}  // namespace vex::platform
