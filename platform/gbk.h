#pragma once

// The one codec of the program's text form (platform/text.h): ASCII, the euro
// sign at 0x80, the double-byte GBK table, and GB18030's four-byte sequences for
// every other character, all as browsers decode them (tools/gen_gbk_table.js), so
// a page and the program show the same characters, the user-defined areas as
// private-use ones. The screen conversion of platform/ and the reading of UTF-8
// and UTF-16 banks build on it.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/growing_text.h"
#include "platform/text.h"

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

// True when bytes are well-formed UTF-8 throughout.
[[nodiscard]] bool isWellFormedUtf8(std::string_view bytes);

// Replaces text by the program's form of its UTF-8 bytes from `from` on (the
// bytes before, a byte-order mark, are dropped), encoded as utf16ToGbk encodes.
// Bytes that are no UTF-8 become U+FFFD as browsers decode them (one for each
// maximal invalid part). The result is written over text's own bytes as long as
// it keeps behind what is still to be read, as Chinese text does (three bytes
// become two), and goes on in new memory from where it would not.
void utf8ToGbkInPlace(Text& text, std::size_t from = 0);

// The same into new memory, leaving utf8 as it is, on a thread of its own and
// from the start to the end, so that what is converted can be read while the
// rest is: the lines converted are shown every chunkBytes of UTF-8 or so (at
// the first line break after). The UTF-8 must stay as it is until finish().
class Utf8Conversion final : public GrowingText {
public:
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

    explicit Utf8Conversion(std::string_view utf8, std::size_t from = 0,
                            std::size_t chunkBytes = kChunkBytes);
    ~Utf8Conversion() override;  // waits for the conversion to end
    Utf8Conversion(const Utf8Conversion&) = delete;
    Utf8Conversion& operator=(const Utf8Conversion&) = delete;

    std::string_view linesPast(std::size_t size) override;
    [[nodiscard]] std::size_t expectedSize() const override;
    SharedBytes finish() override;

private:
    std::size_t expected_;
    struct State;
    std::unique_ptr<State> state_;
};

// The same for UTF-16 bytes, little- or big-endian (a last odd byte is left
// out). A surrogate without its partner becomes U+FFFD, as browsers decode it.
void utf16ToGbkInPlace(Text& text, std::size_t from, bool bigEndian);

}  // namespace vex::platform
