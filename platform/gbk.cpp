#include "platform/gbk.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/memory.h"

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

// Code point -> its pair of bytes as they lie in memory, for the characters a
// three-byte UTF-8 sequence may name (U+0800 on, no surrogate) that take a pair;
// 0 for every other. Most of a Chinese page is looked up here, two bytes an
// entry, so that the characters in use stay in the processor's cache.
const std::array<std::uint16_t, 0x10000>& pairTable() {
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

constexpr std::size_t encodedLength(Encoded e) {
    return e > 0xFFFF ? 4 : e > 0xFF ? 2 : 1;
}

void writeEncoded(char* out, Encoded e) {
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

Encoded supplementaryBytes(char32_t u) {
    return fourByteBytes(kSupplementaryFirst + (u - 0x10000));
}

// The conversions write through one of two sinks. put() takes a character's
// bytes and `next`, where the input still to be read begins; it says false when
// the character cannot be written, and nothing was.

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

// Writes over the input itself, behind the read position: a million-question
// bank then needs no second buffer, and none of the page faults of one.
class SameText {
public:
    static constexpr bool kRoomAhead = false;

    explicit SameText(char* start) : pos_(start) {}

    bool put(Encoded e, const unsigned char* next) {
        const std::size_t n = encodedLength(e);
        if (reinterpret_cast<const unsigned char*>(pos_) + n > next) return false;
        writeEncoded(pos_, e);
        pos_ += n;
        return true;
    }
    bool putAscii(const unsigned char* p, std::size_t n) {
        if (reinterpret_cast<const unsigned char*>(pos_) == p) {
            pos_ += n;
        } else if (n < 16) {
            // Most runs are a line break and "Q(": a call would cost more than the copy.
            for (std::size_t i = 0; i < n; ++i) *pos_++ = static_cast<char>(p[i]);
        } else {
            std::memmove(pos_, p, n);
            pos_ += n;
        }
        return true;
    }
    // A run of pairs writes two bytes for every three it reads, so it stays
    // behind the input as the sink always is.
    char* window() const { return pos_; }
    static std::size_t windowPairs() { return SIZE_MAX; }
    void advance(char* to) { pos_ = to; }
    char* position() const { return pos_; }

private:
    char* pos_;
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

// The same for UTF-16 code units in bytes.
template <bool kBigEndian, typename Sink>
const unsigned char* convertUtf16(const unsigned char* p, const unsigned char* end, Sink& sink) {
    const auto& table = encodeTable();
    const auto unit = [](const unsigned char* q) -> char32_t {
        return kBigEndian ? (q[0] << 8 | q[1]) : (q[1] << 8 | q[0]);
    };
    while (end - p >= 2) {
        const char32_t u = unit(p);
        if (!isSurrogate(u)) {
            if (!sink.put(table[u], p + 2)) return p;
            p += 2;
        } else if (u <= 0xDBFF && end - p >= 4 && unit(p + 2) >= 0xDC00 && unit(p + 2) <= 0xDFFF) {
            if (!sink.put(
                    supplementaryBytes(0x10000 + ((u - 0xD800) << 10) + (unit(p + 2) - 0xDC00)),
                    p + 4))
                return p;
            p += 4;
        } else {
            // The unit after a lone lead surrogate starts afresh.
            if (!sink.put(table[kReplacement], p + 2)) return p;
            p += 2;
        }
    }
    return end;
}

// A page this large is checked in two halves at once, where the processor has
// two cores: a million-question page without a label waits for half the time.
constexpr std::size_t kHalvesFrom = std::size_t{4} << 20;

// Where a large text splits into halves: just after a line break past the
// middle, where a UTF-8 decoder starts afresh; the end for a text too small to
// be worth a second thread, one without such a break, or a processor of one core.
std::size_t halvesAt(std::string_view text) {
    if (text.size() < kHalvesFrom || std::thread::hardware_concurrency() < 2) return text.size();
    const std::size_t lineBreak = text.find('\n', text.size() / 2);
    return lineBreak == std::string_view::npos ? text.size() : lineBreak + 1;
}

// Runs convert over text[from..] in text's own memory, and on in new memory from
// where a character would overtake the input still to be read.
template <typename Convert>
void convertInPlace(Text& text, std::size_t from, Convert convert) {
    auto* const begin = reinterpret_cast<unsigned char*>(text.data());
    const unsigned char* const end = begin + text.size();
    SameText same(text.data());
    const unsigned char* stopped = convert(begin + from, end, same);
    const auto written = static_cast<std::size_t>(same.position() - text.data());
    if (stopped == end) {
        text.resize(written);
        // A Chinese page in UTF-8 is half as long again as in GB18030: the memory
        // it leaves behind (a third of the page's, already written) goes back to
        // the system rather than staying with the bank as long as it is in use.
        releaseUnusedTail(text.data(), written + 1, text.capacity() + 1);
        return;
    }
    const auto left = static_cast<std::size_t>(end - stopped);
    NewText rest(std::string_view(text.data(), written), left + left / 2);
    convert(stopped, end, rest);
    text = rest.finish();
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
    const auto& table = encodeTable();
    NewText out(utf16.size() * 2);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            out.put(supplementaryBytes(0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00)),
                    nullptr);
            ++i;
        } else {
            out.put(table[u], nullptr);  // a lone surrogate is kUnmappable
        }
    }
    return out.finish();
}

namespace {

bool wellFormedUtf8(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        if (*p < 0x80) {
            p = asciiRunEnd(p, end);
        } else if (threeByteUtf8(p, end) != 0) {
            p += 3;
            char32_t first, second;
            while (end - p >= 8 && twoThreeByteUtf8(p, first, second)) p += 6;
        } else {
            std::size_t length;
            if (decodeUtf8(p, end, length) == 0) return false;
            p += length;
        }
    }
    return true;
}

}  // namespace

bool isWellFormedUtf8(std::string_view bytes) {
    // The halves are each whole characters: the text is UTF-8 when both are.
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t mid = halvesAt(bytes);
    bool second = true;
    std::thread other;
    if (mid < bytes.size())
        other = std::thread([&] { second = wellFormedUtf8(begin + mid, begin + bytes.size()); });
    const bool first = wellFormedUtf8(begin, begin + mid);
    if (other.joinable()) other.join();
    return first && second;
}

// Hand-written rather than through a library: the result must be these tables'
// bytes (no system converter has them on both systems), and a million-question
// bank must convert in well under the time its load takes anyway.
void utf8ToGbkInPlace(Text& text, std::size_t from) {
    convertInPlace(text, from, [](const unsigned char* p, const unsigned char* end, auto& sink) {
        return convertUtf8(p, end, sink);
    });
}

namespace {

// Writes into memory that grows without moving what was written: when it is
// full, the bytes go on in a larger buffer that begins with a copy of them, and
// the earlier buffers stay, so that a reader still reads what it was shown.
// Bytes go straight into the buffer, which has room for 64 more at every step.
class KeptText {
public:
    static constexpr bool kRoomAhead = true;

    explicit KeptText(std::size_t expected) { grow(expected + 64); }

    bool put(Encoded e, const unsigned char* /*next*/) {
        writeEncoded(window(), e);
        size_ += encodedLength(e);
        return true;
    }
    bool putAscii(const unsigned char* p, std::size_t n) {
        if (capacity_ - size_ < n + 64) grow(std::max(capacity_ * 2, size_ + n + 64));
        std::memcpy(data_ + size_, p, n);
        size_ += n;
        return true;
    }
    char* window() {
        if (capacity_ - size_ < 64) grow(capacity_ * 2);
        return data_ + size_;
    }
    std::size_t windowBytes() const { return capacity_ - size_; }
    std::size_t windowPairs() const { return windowBytes() / 4; }
    void advance(char* to) { size_ = static_cast<std::size_t>(to - data_); }

    [[nodiscard]] std::string_view view() const { return {data_, size_}; }

    // The bytes, as held bytes of their own; the earlier buffers are freed.
    SharedBytes take() {
        std::unique_ptr<char[]> last = std::move(buffers_.back());
        buffers_.clear();
        releaseUnusedTail(last.get(), size_, capacity_);
        return std::make_shared<const HeldBytes>(std::move(last), size_);
    }

private:
    void grow(std::size_t capacity) {
        auto next = std::make_unique_for_overwrite<char[]>(capacity);
        adviseLargeBuffer(next.get(), capacity);
        if (size_ > 0) std::memcpy(next.get(), data_, size_);
        data_ = next.get();
        capacity_ = capacity;
        buffers_.push_back(std::move(next));
    }

    std::vector<std::unique_ptr<char[]>> buffers_;
    char* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

}  // namespace

struct Utf8Conversion::State {
    explicit State(std::size_t expected) : out(expected) {}

    // Written by the converting thread only, until it ends.
    KeptText out;

    std::mutex mutex;
    std::condition_variable grown;
    std::string_view shown;  // whole lines, or the whole text once complete
    bool complete = false;
    std::exception_ptr failure;

    std::thread thread;
};

Utf8Conversion::Utf8Conversion(std::string_view utf8, std::size_t from, std::size_t chunkBytes)
    // Room for the whole result: Chinese takes fewer bytes in GB18030 than in
    // UTF-8; anything else grows it as it comes.
    : expected_(utf8.size() - from), state_(std::make_unique<State>(expected_)) {
    state_->thread = std::thread([this, utf8, from, chunkBytes] {
        State& state = *state_;
        const auto show = [&state](std::string_view lines, bool complete) {
            {
                const std::lock_guard lock(state.mutex);
                state.shown = lines;
                state.complete = complete;
            }
            state.grown.notify_all();
        };
        try {
            const auto* p = reinterpret_cast<const unsigned char*>(utf8.data()) + from;
            const auto* const end =
                reinterpret_cast<const unsigned char*>(utf8.data()) + utf8.size();
            do {
                // A chunk ends after a line break, where UTF-8 starts afresh, so the
                // chunks convert as the whole does.
                const unsigned char* cut = end;
                if (static_cast<std::size_t>(end - p) > chunkBytes)
                    if (const void* lineBreak = std::memchr(
                            p + chunkBytes, '\n', static_cast<std::size_t>(end - p) - chunkBytes))
                        cut = static_cast<const unsigned char*>(lineBreak) + 1;
                convertUtf8(p, cut, state.out);
                p = cut;
                show(state.out.view(), p == end);
            } while (p < end);
        } catch (...) {
            {
                const std::lock_guard lock(state.mutex);
                state.failure = std::current_exception();
                state.complete = true;
            }
            state.grown.notify_all();
        }
    });
}

Utf8Conversion::~Utf8Conversion() {
    if (state_->thread.joinable()) state_->thread.join();
}

std::string_view Utf8Conversion::linesPast(std::size_t size) {
    std::unique_lock lock(state_->mutex);
    state_->grown.wait(lock, [&] { return state_->complete || state_->shown.size() > size; });
    return state_->shown;
}

std::size_t Utf8Conversion::expectedSize() const {
    return expected_;
}

SharedBytes Utf8Conversion::finish() {
    if (state_->thread.joinable()) state_->thread.join();
    if (state_->failure) std::rethrow_exception(state_->failure);
    return state_->out.take();
}

void utf16ToGbkInPlace(Text& text, std::size_t from, bool bigEndian) {
    convertInPlace(
        text, from, [bigEndian](const unsigned char* p, const unsigned char* end, auto& sink) {
            return bigEndian ? convertUtf16<true>(p, end, sink) : convertUtf16<false>(p, end, sink);
        });
}

}  // namespace vex::platform
