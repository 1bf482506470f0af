#include "search/similar.h"

#include <algorithm>
#include <array>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "search/byte_search.h"
#include "search/line_format.h"
#include "search/pinyin_index.h"
#include "text/gbk.h"
#include "text/lines.h"
#include "text/text.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VEX_HAVE_SIMILAR_AVX2 1
#endif

namespace vex::bank {
namespace {

constexpr std::uint16_t kNotTwoByte = 0xFFFF;

constexpr bool isAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool isSymbolRow(unsigned char lead) {
    return lead >= 0xA1 && lead <= 0xA9;
}

// The full-width letters and digits (row A3) as their lower-case ASCII forms; 0
// for any other trail byte.
constexpr std::uint16_t fullWidthAscii(unsigned char trail) {
    if (trail >= 0xB0 && trail <= 0xB9) return static_cast<std::uint16_t>('0' + (trail - 0xB0));
    if (trail >= 0xC1 && trail <= 0xDA) return static_cast<std::uint16_t>('a' + (trail - 0xC1));
    if (trail >= 0xE1 && trail <= 0xFA) return static_cast<std::uint16_t>('a' + (trail - 0xE1));
    return 0;
}

// By a character's bytes (an ASCII byte, or lead << 8 | trail): what it counts
// as, the same for every keyword: 0 when skipped; the lower-case ASCII form of
// a letter or digit, ASCII or full-width; the two bytes of a Chinese character;
// kNotTwoByte for bytes that begin no one- or two-byte character.
const std::vector<std::uint16_t>& canonicalTable() {
    static const std::vector<std::uint16_t> table = [] {
        std::vector<std::uint16_t> t(1 << 16, kNotTwoByte);
        for (unsigned c = 0; c < 0x80; ++c)
            t[c] = isAsciiAlnum(static_cast<unsigned char>(c))
                       ? static_cast<std::uint16_t>(c >= 'A' && c <= 'Z' ? c + 0x20 : c)
                       : 0;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0; trail <= 0xFF; ++trail) {
                if (!platform::isGbkTrail(static_cast<unsigned char>(trail))) continue;
                const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
                if (!isSymbolRow(static_cast<unsigned char>(lead)))
                    t[code] = code;
                else
                    t[code] = lead == 0xA3 ? fullWidthAscii(static_cast<unsigned char>(trail)) : 0;
            }
        }
        return t;
    }();
    return table;
}

// SimilarQuery::table_ as it begins for every keyword: 0 (kSkipped), 1 (kOther)
// for every significant character, kNotTwoByte. Copied, it costs a keystroke
// about 3 microseconds; deciding each entry again took 54 (measured).
const std::vector<std::uint16_t>& baseTable() {
    static const std::vector<std::uint16_t> table = [] {
        const std::vector<std::uint16_t>& canon = canonicalTable();
        std::vector<std::uint16_t> t(canon.size());
        for (std::size_t code = 0; code < canon.size(); ++code)
            t[code] = canon[code] == kNotTwoByte ? kNotTwoByte : canon[code] == 0 ? 0 : 1;
        return t;
    }();
    return table;
}

// The code point of a four-byte character when it is a CJK ideograph (unified,
// extension A, B and later, compatibility), else 0.
char32_t fourByteIdeograph(const unsigned char* bytes) {
    const std::u16string u =
        platform::gbkToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), 4));
    char32_t cp = 0;
    if (u.size() == 1)
        cp = u[0];
    else if (u.size() == 2 && u[0] >= 0xD800 && u[0] < 0xDC00 && u[1] >= 0xDC00 && u[1] < 0xE000)
        cp = 0x10000 + ((static_cast<char32_t>(u[0]) - 0xD800) << 10) + (u[1] - 0xDC00);
    const bool ideograph = (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
                           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0x20000 && cp <= 0x2A6DF) ||
                           (cp >= 0x2A700 && cp <= 0x2EE5F) || (cp >= 0x2F800 && cp <= 0x2FA1F) ||
                           (cp >= 0x30000 && cp <= 0x323AF);
    return ideograph ? cp : 0;
}

bool isFourByteAt(const unsigned char* text, std::size_t n, std::size_t i) {
    return i + 3 < n && platform::isGbkLead(text[i]) && platform::isGbkFourByteDigit(text[i + 1]) &&
           platform::isGbkLead(text[i + 2]) && platform::isGbkFourByteDigit(text[i + 3]);
}

// A significant character of the keyword: what it counts as (the canonical
// table's value, or 0x10000 + the code point of a four-byte ideograph) and its
// first two bytes.
struct KeywordChar {
    std::uint32_t key;
    unsigned char first, second;
};

std::vector<KeywordChar> keywordChars(std::string_view keyword) {
    const auto* text = reinterpret_cast<const unsigned char*>(keyword.data());
    const std::size_t n = keyword.size();
    const std::vector<std::uint16_t>& canon = canonicalTable();
    std::vector<KeywordChar> out;
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = text[i];
        std::uint32_t key = 0;
        std::size_t width = 1;
        if (c < 0x80) {
            key = canon[c];
        } else if (platform::isGbkLead(c) && i + 1 < n &&
                   canon[c << 8 | text[i + 1]] != kNotTwoByte) {
            key = canon[c << 8 | text[i + 1]];
            width = 2;
        } else if (isFourByteAt(text, n, i)) {
            const char32_t cp = fourByteIdeograph(text + i);
            key = cp ? 0x10000 + cp : 0;
            width = 4;
        }
        if (key) out.push_back({key, c, i + 1 < n ? text[i + 1] : static_cast<unsigned char>(0)});
        i += width;
    }
    return out;
}

}  // namespace

SimilarQuery::SimilarQuery(std::string_view keyword) {
    const std::vector<KeywordChar> chars = keywordChars(keyword);
    significant_ = chars.size();
    static_assert(kSkipped == 0 && kOther == 1, "as baseTable has them");
    table_ = baseTable();

    // Ids in the order of the keys: the one- and two-byte characters (fewer than
    // 0xFFFF - 2 of them) first, so that their ids fit the table.
    std::vector<std::uint32_t> keys;
    for (const KeywordChar& k : chars) keys.push_back(k.key);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    chars_ = static_cast<std::uint32_t>(keys.size());
    const auto idOf = [&](std::uint32_t key) {
        return kFirstKeywordChar +
               static_cast<std::uint32_t>(std::lower_bound(keys.begin(), keys.end(), key) -
                                          keys.begin());
    };
    for (const std::uint32_t key : keys) {
        const std::uint32_t id = idOf(key);
        if (key >= 0x10000) {
            if (fourByte_.empty()) fourByteFirstId_ = id;
            fourByte_.push_back(key - 0x10000);
            continue;
        }
        const auto v = static_cast<std::uint16_t>(id);
        table_[key] = v;
        if (key >= 'a' && key <= 'z') {
            table_[key - 0x20] = v;
            table_[0xA3C1 + (key - 'a')] = v;
            table_[0xA3E1 + (key - 'a')] = v;
        } else if (key >= '0' && key <= '9') {
            table_[0xA3B0 + (key - '0')] = v;
        }
    }

    for (std::size_t k = 1; k < chars.size(); ++k)
        pairs_.push_back(std::uint64_t{idOf(chars[k - 1].key)} << 32 | idOf(chars[k].key));
    std::sort(pairs_.begin(), pairs_.end());
    pairs_.erase(std::unique(pairs_.begin(), pairs_.end()), pairs_.end());
    // Few characters (any keyword typed by hand): the pair of two ids is looked
    // up directly.
    if (chars_ <= 256) {
        dense_.assign(std::size_t{chars_} * chars_, 0);
        for (std::size_t p = 0; p < pairs_.size(); ++p) {
            const auto a = static_cast<std::uint32_t>(pairs_[p] >> 32) - kFirstKeywordChar;
            const auto b = static_cast<std::uint32_t>(pairs_[p]) - kFirstKeywordChar;
            dense_[std::size_t{a} * chars_ + b] = static_cast<std::uint32_t>(p + 1);
        }
    }

    // The vector search's tables: each spelling of a keyword character, as its
    // first byte and the byte after it (kAnyByte for a one-byte character), goes
    // into one of 8 buckets, neighbours by their bytes together so that a
    // bucket's nibbles combine into few other byte pairs.
    constexpr unsigned kAnyByte = 0x100;
    std::vector<std::pair<unsigned, unsigned>> spellings;
    std::set<std::uint32_t> seen;
    for (const KeywordChar& k : chars) {
        if (!seen.insert(k.key).second) continue;
        if (k.key >= 0x10000) {
            spellings.emplace_back(k.first, k.second);
        } else if (k.key >= 'a' && k.key <= 'z') {
            spellings.emplace_back(k.key, kAnyByte);
            spellings.emplace_back(k.key - 0x20, kAnyByte);
            spellings.emplace_back(0xA3, 0xC1 + (k.key - 'a'));
            spellings.emplace_back(0xA3, 0xE1 + (k.key - 'a'));
        } else if (k.key >= '0' && k.key <= '9') {
            spellings.emplace_back(k.key, kAnyByte);
            spellings.emplace_back(0xA3, 0xB0 + (k.key - '0'));
        } else {
            spellings.emplace_back(k.key >> 8, k.key & 0xFF);
        }
    }
    std::sort(spellings.begin(), spellings.end());
    const std::size_t perBucket = (spellings.size() + 7) / 8;
    for (std::size_t s = 0; s < spellings.size(); ++s) {
        const auto bit = static_cast<std::uint8_t>(1u << (s / perBucket));
        const auto [first, next] = spellings[s];
        leadLow_[first & 15] |= bit;
        leadHigh_[first >> 4] |= bit;
        for (unsigned nibble = 0; nibble < 16; ++nibble) {
            if (next == kAnyByte || (next & 15) == nibble) nextLow_[nibble] |= bit;
            if (next == kAnyByte || next >> 4 == nibble) nextHigh_[nibble] |= bit;
        }
    }
}

std::size_t SimilarQuery::threshold() const {
    return std::max<std::size_t>(2, (pairs_.size() + 2) / 3);
}

std::uint32_t SimilarQuery::fourByteId(const unsigned char* bytes) const {
    const char32_t cp = fourByteIdeograph(bytes);
    if (cp == 0) return kSkipped;
    const auto it = std::lower_bound(fourByte_.begin(), fourByte_.end(), std::uint32_t{cp});
    if (it == fourByte_.end() || *it != cp) return kOther;
    return fourByteFirstId_ + static_cast<std::uint32_t>(it - fourByte_.begin());
}

inline std::uint32_t SimilarQuery::charAt(const unsigned char* text, std::size_t n, std::size_t i,
                                          std::size_t& width) const {
    const unsigned char c = text[i];
    width = 1;
    if (c < 0x80) return table_[c];
    if (i + 1 < n) {
        const std::uint16_t v = table_[c << 8 | text[i + 1]];
        if (v != kNotTwoByte) {
            width = 2;
            return v;
        }
        if (isFourByteAt(text, n, i)) {
            width = 4;
            return fourByteId(text + i);
        }
    }
    return kSkipped;
}

inline std::uint32_t SimilarQuery::pairOf(std::uint32_t a, std::uint32_t b) const {
    if (!dense_.empty())
        return dense_[std::size_t{a - kFirstKeywordChar} * chars_ + (b - kFirstKeywordChar)] - 1;
    const std::uint64_t key = std::uint64_t{a} << 32 | b;
    const auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key);
    return it != pairs_.end() && *it == key ? static_cast<std::uint32_t>(it - pairs_.begin())
                                            : kNoPair;
}

template <typename Found>
void SimilarQuery::forEachPair(std::string_view text, std::size_t from, Found&& found) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::uint32_t before = kSkipped;
    std::size_t beforeAt = 0, beforeWidth = 0;
    for (std::size_t i = from; i < text.size();) {
        std::size_t width = 0;
        const std::uint32_t id = charAt(bytes, text.size(), i, width);
        if (id != kSkipped) {
            if (before >= kFirstKeywordChar && id >= kFirstKeywordChar) {
                const std::uint32_t pair = pairOf(before, id);
                if (pair != kNoPair) found(pair, beforeAt, beforeWidth, i, width);
            }
            before = id;
            beforeAt = i;
            beforeWidth = width;
        }
        i += width;
    }
}

std::size_t SimilarQuery::score(std::string_view questionLine) const {
    std::vector<bool> seen(pairs_.size());
    std::size_t score = 0;
    forEachPair(questionLine, isQuestionLine(questionLine) ? kQuestionMarker.size() : 0,
                [&](std::uint32_t pair, std::size_t, std::size_t, std::size_t, std::size_t) {
                    if (!seen[pair]) {
                        seen[pair] = true;
                        ++score;
                    }
                });
    return score;
}

void SimilarQuery::markRanges(std::string_view row, std::vector<ByteRange>& ranges) const {
    ranges.clear();
    const std::string_view shown = platform::shownPart(row);
    forEachPair(shown, isQuestionLine(shown) ? kQuestionMarker.size() : 0,
                [&](std::uint32_t, std::size_t firstAt, std::size_t firstWidth,
                    std::size_t secondAt, std::size_t secondWidth) {
                    ranges.emplace_back(firstAt, firstAt + firstWidth);
                    ranges.emplace_back(secondAt, secondAt + secondWidth);
                });
    platform::mergeRanges(ranges);
}

// The scan of one part of the bank: its best lines so far, at most
// kMaxSimilarRows, by score and then bank order.
class SimilarScan {
public:
    struct Found {
        std::size_t score, at;
    };

    SimilarScan(const SimilarQuery& query, std::string_view bank)
        : query_(query),
          bank_(reinterpret_cast<const unsigned char*>(bank.data())),
          size_(bank.size()),
          stamps_(query.pairCount()) {}

    const std::vector<Found>& best() const { return best_; }

    // The lowest score a line found now can be listed with.
    std::size_t lowest() const {
        return best_.size() < kMaxSimilarRows ? query_.threshold() : best_.back().score + 1;
    }
    // True when no later line can be listed: every one kept has the highest score.
    bool finished() const { return lowest() > query_.pairCount(); }

    // Lists the line [start, end) (without its break) when it is a question line
    // that scores enough.
    void consider(std::size_t start, std::size_t end) {
        if (end - start < kQuestionMarker.size() || bank_[start] != 'Q' || bank_[start + 1] != '(')
            return;
        const std::size_t score = scoreText(start + kQuestionMarker.size(), end);
        if (score < lowest()) return;
        const auto at = std::find_if(best_.begin(), best_.end(),
                                     [&](const Found& f) { return f.score < score; });
        best_.insert(at, {score, start});
        if (best_.size() > kMaxSimilarRows) best_.pop_back();
    }

    // Every question line of [from, to) scored: the lines from the index when it
    // has them, else found one by one.
    void scanPlain(std::size_t from, std::size_t to, const PinyinIndex* index) {
        const std::string_view bank(reinterpret_cast<const char*>(bank_), size_);
        if (index) {
            const auto lines = index->lines();
            auto it = std::lower_bound(lines.begin(), lines.end(), from);
            for (; it != lines.end() && *it < to && !finished(); ++it)
                consider(*it, lineBreakAt(bank, *it));
            return;
        }
        for (std::size_t pos = from; pos < to && !finished();) {
            const std::size_t end = lineBreakAt(bank, pos);
            consider(pos, end);
            pos = platform::afterLineBreak(bank, end);
        }
    }

#if defined(VEX_HAVE_SIMILAR_AVX2)
    void scanAvx2(std::size_t from, std::size_t to);
#endif

private:
    // The score of the characters [from, end), counting each pair once.
    std::size_t scoreText(std::size_t from, std::size_t end) {
        if (++stamp_ == 0) {  // the stamps wrapped: start them afresh
            std::fill(stamps_.begin(), stamps_.end(), 0);
            stamp_ = 1;
        }
        std::size_t score = 0;
        std::uint32_t before = SimilarQuery::kSkipped;
        for (std::size_t i = from; i < end;) {
            std::size_t width = 0;
            const std::uint32_t id = query_.charAt(bank_, end, i, width);
            i += width;
            if (id == SimilarQuery::kSkipped) continue;
            if (before >= SimilarQuery::kFirstKeywordChar &&
                id >= SimilarQuery::kFirstKeywordChar) {
                const std::uint32_t pair = query_.pairOf(before, id);
                if (pair != SimilarQuery::kNoPair && stamps_[pair] != stamp_) {
                    stamps_[pair] = stamp_;
                    ++score;
                }
            }
            before = id;
        }
        return score;
    }

    // True when a keyword character may begin at i (whatever the characters
    // before it): at every place one does, and at a few others.
    bool mayBeginKeywordChar(std::size_t i) const {
        std::size_t width = 0;
        return query_.charAt(bank_, size_, i, width) >= SimilarQuery::kFirstKeywordChar;
    }

    const SimilarQuery& query_;
    const unsigned char* bank_;
    std::size_t size_;
    std::vector<Found> best_;
    std::vector<std::uint32_t> stamps_;  // per pair: the line it was last seen in
    std::uint32_t stamp_ = 0;
};

#if defined(VEX_HAVE_SIMILAR_AVX2)
// A line can score s only if at least s + 1 keyword characters occur in it, so
// the scan counts, 64 bytes at a time, the places where a keyword character may
// begin between two line breaks, and scores only the lines that have enough.
// The places are found as Teddy finds literals: each spelling's first byte and
// the byte after it, split in nibbles, each nibble looked up in a 16-entry table
// of bucket bits (vpshufb), the four lookups and-ed. This costs the same for any
// number of keyword characters, where comparing each character at both byte
// offsets costs two compares per character per 32 bytes. Measured on the
// million-question bank of bench/run (15 characters, two changed): every
// question line scored takes about 120 ms on one core, this scan 13 ms.
namespace {

struct Nibbles {
    __m256i leadLow, leadHigh, nextLow, nextHigh;
};

__attribute__((target("avx2"))) inline __m256i table16(const std::uint8_t (&t)[16]) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

// The places among 32 bytes at p where a spelling may begin, and the line breaks.
__attribute__((target("avx2"))) inline void places32(const unsigned char* p, const Nibbles& t,
                                                     std::uint32_t& places, std::uint32_t& breaks) {
    const __m256i low = _mm256_set1_epi8(0x0F);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i lead = _mm256_and_si256(
        _mm256_shuffle_epi8(t.leadLow, _mm256_and_si256(a, low)),
        _mm256_shuffle_epi8(t.leadHigh, _mm256_and_si256(_mm256_srli_epi16(a, 4), low)));
    const __m256i after = _mm256_and_si256(
        _mm256_shuffle_epi8(t.nextLow, _mm256_and_si256(next, low)),
        _mm256_shuffle_epi8(t.nextHigh, _mm256_and_si256(_mm256_srli_epi16(next, 4), low)));
    const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(lead, after), _mm256_setzero_si256());
    places = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(none));
    breaks = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(a, _mm256_set1_epi8('\n')),
                                             _mm256_cmpeq_epi8(a, _mm256_set1_epi8('\r')))));
}

}  // namespace

__attribute__((target("avx2,popcnt,bmi,lzcnt"))) void SimilarScan::scanAvx2(std::size_t from,
                                                                            std::size_t to) {
    const Nibbles t{table16(query_.leadLow_), table16(query_.leadHigh_), table16(query_.nextLow_),
                    table16(query_.nextHigh_)};
    const auto count = [](std::uint64_t bits) {
        return static_cast<std::size_t>(__builtin_popcountll(bits));
    };
    const auto below = [](unsigned bit) { return (std::uint64_t{1} << bit) - 1; };
    std::size_t lineStart = from;
    std::size_t places = 0;  // in the line from lineStart, before i
    std::size_t i = from;
    // Each block reads the byte after it too.
    for (; i + 64 <= to && i + 65 <= size_; i += 64) {
        std::uint32_t placesLow, breaksLow, placesHigh, breaksHigh;
        places32(bank_ + i, t, placesLow, breaksLow);
        places32(bank_ + i + 32, t, placesHigh, breaksHigh);
        const std::uint64_t found = placesLow | std::uint64_t{placesHigh} << 32;
        std::uint64_t breaks = breaksLow | std::uint64_t{breaksHigh} << 32;
        if (!breaks) {
            places += count(found);
            continue;
        }
        const auto first = static_cast<unsigned>(__builtin_ctzll(breaks));
        const auto last = static_cast<unsigned>(63 - __builtin_clzll(breaks));
        places += count(found & below(first));
        if (places > lowest()) consider(lineStart, i + first);
        // The lines that begin and end in this block, looked at one by one only
        // when they hold enough places together.
        if (first != last && count(found & below(last) & ~below(first + 1)) > lowest()) {
            unsigned before = first;
            for (breaks &= breaks - 1; breaks; breaks &= breaks - 1) {
                const auto at = static_cast<unsigned>(__builtin_ctzll(breaks));
                if (count(found & below(at) & ~below(before + 1)) > lowest())
                    consider(i + before + 1, i + at);
                before = at;
            }
        }
        if (finished()) return;
        lineStart = i + last + 1;
        places = last == 63 ? 0 : count(found >> (last + 1));
    }
    for (; i < to; ++i) {
        if (platform::isLineBreak(static_cast<char>(bank_[i]))) {
            if (places > lowest()) consider(lineStart, i);
            lineStart = i + 1;
            places = 0;
        } else if (mayBeginKeywordChar(i)) {
            ++places;
        }
    }
    if (lineStart < to && places > lowest()) consider(lineStart, to);
}
#endif

std::vector<SimilarPath> similarPaths() {
    std::vector<SimilarPath> paths{SimilarPath::Plain};
#if defined(VEX_HAVE_SIMILAR_AVX2)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"))
        paths.push_back(SimilarPath::Avx2);
#endif
    return paths;
}

void findSimilar(const platform::SharedBytes& bank, const PinyinIndex* index,
                 const SimilarQuery& query, platform::Rows& questions, platform::Rows& answers,
                 const SimilarOptions& options) {
    if (!bank || !query.searchable()) return;
    const std::string_view all = bank->view();
    if (index && !index->covers(bank)) index = nullptr;

    // Parts of whole lines, each scanned on its own (the later ones on threads of
    // their own) for its best lines; the best of all are among those.
    static const bool twoCores = std::thread::hardware_concurrency() >= 2;
    std::size_t n = options.parts ? options.parts : (twoCores ? 2 : 1);
    while (n > 1 && all.size() / n < std::max<std::size_t>(options.minPartBytes, 1)) --n;
    std::vector<std::size_t> cuts{0};
    for (std::size_t k = 1; k < n; ++k) {
        const std::size_t at = platform::afterLineBreak(all, lineBreakAt(all, all.size() / n * k));
        if (at > cuts.back() && at < all.size()) cuts.push_back(at);
    }
    cuts.push_back(all.size());

    const std::size_t parts = cuts.size() - 1;
    std::vector<std::unique_ptr<SimilarScan>> scans;
    for (std::size_t k = 0; k < parts; ++k)
        scans.push_back(std::make_unique<SimilarScan>(query, all));
    const auto scanPart = [&](std::size_t k) {
#if defined(VEX_HAVE_SIMILAR_AVX2)
        if (options.path == SimilarPath::Avx2 && similarPaths().back() == SimilarPath::Avx2) {
            scans[k]->scanAvx2(cuts[k], cuts[k + 1]);
            return;
        }
#endif
        scans[k]->scanPlain(cuts[k], cuts[k + 1], index);
    };
    std::vector<std::future<void>> later;
    for (std::size_t k = 1; k < parts; ++k) {
        try {
            later.push_back(std::async(std::launch::async, scanPart, k));
        } catch (const std::system_error&) {
            scanPart(k);  // no thread to be had: one after the other
        }
    }
    scanPart(0);
    for (auto& f : later) f.get();

    std::vector<SimilarScan::Found> best;
    for (const auto& scan : scans)
        best.insert(best.end(), scan->best().begin(), scan->best().end());
    std::stable_sort(best.begin(), best.end(),
                     [](const auto& a, const auto& b) { return a.score > b.score; });
    if (best.size() > kMaxSimilarRows) best.resize(kMaxSimilarRows);
    questions.referTo(bank);
    answers.referTo(bank);
    for (const auto& f : best) {
        questions.appendLine(f.at);
        answers.appendLineAfter(f.at);
    }
}

platform::RowMarker similarMarksFor(std::string_view keyword) {
    return [query = std::make_shared<const SimilarQuery>(keyword)](std::string_view row,
                                                                   std::vector<ByteRange>& ranges) {
        query->markRanges(row, ranges);
    };
}

// The rule plainly: each line decoded into its significant characters, each
// kept as a text (its bytes, or the ASCII form of a letter or digit), the pairs
// compared as texts.
std::vector<std::size_t> similarPlainly(std::string_view keyword, std::string_view bank) {
    const auto significant = [](std::string_view text) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t width = platform::gbkCharWidth(text, i);
            const std::string_view c = text.substr(i, width);
            i += width;
            const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(c[k]); };
            if (width == 1 && isAsciiAlnum(byte(0))) {
                out.emplace_back(
                    1, static_cast<char>(byte(0) >= 'A' && byte(0) <= 'Z' ? byte(0) + ('a' - 'A')
                                                                          : byte(0)));
            } else if (width == 2 && !isSymbolRow(byte(0))) {
                out.emplace_back(c);
            } else if (width == 2 && byte(0) == 0xA3 && fullWidthAscii(byte(1))) {
                out.emplace_back(1, static_cast<char>(fullWidthAscii(byte(1))));
            } else if (width == 4) {
                const std::u16string u = platform::gbkToUtf16(c);
                char32_t cp = u.size() == 1 ? u[0] : 0;
                if (u.size() == 2 && u[0] >= 0xD800 && u[0] <= 0xDBFF)
                    cp = 0x10000 + ((u[0] - 0xD800) << 10) + (u[1] - 0xDC00);
                const std::pair<char32_t, char32_t> blocks[] = {
                    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xF900, 0xFAFF},   {0x20000, 0x2A6DF},
                    {0x2A700, 0x2B73F}, {0x2B740, 0x2B81F}, {0x2B820, 0x2CEAF}, {0x2CEB0, 0x2EBEF},
                    {0x2EBF0, 0x2EE5F}, {0x2F800, 0x2FA1F}, {0x30000, 0x3134F}, {0x31350, 0x323AF}};
                if (std::any_of(std::begin(blocks), std::end(blocks),
                                [&](const auto& b) { return cp >= b.first && cp <= b.second; }))
                    out.emplace_back(c);
            }
        }
        return out;
    };
    using Pairs = std::set<std::pair<std::string, std::string>>;
    const auto pairsOf = [](const std::vector<std::string>& chars) {
        Pairs pairs;
        for (std::size_t k = 1; k < chars.size(); ++k) pairs.emplace(chars[k - 1], chars[k]);
        return pairs;
    };
    const std::vector<std::string> chars = significant(keyword);
    if (chars.size() < 4) return {};
    const Pairs wanted = pairsOf(chars);
    const std::size_t threshold = std::max<std::size_t>(2, (wanted.size() + 2) / 3);

    std::vector<std::pair<std::size_t, std::size_t>> scored;  // (score, where the line begins)
    std::size_t pos = 0;
    while (pos < bank.size()) {
        std::size_t end = pos;
        while (end < bank.size() && bank[end] != '\n' && bank[end] != '\r') ++end;
        const std::string_view line = bank.substr(pos, end - pos);
        if (line.starts_with("Q(")) {
            std::size_t score = 0;
            for (const auto& pair : pairsOf(significant(line.substr(2))))
                score += wanted.count(pair);
            if (score >= threshold) scored.emplace_back(score, pos);
        }
        pos = end + (bank.substr(end, 2) == "\r\n" ? 2 : 1);
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < scored.size() && k < kMaxSimilarRows; ++k)
        out.push_back(scored[k].second);
    return out;
}

}  // namespace vex::bank
