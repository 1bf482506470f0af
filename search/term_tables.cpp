#include "search/term_tables.h"

#include <algorithm>
#include <utility>

#include "search/query.h"

namespace vex::bank::detail {
namespace {

// The byte of every character of the bank, with its sets.
using ByteSets = std::vector<std::pair<std::size_t, pinyin::ReadingSet>>;

// The reading sets that occur in the bank: those of the class bytes, then those
// of the buckets.
std::vector<pinyin::ReadingSet> presentSets(const std::array<pinyin::ReadingSet, 256>& classes,
                                            const BucketSets& buckets) {
    std::vector<pinyin::ReadingSet> present;
    for (const pinyin::ReadingSet s : classes)
        if (s != 0) present.push_back(s);
    for (const auto& bucket : buckets) present.insert(present.end(), bucket.begin(), bucket.end());
    return present;
}

ByteSets byteSets(const std::array<pinyin::ReadingSet, 256>& classes, const BucketSets& buckets) {
    ByteSets bytes;
    for (std::size_t v = 0; v < 256; ++v)
        if (classes[v] != 0) bytes.emplace_back(v, classes[v]);
    for (std::size_t b = 0; b < buckets.size(); ++b)
        for (const pinyin::ReadingSet s : buckets[b])
            bytes.emplace_back(PinyinIndex::kFirstBucket + b, s);
    return bytes;
}

// Tables with only m and reach: how many letters of the term from each offset a
// character of each present set reads, by the most any of its syllables reads.
TermTables readingReach(const Matcher& matcher, std::size_t term,
                        const std::vector<pinyin::ReadingSet>& present) {
    TermTables t;
    const std::size_t m = t.m = matcher.terms()[term].letters.size();
    t.reach.assign(pinyin::readingSetCount() * m, 0);
    for (const pinyin::ReadingSet s : present) {
        for (std::size_t j = 0; j < m; ++j) {
            std::uint8_t n = 0;
            for (const std::uint16_t syllable : pinyin::syllablesOf(s))
                n = std::max(n, matcher.reach(term, syllable, j));
            t.reach[s * m + j] = n;
        }
    }
    return t;
}

// What the bank's characters can read of the term, offset by offset.
struct Readable {
    // longest[j]: the most letters from j that one character reads.
    std::vector<std::uint8_t> longest;
    // completes[j]: characters of the bank can read the letters from j to the end;
    // begins[j]: the letters before j.
    std::vector<bool> completes, begins;
};

Readable readable(const TermTables& t, const std::vector<pinyin::ReadingSet>& present) {
    const std::size_t m = t.m;
    Readable r;
    r.longest.assign(m, 0);
    for (std::size_t j = 0; j < m; ++j)
        for (const pinyin::ReadingSet s : present)
            r.longest[j] = std::max(r.longest[j], t.at(s, j));
    r.completes.assign(m + 1, false);
    r.begins.assign(m + 1, false);
    r.completes[m] = r.begins[0] = true;
    for (std::size_t j = m; j-- > 0;)
        for (std::size_t k = 1; k <= r.longest[j] && !r.completes[j]; ++k)
            r.completes[j] = r.completes[j + k];
    for (std::size_t j = 0; j < m; ++j)
        if (r.begins[j])
            for (std::size_t k = 1; k <= r.longest[j]; ++k) r.begins[j + k] = true;
    return r;
}

// The splits of the pair at the start: the first character reads k letters and
// the rest go on from k.
std::vector<std::size_t> startSplits(const Readable& r, std::size_t m) {
    std::vector<std::size_t> splits;
    for (std::size_t k = 1; k < m; ++k)
        if (r.completes[k] && r.longest[0] >= k) splits.push_back(k);
    return splits;
}

// The pair at the start of a match (anchor 0), a bit for each split; and the
// characters that are a whole match alone.
TermTables pairAtStart(const TermTables& t, const ByteSets& bytes, const Readable& r,
                       const std::vector<std::size_t>& splits) {
    const std::size_t m = t.m;
    TermTables start = t;
    for (const auto& [value, s] : bytes) {
        if (t.at(s, 0) == m) start.alone.set(value);
        for (std::size_t i = 0; i < splits.size(); ++i) {  // fewer than kMaxLetters
            const std::size_t k = splits[i];
            if (t.at(s, 0) >= k) start.readsFirst[value] |= std::uint64_t{1} << i;
            for (std::size_t k2 = 1; k2 <= t.at(s, k); ++k2)
                if (r.completes[k + k2]) start.goesOn[value] |= std::uint64_t{1} << i;
        }
    }
    return start;
}

// True when no piece can span offset j: no character reads letters on both sides
// of it, so a pair can meet there.
bool canAnchorAt(const Readable& r, std::size_t j) {
    bool spanned = false;
    for (std::size_t s = 0; s < j && !spanned; ++s) spanned = r.longest[s] > j - s;
    return !spanned && r.begins[j] && r.completes[j];
}

// The pair around offset j, which no piece spans.
TermTables pairAt(const TermTables& t, const ByteSets& bytes, const Readable& r, std::size_t j) {
    TermTables cut = t;
    cut.anchor = j;
    for (const auto& [value, s] : bytes) {
        for (std::size_t from = 0; from < j; ++from)
            if (r.begins[from] && t.at(s, from) >= j - from) cut.readsFirst[value] = 1;
        for (std::size_t k = 1; k <= t.at(s, j); ++k)
            if (r.completes[j + k]) cut.goesOn[value] = 1;
    }
    return cut;
}

// How many pairs of the samples a choice lets through, roughly.
double pairWeight(const TermTables& c, const std::array<std::uint32_t, 256>& seen) {
    double a = 0, b = 0, alone = 0;
    for (std::size_t v = 0; v < 256; ++v) {
        if (c.readsFirst[v]) a += seen[v];
        if (c.goesOn[v]) b += seen[v];
        if (c.alone[v]) alone += seen[v];
    }
    return a * b + alone;
}

// The pair at the start, or around an offset no piece spans, whichever lets the
// fewest pairs of the samples through; its weight goes to weight.
TermTables rarestPair(const TermTables& t, const ByteSets& bytes, const Readable& r,
                      const std::vector<std::size_t>& splits,
                      const std::array<std::uint32_t, 256>& seen, double& weight) {
    TermTables best = pairAtStart(t, bytes, r, splits);
    weight = pairWeight(best, seen);
    for (std::size_t j = 1; j < t.m; ++j) {
        if (!canAnchorAt(r, j)) continue;
        TermTables cut = pairAt(t, bytes, r, j);
        const double w = pairWeight(cut, seen);
        if (w < weight) {
            weight = w;
            best = std::move(cut);
        }
    }
    return best;
}

// first and second: the bytes whose character can be the pair's first or second.
void markPairBytes(TermTables& best) {
    for (std::size_t v = 0; v < 256; ++v) {
        if (best.readsFirst[v]) best.first.set(v);
        if (best.goesOn[v]) best.second.set(v);
    }
}

// from, endsAt, to and goesFrom: the characters on either side of the pair.
void markSides(TermTables& best, const TermTables& t, const ByteSets& bytes, const Readable& r,
               const std::vector<std::size_t>& splits) {
    const std::size_t m = t.m;
    for (std::size_t v = 0; v < 256; ++v) {
        best.endsAt[v] = 1;
        best.goesFrom[v] = std::uint64_t{1} << m;
    }
    // The offsets the pair's second starts from: the anchor, or each split.
    std::vector<std::size_t> secondFrom{best.anchor};
    if (best.anchor == 0) secondFrom = splits;
    for (const auto& [value, s] : bytes) {
        for (std::size_t j = 0; j < m; ++j) {
            const std::size_t n = t.at(s, j);
            for (std::size_t k = 1; k <= n; ++k) {
                if (r.begins[j]) best.endsAt[value] |= std::uint64_t{1} << (j + k);
                if (r.completes[j + k]) best.goesFrom[value] |= std::uint64_t{1} << j;
            }
            if (best.anchor == 0) {
                if (j == 0) best.from[value] = 1;
            } else if (j < best.anchor && r.begins[j] && n >= best.anchor - j) {
                best.from[value] |= std::uint64_t{1} << j;
            }
        }
        for (const std::size_t j : secondFrom)
            for (std::size_t k = 1; k <= t.at(s, j); ++k)
                if (r.completes[j + k]) best.to[value] |= std::uint64_t{1} << (j + k);
    }
}

// window, startsMatch, endsBefore and behind: whether the sides can drop pairs,
// and the side before a byte at a time. weight: the pair's (pairWeight).
void decideDrops(TermTables& best, double weight, const std::array<std::uint32_t, 256>& seen) {
    const std::size_t m = best.m;
    std::uint64_t firstsFrom = 0;
    for (std::size_t v = 0; v < 256; ++v) {
        if ((best.first[v] && !(best.from[v] & 1)) || (best.second[v] && !(best.to[v] >> m & 1)))
            best.window = true;
        if (best.first[v]) firstsFrom |= best.from[v];
        best.startsMatch[v] = best.from[v] & 1;
    }
    for (std::size_t v = 0; v < 256; ++v) {
        best.endsBefore[v] = (best.endsAt[v] & firstsFrom & ~std::uint64_t{1}) != 0;
        if (best.first[v] && !best.startsMatch[v]) best.behind = true;
    }
    // Worth its cost at every block only where pairs are many: more than one in
    // a thousand characters, by the samples.
    double characters = 0;
    for (const std::uint32_t n : seen) characters += n;
    best.behind &= weight * 1024 > characters * characters;
}

}  // namespace

TermTables termTables(const Matcher& matcher, std::size_t term,
                      const std::array<pinyin::ReadingSet, 256>& classes, const BucketSets& buckets,
                      const std::array<std::uint32_t, 256>& seen) {
    const std::vector<pinyin::ReadingSet> present = presentSets(classes, buckets);
    const TermTables t = readingReach(matcher, term, present);
    const Readable r = readable(t, present);
    const ByteSets bytes = byteSets(classes, buckets);
    const std::vector<std::size_t> splits = startSplits(r, t.m);
    double weight = 0;
    TermTables best = rarestPair(t, bytes, r, splits, seen, weight);
    markPairBytes(best);
    markSides(best, t, bytes, r, splits);
    decideDrops(best, weight, seen);
    return best;
}

}  // namespace vex::bank::detail
