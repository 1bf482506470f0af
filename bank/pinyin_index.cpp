#include "bank/pinyin_index.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <numeric>

#include "bank/byte_search.h"
#include "bank/line_format.h"
#include "bank/query.h"
#include "platform/memory.h"
#include "platform/text.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VEX_HAVE_AVX2_DISPATCH 1
#endif

namespace vex::bank {
namespace {

// Bytes after the transcript, so that vector loads past its end stay inside it.
constexpr std::size_t kPadding = 128;

constexpr bool isLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The line break at or after from, or the end.
std::size_t breakAt(std::string_view bank, std::size_t from) {
    const std::size_t b = findLineBreak(bank.substr(from));
    return b == std::string_view::npos ? bank.size() : from + b;
}

std::size_t afterBreak(std::string_view bank, std::size_t at) {
    if (at >= bank.size()) return bank.size();
    return at + (bank[at] == '\r' && at + 1 < bank.size() && bank[at + 1] == '\n' ? 2 : 1);
}

// How often each reading set occurs in samples spread through the bank, each
// beginning at a line start so that its characters are read as the bank's.
std::vector<std::uint32_t> sampleReadingSets(std::string_view bank) {
    std::vector<std::uint32_t> seen(pinyin::readingSetCount());
    constexpr std::size_t kSamples = 64;
    constexpr std::size_t kSampleBytes = 16 << 10;
    for (std::size_t s = 0; s < kSamples; ++s) {
        std::size_t p = bank.size() / kSamples * s;
        if (p > 0) p = afterBreak(bank, breakAt(bank, p));
        const std::size_t end = std::min(bank.size(), p + kSampleBytes);
        while (p < end) {
            const std::size_t width = platform::gbkCharWidth(bank, p);
            if (width == 2)
                ++seen[pinyin::readingSetOf(static_cast<unsigned char>(bank[p]),
                                            static_cast<unsigned char>(bank[p + 1]))];
            p += width;
        }
    }
    seen[0] = 0;
    return seen;
}

// For one term, what each transcript byte can do: how many of the term's
// letters from each offset a character of that byte can read, and which bytes
// can begin a match, come second in one, or be a whole match alone.
struct TermTables {
    std::size_t m = 0;
    std::vector<std::uint8_t> reach;  // [value * m + offset]
    std::bitset<256> first, second, alone;

    std::uint8_t at(std::uint8_t value, std::size_t offset) const {
        return reach[value * m + offset];
    }
};

TermTables termTables(const PinyinIndex& index, const Matcher& matcher, std::size_t term,
                      const std::vector<std::uint8_t>& present) {
    TermTables t;
    const std::size_t m = t.m = matcher.terms()[term].letters.size();
    t.reach.assign(256 * m, 0);
    for (const std::uint8_t v : present) {
        for (std::size_t j = 0; j < m; ++j) {
            std::uint8_t n = 0;
            if (v == PinyinIndex::kOtherReading) {
                // Any syllable at all: the line is read again in full when it matters.
                for (std::size_t s = 0; s < pinyin::syllableCount(); ++s)
                    n = std::max(n, matcher.reach(term, s, j));
            } else {
                for (const std::uint16_t s : pinyin::syllablesOf(index.readingSetOf(v)))
                    n = std::max(n, matcher.reach(term, s, j));
            }
            t.reach[v * m + j] = n;
        }
    }
    // completes[j]: some run of characters of the bank can read the letters from j
    // to the end.
    std::vector<bool> completes(m + 1, false);
    completes[m] = true;
    for (std::size_t j = m; j-- > 0;)
        for (const std::uint8_t v : present)
            for (std::size_t k = 1; k <= t.at(v, j) && !completes[j]; ++k)
                completes[j] = completes[j + k];
    // The first character reads k letters and the rest go on from k.
    std::vector<std::size_t> splits;
    for (std::size_t k = 1; k < m; ++k) {
        if (!completes[k]) continue;
        for (const std::uint8_t v : present)
            if (t.at(v, 0) >= k) {
                splits.push_back(k);
                break;
            }
    }
    for (const std::uint8_t v : present) {
        if (t.at(v, 0) == m) t.alone.set(v);
        for (const std::size_t k : splits) {
            if (t.at(v, 0) >= k) t.first.set(v);
            for (std::size_t k2 = 1; k2 <= t.at(v, k); ++k2)
                if (completes[k + k2]) t.second.set(v);
        }
    }
    return t;
}

// The bits of a block of 32 transcript positions from p: where a match may begin,
// and where lines end.
struct BlockMasks {
    std::uint32_t hits, ends;
};

// The plain form of the block test, for processors without AVX2.
BlockMasks blockMasksPlain(const std::uint8_t* p, const TermTables& t, std::string_view bytes) {
    BlockMasks out{0, 0};
    const std::size_t m = bytes.size();
    for (unsigned k = 0; k < 32; ++k) {
        const std::uint8_t v = p[k];
        const bool hit = (t.first[v] && t.second[p[k + 1]]) || t.alone[v] ||
                         (v == static_cast<std::uint8_t>(bytes[0]) &&
                          p[k + m - 1] == static_cast<std::uint8_t>(bytes[m - 1]));
        out.hits |= static_cast<std::uint32_t>(hit) << k;
        out.ends |= static_cast<std::uint32_t>(v == PinyinIndex::kLineEnd) << k;
    }
    return out;
}

#if defined(VEX_HAVE_AVX2_DISPATCH)
// A set of byte values, tested 32 bytes at a time: the low nibble picks a row of
// 16 bits (two 8-bit tables) and the high nibble a bit in it.
struct VectorSet {
    __m256i low8, high8;  // rows for high nibbles 0-7 and 8-15
};

__attribute__((target("avx2"))) VectorSet vectorSet(const std::bitset<256>& set) {
    alignas(32) std::uint8_t low[32] = {}, high[32] = {};
    for (unsigned v = 0; v < 256; ++v) {
        if (!set[v]) continue;
        const unsigned lo = v & 15, hi = v >> 4;
        (hi < 8 ? low : high)[lo] |= static_cast<std::uint8_t>(1u << (hi & 7));
        (hi < 8 ? low : high)[lo + 16] |= static_cast<std::uint8_t>(1u << (hi & 7));
    }
    return {_mm256_load_si256(reinterpret_cast<const __m256i*>(low)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(high))};
}

// The nibbles of 32 bytes, worked out once for every set tested on them.
struct Nibbles {
    __m256i lo, bit, upper;
};

__attribute__((target("avx2"))) inline Nibbles nibbles(__m256i v) {
    const __m256i fifteen = _mm256_set1_epi8(15);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), fifteen);
    const __m256i bits =
        _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                         32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    return {_mm256_and_si256(v, fifteen), _mm256_shuffle_epi8(bits, hi),
            _mm256_cmpgt_epi8(hi, _mm256_set1_epi8(7))};
}

// Non-zero bytes where the value is in the set.
__attribute__((target("avx2"))) inline __m256i member(const Nibbles& n, const VectorSet& s) {
    const __m256i row = _mm256_blendv_epi8(_mm256_shuffle_epi8(s.low8, n.lo),
                                           _mm256_shuffle_epi8(s.high8, n.lo), n.upper);
    return _mm256_and_si256(row, n.bit);
}

struct VectorTables {
    VectorSet first, second, alone;
    bool pairs, single;
};

// The top bit of each byte set where the byte is not zero.
__attribute__((target("avx2"))) inline __m256i nonZero(__m256i v) {
    return _mm256_adds_epu8(v, _mm256_set1_epi8(0x7F));
}

__attribute__((target("avx2"))) BlockMasks blockMasksAvx2(const std::uint8_t* p,
                                                          const VectorTables& vt,
                                                          std::string_view bytes) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const Nibbles n0 = nibbles(v0);
    std::uint32_t hits = 0;
    if (vt.pairs) {
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        hits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
            nonZero(member(n0, vt.first)), nonZero(member(nibbles(v1), vt.second)))));
    }
    if (vt.single)
        hits |= static_cast<std::uint32_t>(_mm256_movemask_epi8(nonZero(member(n0, vt.alone))));
    const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + bytes.size() - 1));
    hits |= static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(v0, _mm256_set1_epi8(bytes[0])),
                         _mm256_cmpeq_epi8(last, _mm256_set1_epi8(bytes[bytes.size() - 1])))));
    const auto ends = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, _mm256_set1_epi8(PinyinIndex::kLineEnd))));
    return {hits, ends};
}

bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

enum class Found { No, Yes, Maybe };

// Does a pinyin match begin at transcript position p? Maybe when it read a
// character whose readings the transcript does not tell exactly.
Found pinyinAt(const std::uint8_t* p, const TermTables& t) {
    std::uint64_t at = 1;  // the offsets reached, before the character at p
    bool exact = true;
    for (;; ++p) {
        const std::uint8_t v = *p;
        if (v == PinyinIndex::kOtherReading) exact = false;
        std::uint64_t next = 0;
        for (std::uint64_t bits = at; bits; bits &= bits - 1) {
            const auto j = static_cast<std::size_t>(__builtin_ctzll(bits));
            const std::uint8_t n = t.at(v, j);
            next |= ((std::uint64_t{1} << n) - 1) << (j + 1);
        }
        if (next >> t.m & 1) return exact ? Found::Yes : Found::Maybe;
        at = next;
        if (!at) return Found::No;
    }
}

}  // namespace

PinyinIndex::PinyinIndex(platform::SharedBytes bytes) : bytes_(std::move(bytes)) {
    if (!bytes_) return;
    const std::string_view bank = bytes_->view();
    if (bank.size() >= (std::size_t{1} << 31)) return;

    // The reading sets seen most get a byte of their own.
    const std::vector<std::uint32_t> seen = sampleReadingSets(bank);
    std::vector<pinyin::ReadingSet> bySeen(seen.size());
    std::iota(bySeen.begin(), bySeen.end(), pinyin::ReadingSet{0});
    std::stable_sort(bySeen.begin(), bySeen.end(),
                     [&](pinyin::ReadingSet a, pinyin::ReadingSet b) { return seen[a] > seen[b]; });
    std::vector<std::uint8_t> classOf(seen.size(), kOtherReading);
    classOf[0] = kNone;
    std::size_t next = 0;
    for (unsigned v = kLineEnd + 1; v < kOtherReading; ++v) {
        if (isLetter(static_cast<unsigned char>(v))) continue;
        if (next == bySeen.size() || seen[bySeen[next]] == 0) break;
        classOf[bySeen[next]] = static_cast<std::uint8_t>(v);
        classSet_[v] = bySeen[next++];
    }
    // Every two-byte character's transcript byte, looked up by its two bytes.
    std::vector<std::uint8_t> pairByte(1 << 16, kNone);
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
            pairByte[lead << 8 | trail] = classOf[pinyin::readingSetOf(
                static_cast<unsigned char>(lead), static_cast<unsigned char>(trail))];

    // No question line gives more transcript bytes than it has bytes.
    transcript_ = std::make_unique_for_overwrite<std::uint8_t[]>(bank.size() + kPadding);
    platform::adviseLargeBuffer(transcript_.get(), bank.size() + kPadding);
    std::uint8_t* out = transcript_.get();
    const auto* b = reinterpret_cast<const unsigned char*>(bank.data());
    const std::size_t n = bank.size();
    for (std::size_t pos = 0; pos < n;) {
        if (!isQuestionLine(bank.substr(pos, 2))) {
            pos = afterBreak(bank, breakAt(bank, pos));
            continue;
        }
        lines_.push_back(static_cast<std::uint32_t>(pos));
        std::size_t p = pos + kQuestionMarker.size();
        std::uint8_t last = kLineEnd;
        while (p < n) {
            const unsigned char c = b[p];
            std::uint8_t v;
            if (c < 0x80) {
                if (c == '\n' || c == '\r') break;
                v = isLetter(c) ? c : kNone;
                ++p;
            } else if (platform::isGbkLead(c) && p + 1 < n && platform::isGbkTrail(b[p + 1])) {
                v = pairByte[c << 8 | b[p + 1]];
                p += 2;
            } else {
                v = kNone;
                ++p;
            }
            if (v != kNone || last != kNone) *out++ = v;
            hasOtherReading_ |= v == kOtherReading;
            last = v;
        }
        *out++ = kLineEnd;
        pos = afterBreak(bank, p);
    }
    transcriptSize_ = static_cast<std::size_t>(out - transcript_.get());
    std::memset(out, kNone, kPadding);
    indexed_ = true;
}

std::size_t PinyinIndex::memoryBytes() const {
    return transcriptSize_ + kPadding + lines_.capacity() * sizeof(std::uint32_t);
}

void PinyinIndex::findTerm(const Matcher& matcher, std::size_t term,
                           const std::function<std::size_t(std::size_t)>& found) const {
    const std::string_view bytes = matcher.terms()[term].bytes;
    const std::string_view bank = bytes_->view();
    std::vector<std::uint8_t> present;
    for (unsigned v = 0; v < 256; ++v)
        if (classSet_[v] != 0 || (v == kOtherReading && hasOtherReading_))
            present.push_back(static_cast<std::uint8_t>(v));
    const TermTables t = termTables(*this, matcher, term, present);
#if defined(VEX_HAVE_AVX2_DISPATCH)
    const bool vector = haveAvx2();
    VectorTables vt{};
    if (vector)
        vt = {vectorSet(t.first), vectorSet(t.second), vectorSet(t.alone),
              t.first.any() && t.second.any(), t.alone.any()};
#endif
    const std::uint8_t* tr = transcript_.get();
    const std::size_t size = transcriptSize_;
    std::size_t pos = 0;   // where the block begins
    std::size_t line = 0;  // the question line pos lies in
    // The transcript position where question line `to` begins, going on from
    // position p in line `from`.
    const auto lineStart = [&](std::size_t p, std::size_t from, std::size_t to) {
        for (; from < to && p < size; ++from)
            p = static_cast<std::size_t>(
                    static_cast<const std::uint8_t*>(std::memchr(tr + p, kLineEnd, size - p)) -
                    tr) +
                1;
        return p;
    };
    while (pos < size) {
#if defined(VEX_HAVE_AVX2_DISPATCH)
        BlockMasks masks =
            vector ? blockMasksAvx2(tr + pos, vt, bytes) : blockMasksPlain(tr + pos, t, bytes);
#else
        BlockMasks masks = blockMasksPlain(tr + pos, t, bytes);
#endif
        if (size - pos < 32) {
            const std::uint32_t inside = (std::uint32_t{1} << (size - pos)) - 1;
            masks.hits &= inside;
            masks.ends &= inside;
        }
        bool moved = false;
        for (std::uint32_t hits = masks.hits; hits; hits &= hits - 1) {
            const unsigned k = static_cast<unsigned>(__builtin_ctz(hits));
            const std::size_t p = pos + k;
            const std::size_t here =
                line + static_cast<std::size_t>(__builtin_popcount(masks.ends & ((1u << k) - 1)));
            if (tr[p] == kLineEnd) continue;
            Found f = std::memcmp(tr + p, bytes.data(), bytes.size()) == 0 ? Found::Yes
                                                                           : pinyinAt(tr + p, t);
            if (f == Found::No) continue;
            if (f == Found::Maybe) {
                // Read the whole line again from the bank, which tells every reading.
                const std::size_t from = lines_[here];
                f = matcher.termMatches(term, bank.substr(from, breakAt(bank, from) - from))
                        ? Found::Yes
                        : Found::No;
            }
            // A line is decided once: go on from the line found gives, or from the next.
            const std::size_t to = f == Found::Yes ? found(here) : here + 1;
            if (to >= lines_.size()) return;
            pos = lineStart(p, here, to);
            line = to;
            moved = true;
            break;
        }
        if (!moved) {
            line += static_cast<std::size_t>(__builtin_popcount(masks.ends));
            pos += 32;
        }
    }
}

}  // namespace vex::bank
