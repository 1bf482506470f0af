#pragma once

// Text helpers over the program's text form: GBK bytes, with GB18030's
// four-byte sequences for every character GBK lacks (and 0x80 for the euro sign,
// as GBK has it). A text is a std::string of such bytes; an absent text and the
// empty text are the same thing. Nothing here touches Qt.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vex::platform {

using Text = std::string;

// True for a byte that opens a two-byte GBK character, or a four-byte one; the
// third byte of a four-byte character is one of these too.
[[nodiscard]] constexpr bool isGbkLead(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

// True for a byte that may close a two-byte GBK character.
[[nodiscard]] constexpr bool isGbkTrail(unsigned char b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// True for the second or fourth byte of a four-byte character: an ASCII digit,
// which no two-byte character has after its lead byte.
[[nodiscard]] constexpr bool isGbkFourByteDigit(unsigned char b) {
    return b >= 0x30 && b <= 0x39;
}

// Stands for a character of the screen that no bytes of the program's form
// decode to (a lone surrogate, U+E5E5, a few private-use code points): it is no
// character's byte, and a sought text that holds it is never found.
inline constexpr char kUnmappable = '\xFF';

// Width in bytes of the character at s[i]: 2 for a lead byte followed by a trail
// byte; 4 for a lead byte, a digit, a lead byte and a digit; else 1. GBK text
// never has a digit after a lead byte, so it only ever has widths 1 and 2.
[[nodiscard]] inline std::size_t gbkCharWidth(std::string_view s, std::size_t i) {
    const auto at = [s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    if (!isGbkLead(at(i)) || i + 1 >= s.size()) return 1;
    if (isGbkTrail(at(i + 1))) return 2;
    return (isGbkFourByteDigit(at(i + 1)) && i + 3 < s.size() && isGbkLead(at(i + 2)) &&
            isGbkFourByteDigit(at(i + 3)))
               ? 4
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

// Position of the first occurrence of sought in text that begins at a
// character boundary, or -1. The empty sought text is found at 0. A sought text
// holding kUnmappable is never found.
[[nodiscard]] std::int64_t findText(std::string_view text, std::string_view sought);

// Every position in text at which sought begins at a character boundary, in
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
