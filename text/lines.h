#pragma once

// The line-break rule, the one every reader of the bank follows: a line ends at
// LF or at CR, and CR LF is one break. A break at the very end of the text ends
// the last line; it starts no empty one.

#include <cstddef>
#include <cstring>
#include <string_view>

namespace vex::platform {

[[nodiscard]] constexpr bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

// Where the line after the break at `at` begins: past CR LF, or past the one
// byte of LF or CR. The end of text for an `at` at or past it.
[[nodiscard]] constexpr std::size_t afterLineBreak(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    return at + (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1);
}

// The length of the line text begins with, up to its break or the end. For one
// line at a time (a row as it is painted): memchr for LF, then for CR only
// before it, beats a search for either byte on lines of a few dozen bytes.
[[nodiscard]] inline std::size_t lineLength(std::string_view text) {
    std::size_t end = text.size();
    if (const void* lf = std::memchr(text.data(), '\n', end))
        end = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
    if (const void* cr = std::memchr(text.data(), '\r', end))
        end = static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
    return end;
}

}  // namespace vex::platform
