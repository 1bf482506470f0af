#include "search/byte_search.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define VEX_HAVE_AVX2_DISPATCH 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vex::bank {
namespace {

inline unsigned countTrailingZeros(unsigned mask) {
    return static_cast<unsigned>(__builtin_ctz(mask));
}

#if defined(VEX_HAVE_AVX2_DISPATCH)
// Where the needle's first byte (first) and last byte (last) are among 64 bytes.
struct Block {
    std::uint64_t first, last;
};

__attribute__((target("avx2"))) inline std::uint64_t equalBits(__m256i lo, __m256i hi,
                                                               __m256i byte) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, byte))) |
           std::uint64_t{
               static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, byte)))}
               << 32;
}

__attribute__((target("avx2"))) inline Block blockAt(const char* p, __m256i first, __m256i last) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    return {equalBits(lo, hi, first), equalBits(lo, hi, last)};
}

// 64 positions at a time where the processor has AVX2 (checked once at run
// time), for needles of 2 to 64 bytes. Each block of 64 bytes is loaded once:
// a match starts where its first byte is and its last byte is m - 1 further,
// in the same block or the next one. Loading the bytes at m - 1 further as well,
// as a plain two-load search does, costs a third more time on a bank that is
// mostly not in the caches, as half of those loads straddle two cache lines.
__attribute__((target("avx2,bmi"))) std::size_t findBytesAvx2(const char* p, std::size_t n,
                                                              std::string_view needle,
                                                              std::size_t& scanned) {
    const std::size_t m = needle.size();
    const unsigned shift = static_cast<unsigned>(m - 1);  // 1 to 63
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i last = _mm256_set1_epi8(needle[m - 1]);
    std::size_t i = 0;
    if (n >= 128) {
        Block block = blockAt(p, first, last);
        // Each block's matches are decided with the next block's bytes at hand,
        // so every match found lies inside the haystack.
        for (; i + 128 <= n; i += 64) {
            const Block next = blockAt(p + i + 64, first, last);
            std::uint64_t mask = block.first & (block.last >> shift | next.last << (64 - shift));
            for (; mask; mask &= mask - 1) {
                const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(mask));
                if (m == 2 || std::memcmp(p + at + 1, needle.data() + 1, m - 2) == 0) return at;
            }
            block = next;
        }
    }
    scanned = i;  // no match starts before i; the caller goes on from there
    return std::string_view::npos;
}

__attribute__((target("avx2"))) std::size_t findLineBreakAvx2(const char* p, std::size_t n,
                                                              std::size_t& scanned) {
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(a, lf), _mm256_cmpeq_epi8(a, cr))));
        if (mask) return i + countTrailingZeros(mask);
    }
    scanned = i;
    return std::string_view::npos;
}

bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

}  // namespace

std::size_t findBytes(std::string_view hay, std::string_view needle) {
    const std::size_t n = hay.size();
    const std::size_t m = needle.size();
    if (m == 0) return 0;
    if (m > n) return std::string_view::npos;
    const char* p = hay.data();
    if (m == 1) {
        const void* hit = std::memchr(p, needle[0], n);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - p)
                   : std::string_view::npos;
    }
    const std::size_t last = n - m;  // last position a match may start at
    std::size_t i = 0;
#if defined(VEX_HAVE_AVX2_DISPATCH)
    // A needle longer than a block goes to the 16-wide loop below.
    if (m <= 64 && haveAvx2()) {
        const std::size_t at = findBytesAvx2(p, n, needle, i);
        if (at != std::string_view::npos) return at;
    }
#endif
#if defined(__SSE2__)
    // Compare the needle's first and last byte at 16 positions at once; only
    // positions where both agree are compared in full.
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i lastByte = _mm_set1_epi8(needle[m - 1]);
    for (; i + 16 <= last + 1; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + m - 1));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, lastByte))));
        while (mask) {
            const std::size_t at = i + countTrailingZeros(mask);
            if (m == 2 || std::memcmp(p + at + 1, needle.data() + 1, m - 2) == 0) return at;
            mask &= mask - 1;
        }
    }
#endif
    for (; i <= last; ++i) {
        const void* hit = std::memchr(p + i, needle[0], last - i + 1);
        if (!hit) break;
        i = static_cast<std::size_t>(static_cast<const char*>(hit) - p);
        if (std::memcmp(p + i + 1, needle.data() + 1, m - 1) == 0) return i;
    }
    return std::string_view::npos;
}

std::size_t findLineBreak(std::string_view hay) {
    const char* p = hay.data();
    const std::size_t n = hay.size();
    std::size_t i = 0;
#if defined(VEX_HAVE_AVX2_DISPATCH)
    if (haveAvx2()) {
        const std::size_t at = findLineBreakAvx2(p, n, i);
        if (at != std::string_view::npos) return at;
    }
#endif
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, lf), _mm_cmpeq_epi8(a, cr))));
        if (mask) return i + countTrailingZeros(mask);
    }
#endif
    for (; i < n; ++i)
        if (p[i] == '\n' || p[i] == '\r') return i;
    return std::string_view::npos;
}

}  // namespace vex::bank
