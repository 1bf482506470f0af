#pragma once

// Text helpers over GBK byte strings. A text is a std::string of GBK bytes; an
// absent text and the empty text are the same thing. Nothing here touches Qt.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vex::platform {

using Text = std::string;

// True for a byte that opens a two-byte GBK character.
[[nodiscard]] constexpr bool isGbkLead(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

// True for a byte that may close a two-byte GBK character.
[[nodiscard]] constexpr bool isGbkTrail(unsigned char b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// Stands for a character the screen text held that GBK cannot: it is no GBK
// byte, and a sought text that holds it is never found.
inline constexpr char kUnmappable = '\xFF';

// Width in bytes of the GBK character at s[i]: 2 for a lead byte followed by a
// trail byte, else 1.
[[nodiscard]] inline std::size_t gbkCharWidth(std::string_view s, std::size_t i) {
    return (isGbkLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() &&
            isGbkTrail(static_cast<unsigned char>(s[i + 1])))
               ? 2
               : 1;
}

// A row or a status text is shown up to this many bytes; longer texts are cut at
// a character boundary and end in an ellipsis, so one huge line cannot stall the
// window. The text itself is kept whole.
inline constexpr std::size_t kMaxShownBytes = 64 * 1024;

// The part of text that is shown: all of it, or the first kMaxShownBytes bytes
// and the rest of the character they end in.
[[nodiscard]] inline std::string_view shownPart(std::string_view text) {
    if (text.size() <= kMaxShownBytes) return text;
    std::size_t end = 0;
    while (end < kMaxShownBytes) end += gbkCharWidth(text, end);
    return text.substr(0, end);
}

// The first n bytes of text, or the whole text when it is shorter; n < 0 gives "".
[[nodiscard]] Text leftBytes(std::string_view text, std::int64_t n);

// Position of the first occurrence of sought in text that begins at a GBK
// character boundary, or -1. The empty sought text is found at 0. A sought text
// holding kUnmappable is never found.
[[nodiscard]] std::int64_t findText(std::string_view text, std::string_view sought);

// Every position in text at which sought begins at a GBK character boundary, in
// order (occurrences may overlap); none for an empty sought text or one holding
// kUnmappable. The positions findText would find one by one.
[[nodiscard]] std::vector<std::size_t> findAllText(std::string_view text, std::string_view sought);

// Decimal digits, with a minus sign when negative.
[[nodiscard]] Text numberToText(std::int64_t number);

// The bytes of a text, and their count.
[[nodiscard]] inline std::string textToBytes(std::string_view text) {
    return std::string(text);
}
[[nodiscard]] inline std::int64_t byteLength(std::string_view bytes) {
    return static_cast<std::int64_t>(bytes.size());
}

// Byte-wise unsigned comparison: 0 when equal, else -1 or 1 by the first differing byte
// (a text that is a prefix of the other is the smaller).
[[nodiscard]] int compareText(std::string_view a, std::string_view b);

// A new text made of the pieces in order.
template <typename... Pieces>
[[nodiscard]] Text concatTexts(const Pieces&... pieces) {
    Text out;
    out.reserve((std::string_view(pieces).size() + ... + 0));
    (out.append(std::string_view(pieces)), ...);
    return out;
}

}  // namespace vex::platform
