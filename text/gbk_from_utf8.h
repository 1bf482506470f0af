#pragma once

// UTF-8 read into the program's form through a sink (platform/gbk_encode.h),
// the fast way for the usual characters of a page: shared by the bulk
// conversions (platform/gbk_bulk.h) and the conversion beside the index
// (platform/utf8_conversion.h). Not for code outside these.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "text/gbk_encode.h"

namespace vex::platform::gbk_detail {

// Code point -> its pair of bytes as they lie in memory, for the characters a
// three-byte UTF-8 sequence may name (U+0800 on, no surrogate) that take a pair;
// 0 for every other. Most of a Chinese page is looked up here, two bytes an
// entry, so that the characters in use stay in the processor's cache.
inline const std::array<std::uint16_t, 0x10000>& pairTable() {
    static const std::unique_ptr<std::array<std::uint16_t, 0x10000>> table = [] {
        auto t = std::make_unique<std::array<std::uint16_t, 0x10000>>();
        t->fill(0);
        const auto& encoded = encodeTable();
        for (char32_t u = 0x800; u < 0x10000; ++u) {
            const Encoded e = encoded[u];
            if (isSurrogate(u) || e <= 0xFF || e > 0xFFFF) continue;
            const char bytes[2] = {static_cast<char>(e >> 8), static_cast<char>(e)};
            std::memcpy(&(*t)[u], bytes, 2);
        }
        return t;
    }();
    return *table;
}

// Where a run of ASCII bytes from p ends, 8 bytes at a time.
inline const unsigned char* asciiRunEnd(const unsigned char* p, const unsigned char* end) {
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080u) break;
        p += 8;
    }
    while (p < end && *p < 0x80) ++p;
    return p;
}

// The three-byte UTF-8 character at p, or 0: most characters of a Chinese bank.
[[gnu::always_inline]] inline char32_t threeByteUtf8(const unsigned char* p,
                                                     const unsigned char* end) {
    if ((*p & 0xF0) != 0xE0 || end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
        return 0;
    const char32_t u = (*p & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    return u >= 0x800 && !isSurrogate(u) ? u : 0;
}

// The two three-byte UTF-8 characters in the 8 bytes at p, when they are.
[[gnu::always_inline]] inline bool twoThreeByteUtf8(const unsigned char* p, char32_t& first,
                                                    char32_t& second) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    if ((w & 0xC0C0F0C0C0F0u) != 0x8080E08080E0u) return false;
    first = static_cast<char32_t>((w & 0x0F) << 12 | (w >> 2 & 0xFC0) | (w >> 16 & 0x3F));
    second = static_cast<char32_t>((w >> 12 & 0xF000) | (w >> 26 & 0xFC0) | (w >> 40 & 0x3F));
    return first >= 0x800 && second >= 0x800 && !isSurrogate(first) && !isSurrogate(second);
}

// One UTF-8 sequence at p (not ASCII), as browsers decode it: its code point and
// length, or 0 and the bytes that make up the invalid part.
inline char32_t decodeUtf8(const unsigned char* p, const unsigned char* end, std::size_t& length) {
    const unsigned b = p[0];
    int need;
    unsigned lower = 0x80, upper = 0xBF;
    char32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        cp = b & 0x07;
    } else {
        length = 1;
        return 0;
    }
    std::size_t i = 1;
    for (; need > 0; --need, ++i) {
        if (p + i == end || p[i] < lower || p[i] > upper) {
            length = i;  // the byte that did not fit starts afresh
            return 0;
        }
        cp = cp << 6 | (p[i] & 0x3F);
        lower = 0x80;
        upper = 0xBF;
    }
    length = i;
    return cp;
}

// Chinese comes in runs: two three-byte characters at a time, each a pair of
// bytes, written straight into the sink's memory while they are. Where the run
// ends, the characters are taken one by one again.
template <typename Sink>
const unsigned char* pairRun(const unsigned char* p, const unsigned char* end, Sink& sink) {
    const std::uint16_t* const pairs = pairTable().data();
    for (;;) {
        char* o = sink.window();
        std::size_t n = sink.windowPairs();
        for (; n > 0 && end - p >= 8; --n) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
            if ((w & 0xC0C0F0C0C0F0u) != 0x8080E08080E0u) break;
            const std::uint16_t a = pairs[(w & 0x0F) << 12 | (w >> 2 & 0xFC0) | (w >> 16 & 0x3F)];
            const std::uint16_t b =
                pairs[(w >> 12 & 0xF000) | (w >> 26 & 0xFC0) | (w >> 40 & 0x3F)];
            if (a == 0 || b == 0) break;
            std::memcpy(o, &a, 2);
            std::memcpy(o + 2, &b, 2);
            o += 4;
            p += 6;
        }
        sink.advance(o);
        if (n > 0) return p;
    }
}

// The usual characters of a page, ASCII and Chinese, eight bytes of input at a
// time, written straight into a sink that has room for more than it is given
// (not one writing over its input): ASCII eight bytes at once, even where fewer
// are, and up to two three-byte characters that take a pair each. Where the
// input is anything else, or near its end, it stops for the careful way.
template <typename Sink>
const unsigned char* usualRun(const unsigned char* p, const unsigned char* end, Sink& sink) {
    const std::uint16_t* const pairs = pairTable().data();
    char* o = sink.window();
    char* const stop = o + sink.windowBytes() - 8;
    while (end - p >= 8 && o <= stop) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        const std::uint64_t high = w & 0x8080808080808080u;
        if ((w & 0x80) == 0) {
            // The ASCII bytes up to the first that is not.
            const unsigned n = high == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(high)) / 8;
            std::memcpy(o, p, 8);
            o += n;
            p += n;
            continue;
        }
        if ((w & 0xC0C0F0u) != 0x8080E0u) break;
        const std::uint16_t a = pairs[(w & 0x0F) << 12 | (w >> 2 & 0xFC0) | (w >> 16 & 0x3F)];
        if (a == 0) break;
        std::memcpy(o, &a, 2);
        if ((w & 0xC0C0F0000000u) == 0x8080E0000000u) {
            const std::uint16_t b =
                pairs[(w >> 12 & 0xF000) | (w >> 26 & 0xFC0) | (w >> 40 & 0x3F)];
            if (b != 0) {
                std::memcpy(o + 2, &b, 2);
                o += 4;
                p += 6;
                continue;
            }
        }
        o += 2;
        p += 3;
    }
    sink.advance(o);
    return p;
}

// Converts UTF-8 from p to end into sink; where the sink stops, the position of
// the character it did not take.
template <typename Sink>
const unsigned char* convertUtf8(const unsigned char* p, const unsigned char* end, Sink& sink) {
    const auto& table = encodeTable();
    while (p < end) {
        if constexpr (Sink::kRoomAhead) {
            p = usualRun(p, end, sink);
            if (p == end) break;
        }
        if (*p < 0x80) {
            const unsigned char* run = asciiRunEnd(p, end);
            sink.putAscii(p, static_cast<std::size_t>(run - p));
            p = run;
        } else if (const char32_t u = threeByteUtf8(p, end); u != 0) {
            if (!sink.put(table[u], p + 3)) return p;
            p = pairRun(p + 3, end, sink);
        } else {
            std::size_t length;
            const char32_t v = decodeUtf8(p, end, length);
            const Encoded e = v == 0        ? table[kReplacement]
                              : v < 0x10000 ? table[v]
                                            : supplementaryBytes(v);
            if (!sink.put(e, p + length)) return p;
            p += length;
        }
    }
    return p;
}

}  // namespace vex::platform::gbk_detail
