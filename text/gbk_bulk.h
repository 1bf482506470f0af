#pragma once

// A whole page to or from the program's form at once, for a bank read in another
// encoding: checked as UTF-8, and converted from UTF-8 or UTF-16 in its own
// memory, the usual characters eight bytes of input at a time. Encodes as the
// codec does (platform/gbk.h).

#include <cstddef>
#include <string_view>

#include "text/text.h"

namespace vex::platform {

// True when bytes are well-formed UTF-8 throughout.
[[nodiscard]] bool isWellFormedUtf8(std::string_view bytes);

// Replaces text by the program's form of its UTF-8 bytes from `from` on (the
// bytes before, a byte-order mark, are dropped), encoded as utf16ToGbk encodes.
// Bytes that are no UTF-8 become U+FFFD as browsers decode them (one for each
// maximal invalid part). The result is written over text's own bytes as long as
// it keeps behind what is still to be read, as Chinese text does (three bytes
// become two), and goes on in new memory from where it would not.
void utf8ToGbkInPlace(Text& text, std::size_t from = 0);

// The same for UTF-16 bytes, little- or big-endian (a last odd byte is left
// out). A surrogate without its partner becomes U+FFFD, as browsers decode it.
void utf16ToGbkInPlace(Text& text, std::size_t from, bool bigEndian);

}  // namespace vex::platform
