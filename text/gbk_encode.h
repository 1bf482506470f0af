#pragma once

// The encoding side of the codec (platform/gbk.h), shared by the codec itself
// and the conversions built on it (platform/gbk_bulk.h,
// platform/utf8_conversion.h): a character's bytes, how they are written, and
// the writer of new text they all use. Not for code outside these three.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/system/system.h"
#include "text/text.h"

namespace vex::platform::gbk_detail {

inline constexpr char32_t kReplacement = 0xFFFD;

// The four-byte sequences are numbered in byte order: 81308130 is 0, 81308131 is
// 1, ..., FE39FE39 is 1587599. The first 39420 are BMP characters in runs of
// consecutive code points; from 90308130 (189000) on they are U+10000..U+10FFFF.
inline constexpr std::uint32_t kFourByteBmpEnd = 39420;
inline constexpr std::uint32_t kSupplementaryFirst = 189000;
inline constexpr std::uint32_t kSupplementaryEnd = kSupplementaryFirst + 0x100000;

// The bytes of four-byte number n, first byte highest.
constexpr std::uint32_t fourByteBytes(std::uint32_t n) {
    return (0x81 + n / 12600) << 24 | (0x30 + n / 1260 % 10) << 16 | (0x81 + n / 10 % 126) << 8 |
           (0x30 + n % 10);
}

// A character's bytes, first byte highest: one byte (below 0x100), a pair (below
// 0x10000) or four bytes; kUnmappable when no bytes decode to the character.
using Encoded = std::uint32_t;
inline constexpr Encoded kUnmapped = static_cast<unsigned char>(kUnmappable);

// Code unit -> its bytes, built once from the decode tables, so it is their exact
// inverse. Where two spellings give one code unit the shorter, then the first,
// wins (U+3000 is A1A1, not A3A0; U+FE10 is A6D9, not 84318236).
const std::array<Encoded, 0x10000>& encodeTable();

constexpr bool isSurrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

constexpr std::size_t encodedLength(Encoded e) {
    return e > 0xFFFF ? 4 : e > 0xFF ? 2 : 1;
}

inline void writeEncoded(char* out, Encoded e) {
    if (e > 0xFFFF) {
        out[0] = static_cast<char>(e >> 24);
        out[1] = static_cast<char>(e >> 16);
        out[2] = static_cast<char>(e >> 8);
        out[3] = static_cast<char>(e);
    } else if (e > 0xFF) {
        out[0] = static_cast<char>(e >> 8);
        out[1] = static_cast<char>(e);
    } else {
        out[0] = static_cast<char>(e);
    }
}

constexpr Encoded supplementaryBytes(char32_t u) {
    return fourByteBytes(kSupplementaryFirst + (u - 0x10000));
}

// The conversions write through a sink. put() takes a character's bytes and
// `next`, where the input still to be read begins; it says false when the
// character cannot be written, and nothing was. A sink with kRoomAhead also
// lends its memory: window() is where the next bytes go, with room for
// windowBytes() of them (at least 64), and advance() moves past those written.
// NewText is the one into new memory; the bulk conversions also write over
// their input (gbk_bulk.cpp), and beside a reader (utf8_conversion.cpp).

// Writes into new memory: a text reserved up front and only ever appended to
// through a small buffer, so no byte of it is written twice and reserved room
// that is never used is never touched.
class NewText {
public:
    static constexpr bool kRoomAhead = true;

    explicit NewText(std::size_t expected) { reserveLarge(out_, expected); }
    NewText(std::string_view written, std::size_t expectedMore) {
        out_.reserve(written.size() + expectedMore);
        out_.append(written);
    }

    bool put(Encoded e, const unsigned char* /*next*/) {
        writeEncoded(window(), e);
        pos_ += encodedLength(e);
        return true;
    }
    bool putAscii(const unsigned char* p, std::size_t n) {
        while (n > 0) {
            if (pos_ == std::end(stage_)) flush();
            const std::size_t k = std::min<std::size_t>(n, std::end(stage_) - pos_);
            std::memcpy(pos_, p, k);
            pos_ += k;
            p += k;
            n -= k;
        }
        return true;
    }
    // Where the next bytes go, with room for windowBytes() of them, at least 64.
    char* window() {
        if (std::end(stage_) - pos_ < 64) flush();
        return pos_;
    }
    std::size_t windowBytes() const { return static_cast<std::size_t>(std::end(stage_) - pos_); }
    std::size_t windowPairs() const { return windowBytes() / 4; }
    void advance(char* to) { pos_ = to; }
    Text finish() {
        flush();
        return std::move(out_);
    }

private:
    void flush() {
        out_.append(stage_, pos_);
        pos_ = stage_;
    }

    Text out_;
    char stage_[16 * 1024];
    char* pos_ = stage_;
};

}  // namespace vex::platform::gbk_detail
