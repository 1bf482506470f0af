#include "platform/gbk.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace vex::platform {
namespace {

constexpr int kTrailCount = 190;  // 0x40..0xFE without 0x7F
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEuro = 0x20AC;

constexpr std::uint16_t kTable[126 * kTrailCount] = {
#include "platform/gbk_table.inc"
};

// The four-byte sequences are numbered in byte order: 81308130 is 0, 81308131 is
// 1, ..., FE39FE39 is 1587599. The first 39420 are BMP characters in runs of
// consecutive code points; from 90308130 (189000) on they are U+10000..U+10FFFF.
struct FourByteRun {
    std::uint32_t first;
    std::uint16_t codePoint;
};
constexpr FourByteRun kFourByteRuns[] = {
#include "platform/gb18030_ranges.inc"
};
constexpr std::uint32_t kFourByteBmpEnd = 39420;
constexpr std::uint32_t kSupplementaryFirst = 189000;
constexpr std::uint32_t kSupplementaryEnd = kSupplementaryFirst + 0x100000;

constexpr int trailIndex(unsigned char t) {
    return t < 0x7F ? t - 0x40 : t - 0x41;
}

std::uint32_t fourByteNumber(const unsigned char* b) {
    return (b[0] - 0x81u) * 12600u + (b[1] - 0x30u) * 1260u + (b[2] - 0x81u) * 10u + (b[3] - 0x30u);
}

// The code point of a four-byte number, or 0 when it names none (no four-byte
// sequence is U+0000).
char32_t fourByteCodePoint(std::uint32_t n) {
    if (n < kFourByteBmpEnd) {
        const FourByteRun* run =
            std::upper_bound(std::begin(kFourByteRuns), std::end(kFourByteRuns), n,
                             [](std::uint32_t v, const FourByteRun& r) { return v < r.first; }) -
            1;
        return run->codePoint + (n - run->first);
    }
    if (n >= kSupplementaryFirst && n < kSupplementaryEnd)
        return 0x10000 + (n - kSupplementaryFirst);
    return 0;
}

// The bytes of four-byte number n, first byte highest.
constexpr std::uint32_t fourByteBytes(std::uint32_t n) {
    return (0x81 + n / 12600) << 24 | (0x30 + n / 1260 % 10) << 16 | (0x81 + n / 10 % 126) << 8 |
           (0x30 + n % 10);
}

// A character's bytes, first byte highest: one byte (below 0x100), a pair (below
// 0x10000) or four bytes; kUnmappable when no bytes decode to the character.
using Encoded = std::uint32_t;
constexpr Encoded kUnmapped = static_cast<unsigned char>(kUnmappable);

// Code unit -> its bytes, built once from the decode tables, so it is their exact
// inverse. Where two spellings give one code unit the shorter, then the first,
// wins (U+3000 is A1A1, not A3A0; U+FE10 is A6D9, not 84318236).
const std::array<Encoded, 0x10000>& encodeTable() {
    static const std::unique_ptr<std::array<Encoded, 0x10000>> table = [] {
        auto t = std::make_unique<std::array<Encoded, 0x10000>>();
        t->fill(kUnmapped);
        for (char32_t u = 0; u < 0x80; ++u) (*t)[u] = u;
        (*t)[kEuro] = 0x80;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) continue;
                const std::uint16_t u = kTable[(lead - 0x81) * kTrailCount +
                                               trailIndex(static_cast<unsigned char>(trail))];
                if (u != 0 && (*t)[u] == kUnmapped)
                    (*t)[u] = static_cast<Encoded>(lead << 8 | trail);
            }
        }
        for (std::uint32_t n = 0; n < kFourByteBmpEnd; ++n) {
            const char32_t u = fourByteCodePoint(n);
            if ((*t)[u] == kUnmapped) (*t)[u] = fourByteBytes(n);
        }
        return t;
    }();
    return *table;
}

constexpr bool isSurrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

// Collects the encoded text through a small buffer: the whole result is reserved
// up front and only ever appended to, so no byte of it is written twice and
// reserved room that is never used is never touched.
class Writer {
public:
    explicit Writer(std::size_t expected) : table_(encodeTable()) { out_.reserve(expected); }

    void put(Encoded e) {
        if (pos_ > std::end(stage_) - 4) flush();
        if (e > 0xFFFF) {
            pos_[0] = static_cast<char>(e >> 24);
            pos_[1] = static_cast<char>(e >> 16);
            pos_[2] = static_cast<char>(e >> 8);
            pos_[3] = static_cast<char>(e);
            pos_ += 4;
        } else if (e > 0xFF) {
            pos_[0] = static_cast<char>(e >> 8);
            pos_[1] = static_cast<char>(e);
            pos_ += 2;
        } else {
            *pos_++ = static_cast<char>(e);
        }
    }
    void putBmp(char32_t u) { put(table_[u]); }
    void putCodePoint(char32_t u) {
        put(u < 0x10000 ? table_[u] : fourByteBytes(kSupplementaryFirst + (u - 0x10000)));
    }
    void putAscii(const unsigned char* p, std::size_t n) {
        while (n > 0) {
            if (pos_ == std::end(stage_)) flush();
            const std::size_t k = std::min<std::size_t>(n, std::end(stage_) - pos_);
            std::memcpy(pos_, p, k);
            pos_ += k;
            p += k;
            n -= k;
        }
    }
    Text finish() {
        flush();
        return std::move(out_);
    }

private:
    void flush() {
        out_.append(stage_, pos_);
        pos_ = stage_;
    }

    const std::array<Encoded, 0x10000>& table_;
    Text out_;
    char stage_[16 * 1024];
    char* pos_ = stage_;
};

// Where a run of ASCII bytes from p ends, 8 bytes at a time.
const unsigned char* asciiRunEnd(const unsigned char* p, const unsigned char* end) {
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080u) break;
        p += 8;
    }
    while (p < end && *p < 0x80) ++p;
    return p;
}

// One UTF-8 sequence at p (not ASCII), as browsers decode it: its code point and
// length, or 0 and the bytes that make up the invalid part.
char32_t decodeUtf8(const unsigned char* p, const unsigned char* end, std::size_t& length) {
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

// Hand-written rather than through a library: the result must be these tables'
// bytes (no system converter has them on both systems), and a million-question
// bank must convert in about the time its load takes anyway.
template <bool kWellFormedOnly>
std::optional<Text> convertUtf8(std::string_view utf8) {
    Writer out(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    while (p < end) {
        if (*p < 0x80) {
            const unsigned char* run = asciiRunEnd(p, end);
            out.putAscii(p, static_cast<std::size_t>(run - p));
            p = run;
            continue;
        }
        // Most characters of a Chinese bank are three bytes long.
        if ((*p & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            const char32_t u = (*p & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
            if (u >= 0x800 && !isSurrogate(u)) {
                out.putBmp(u);
                p += 3;
                continue;
            }
        }
        std::size_t length;
        const char32_t u = decodeUtf8(p, end, length);
        if (u == 0) {
            if (kWellFormedOnly) return std::nullopt;
            out.putBmp(kReplacement);
        } else {
            out.putCodePoint(u);
        }
        p += length;
    }
    return out.finish();
}

}  // namespace

std::u16string gbkToUtf16(std::string_view gbk) {
    std::u16string out;
    out.reserve(gbk.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(gbk.data());
    for (std::size_t i = 0; i < gbk.size();) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        if (b == 0x80) {
            out.push_back(static_cast<char16_t>(kEuro));
            ++i;
            continue;
        }
        // The decoder takes the characters the boundary rule sees.
        const std::size_t width = gbkCharWidth(gbk, i);
        char32_t u = kReplacement;
        if (width == 2) {
            const std::uint16_t pair = kTable[(b - 0x81) * kTrailCount + trailIndex(bytes[i + 1])];
            if (pair != 0) u = pair;
        } else if (width == 4) {
            if (const char32_t cp = fourByteCodePoint(fourByteNumber(bytes + i)); cp != 0) u = cp;
        }
        if (u < 0x10000) {
            out.push_back(static_cast<char16_t>(u));
        } else {
            out.push_back(static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
        }
        i += width;
    }
    return out;
}

Text utf16ToGbk(std::u16string_view utf16) {
    Writer out(utf16.size() * 2);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            out.putCodePoint(0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else {
            out.putBmp(u);  // a lone surrogate is kUnmappable
        }
    }
    return out.finish();
}

Text utf8ToGbk(std::string_view utf8) {
    return *convertUtf8<false>(utf8);
}

std::optional<Text> wellFormedUtf8ToGbk(std::string_view utf8) {
    return convertUtf8<true>(utf8);
}

Text utf16BytesToGbk(std::string_view bytes, bool bigEndian) {
    Writer out(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t units = bytes.size() / 2;
    const auto unit = [p, bigEndian](std::size_t k) -> char32_t {
        return bigEndian ? (p[2 * k] << 8 | p[2 * k + 1]) : (p[2 * k + 1] << 8 | p[2 * k]);
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = unit(i);
        if (!isSurrogate(u)) {
            out.putBmp(u);
        } else if (u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            out.putCodePoint(0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else {
            out.putBmp(kReplacement);  // the unit after a lone lead surrogate starts afresh
        }
    }
    return out.finish();
}

}  // namespace vex::platform
