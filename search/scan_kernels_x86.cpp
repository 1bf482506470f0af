// The only file built with x86 vector instructions: each path's functions carry
// their target, and the processor is asked before one is called.

#include "search/scan_kernels_x86.h"

#if defined(VEX_HAVE_VECTOR_PATHS)
#include <immintrin.h>

#include <bitset>
#include <cstddef>
#include <cstdint>

#include "search/pinyin_index.h"
#include "search/term_scan.h"
#include "search/term_tables.h"

namespace vex::bank::detail {
namespace {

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

// The top bit of each byte set where the byte is not zero.
__attribute__((target("avx2"))) inline __m256i nonZero(__m256i v) {
    return _mm256_adds_epu8(v, _mm256_set1_epi8(0x7F));
}

__attribute__((target("avx2"))) inline std::uint64_t bits64(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

__attribute__((target("avx2"))) inline std::uint64_t test(const Nibbles& n0, const Nibbles& n1,
                                                          const VectorSet& set) {
    return bits64(nonZero(member(n0, set)), nonZero(member(n1, set)));
}

// A block's bits with AVX2: each set tested by its nibbles, in two halves of 32.
struct Avx2Block {
    VectorSet first, second, secondBuckets, alone;
    __m256i firstByte, lastByte;
    std::size_t lastAt;
    bool pairs, pairsAfterBucket, single, literal;

    __attribute__((target("avx2")))
    Avx2Block(const TermTables& t, std::string_view bytes, bool literal)
        : first(vectorSet(t.first)),
          second(vectorSet(t.second)),
          secondBuckets(vectorSet(t.second & bucketBytes())),
          alone(vectorSet(t.alone)),
          firstByte(_mm256_set1_epi8(bytes[0])),
          lastByte(_mm256_set1_epi8(bytes[bytes.size() - 1])),
          lastAt(bytes.size() - 1),
          pairs(t.first.any()),
          pairsAfterBucket((t.second & bucketBytes()).any()),
          single(t.alone.any()),
          literal(literal) {}

    static std::bitset<256> bucketBytes() {
        return std::bitset<256>().set() << PinyinIndex::kFirstBucket;
    }

    template <bool Behind>
    __attribute__((target("avx2"))) BlockBits bits(const std::uint8_t* p) const {
        static_assert(!Behind, "the side before is left to the sift");
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const Nibbles n0 = nibbles(v0), n1 = nibbles(v1);
        BlockBits out;
        if (pairs) {
            out.first = test(n0, n1, first);
            out.second = test(n0, n1, second);
            if (pairsAfterBucket) out.secondBuckets = test(n0, n1, secondBuckets);
        }
        if (single) out.alone = test(n0, n1, alone);
        const __m256i lineEnd = _mm256_set1_epi8(PinyinIndex::kLineEnd);
        out.ends = bits64(_mm256_cmpeq_epi8(v0, lineEnd), _mm256_cmpeq_epi8(v1, lineEnd));
        if (literal) {
            const __m256i last0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + lastAt));
            const __m256i last1 =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 + lastAt));
            out.literal = bits64(_mm256_and_si256(_mm256_cmpeq_epi8(v0, firstByte),
                                                  _mm256_cmpeq_epi8(last0, lastByte)),
                                 _mm256_and_si256(_mm256_cmpeq_epi8(v1, firstByte),
                                                  _mm256_cmpeq_epi8(last1, lastByte)));
        }
        return out;
    }
};

// flatten: the loop and the block's bits become one function built for AVX2.
// One function for each Window, so that neither loop's registers suffer the
// other's.
template <bool Window>
__attribute__((target("avx2,popcnt,bmi"), flatten)) void scanAvx2Blocks(TermScan& scan,
                                                                        const TermTables& t,
                                                                        std::string_view bytes,
                                                                        bool literal) {
    scanBlocks<Window, false>(scan, Avx2Block(t, bytes, literal));
}

// A block's bits with AVX-512 VBMI: one lookup of all 256 byte values gives each
// position a byte of flags, one bit a set, so a set costs one test instead of
// the nibble work of AVX2, and 64 positions are one register.
struct VbmiBlock {
    enum Flag : std::uint8_t {
        First = 1,
        Second = 2,
        SecondBucket = 4,
        Alone = 8,
        End = 16,
        StartsMatch = 32,
        EndsBefore = 64
    };

    // The flags of the byte values 0-63, 64-127, 128-191 and 192-255.
    __m512i flags0, flags1, flags2, flags3;
    __m512i firstByte, lastByte;
    std::size_t lastAt;
    bool literal;

    __attribute__((target("avx512f,avx512bw")))
    VbmiBlock(const TermTables& t, std::string_view bytes, bool literal)
        : firstByte(_mm512_set1_epi8(bytes[0])),
          lastByte(_mm512_set1_epi8(bytes[bytes.size() - 1])),
          lastAt(bytes.size() - 1),
          literal(literal) {
        alignas(64) std::uint8_t flags[256];
        for (unsigned v = 0; v < 256; ++v)
            flags[v] = static_cast<std::uint8_t>(
                (t.first[v] ? First : 0) | (t.second[v] ? Second : 0) |
                (t.second[v] && PinyinIndex::isBucket(static_cast<std::uint8_t>(v)) ? SecondBucket
                                                                                    : 0) |
                (t.alone[v] ? Alone : 0) | (v == PinyinIndex::kLineEnd ? End : 0) |
                (t.startsMatch[v] ? StartsMatch : 0) | (t.endsBefore[v] ? EndsBefore : 0));
        flags0 = _mm512_load_si512(flags);
        flags1 = _mm512_load_si512(flags + 64);
        flags2 = _mm512_load_si512(flags + 128);
        flags3 = _mm512_load_si512(flags + 192);
    }

    template <bool Behind>
    __attribute__((target("avx512f,avx512bw,avx512vbmi"))) BlockBits bits(
        const std::uint8_t* p) const {
        const __m512i v = _mm512_loadu_si512(p);
        // The low 7 bits pick among 128 values; the top bit picks the half.
        const __m512i flags = _mm512_mask_blend_epi8(_mm512_movepi8_mask(v),
                                                     _mm512_permutex2var_epi8(flags0, v, flags1),
                                                     _mm512_permutex2var_epi8(flags2, v, flags3));
        BlockBits out;
        out.first = _mm512_test_epi8_mask(flags, _mm512_set1_epi8(First));
        out.second = _mm512_test_epi8_mask(flags, _mm512_set1_epi8(Second));
        out.secondBuckets = _mm512_test_epi8_mask(flags, _mm512_set1_epi8(SecondBucket));
        out.alone = _mm512_test_epi8_mask(flags, _mm512_set1_epi8(Alone));
        out.ends = _mm512_test_epi8_mask(flags, _mm512_set1_epi8(End));
        if constexpr (Behind) {
            out.buckets = _mm512_cmpge_epu8_mask(
                v, _mm512_set1_epi8(static_cast<char>(PinyinIndex::kFirstBucket)));
            out.startsMatch = _mm512_test_epi8_mask(flags, _mm512_set1_epi8(StartsMatch));
            out.endsBefore = _mm512_test_epi8_mask(flags, _mm512_set1_epi8(EndsBefore));
        }
        if (literal)
            out.literal = _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(v, firstByte),
                                                      _mm512_loadu_si512(p + lastAt), lastByte);
        return out;
    }
};

template <bool Window, bool Behind = false>
__attribute__((target("avx512f,avx512bw,avx512vbmi,popcnt,bmi"), flatten)) void scanVbmiBlocks(
    TermScan& scan, const TermTables& t, std::string_view bytes, bool literal) {
    scanBlocks<Window, Behind>(scan, VbmiBlock(t, bytes, literal));
}

}  // namespace

void scanAvx2(TermScan& scan, const TermTables& t, std::string_view bytes, bool literal) {
    (t.window ? scanAvx2Blocks<true> : scanAvx2Blocks<false>)(scan, t, bytes, literal);
}

void scanVbmi(TermScan& scan, const TermTables& t, std::string_view bytes, bool literal) {
    (t.behind   ? scanVbmiBlocks<true, true>
     : t.window ? scanVbmiBlocks<true>
                : scanVbmiBlocks<false>)(scan, t, bytes, literal);
}

}  // namespace vex::bank::detail
#endif
