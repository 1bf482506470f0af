#include "text/gbk_bulk.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/system/system.h"
#include "text/gbk_encode.h"
#include "text/gbk_from_utf8.h"

namespace vex::platform {

using namespace gbk_detail;

namespace {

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

void utf16ToGbkInPlace(Text& text, std::size_t from, bool bigEndian) {
    convertInPlace(
        text, from, [bigEndian](const unsigned char* p, const unsigned char* end, auto& sink) {
            return bigEndian ? convertUtf16<true>(p, end, sink) : convertUtf16<false>(p, end, sink);
        });
}

}  // namespace vex::platform
