#include "search/pinyin_index.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "platform/system/system.h"
#include "search/byte_search.h"
#include "search/line_format.h"
#include "search/query.h"
#include "search/scan_kernels_x86.h"
#include "search/term_scan.h"
#include "search/term_tables.h"
#include "text/lines.h"
#include "text/text.h"

namespace vex::bank {
namespace {

// Bytes after the transcript, so that vector loads past its end stay inside it:
// the block scan reads the block after the last one, and a literal's last byte
// up to kMaxLetters - 1 further.
constexpr std::size_t kPadding = 192;

constexpr bool isLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// How often each reading set occurs in samples spread through the bank, each
// beginning at a line start so that its characters are read as the bank's.
std::vector<std::uint32_t> sampleReadingSets(std::string_view bank) {
    std::vector<std::uint32_t> seen(pinyin::readingSetCount());
    constexpr std::size_t kSamples = 64;
    constexpr std::size_t kSampleBytes = 16 << 10;
    for (std::size_t s = 0; s < kSamples; ++s) {
        std::size_t p = bank.size() / kSamples * s;
        if (p > 0) p = platform::afterLineBreak(bank, lineBreakAt(bank, p));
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

}  // namespace

// Makes the index of a bank line by line, as its bytes come: the reading sets
// seen most in a sample of them get a byte of their own; then the lines, in
// parts of whole lines.
class PinyinIndex::Builder {
public:
    // capacity: the bytes the bank will likely have.
    Builder(PinyinIndex& index, std::string_view sample, std::size_t capacity) : index_(index) {
        reserve(capacity + kPadding);
        // The reading sets seen most get a byte of their own.
        const std::vector<std::uint32_t> seen = sampleReadingSets(sample);
        std::vector<pinyin::ReadingSet> bySeen(seen.size());
        std::iota(bySeen.begin(), bySeen.end(), pinyin::ReadingSet{0});
        std::stable_sort(
            bySeen.begin(), bySeen.end(),
            [&](pinyin::ReadingSet a, pinyin::ReadingSet b) { return seen[a] > seen[b]; });
        classOf_.assign(seen.size(), kFirstBucket);  // a bucket: not yet placed
        classOf_[0] = kNone;
        std::size_t next = 0;
        for (unsigned v = kLineEnd + 1; v < kFirstBucket; ++v) {
            if (isLetter(static_cast<unsigned char>(v))) continue;
            if (next == bySeen.size() || seen[bySeen[next]] == 0) break;
            classOf_[bySeen[next]] = static_cast<std::uint8_t>(v);
            index_.seen_[v] = seen[bySeen[next]];
            index_.classSet_[v] = bySeen[next++];
        }
        digitOf_.assign(seen.size(), 0);
        placed_.assign(seen.size(), false);
        seenInSample_ = seen;
        // Every two-byte character's transcript byte, looked up by its two bytes.
        pairByte_.assign(1 << 16, kNone);
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
                pairByte_[lead << 8 | trail] = classOf_[pinyin::readingSetOf(
                    static_cast<unsigned char>(lead), static_cast<unsigned char>(trail))];
    }

    // Indexes the lines of bank from where the last part ended; bank holds whole
    // lines, or is the whole bank. It may lie elsewhere in memory than the last
    // part did, with the same bytes before.
    void add(std::string_view bank) {
        // No question line gives more transcript bytes than it has bytes.
        reserve(bank.size() + kPadding);
        std::uint8_t* out = index_.transcript_.get() + index_.transcriptSize_;
        const auto* b = reinterpret_cast<const unsigned char*>(bank.data());
        const std::size_t n = bank.size();
        for (std::size_t pos = pos_; pos < n;) {
            if (!isQuestionLine(bank.substr(pos, 2))) {
                pos = pos_ = platform::afterLineBreak(bank, lineBreakAt(bank, pos));
                afterQuestion_ = false;
                continue;
            }
            if (index_.lines_.size() % kMarkedLines == 0)
                index_.marks_.push_back(static_cast<std::size_t>(out - index_.transcript_.get()));
            index_.lines_.push_back(static_cast<std::uint32_t>(pos));
            index_.follows_.push_back(afterQuestion_);
            afterQuestion_ = true;
            std::size_t p = pos + kQuestionMarker.size();
            std::uint8_t last = kLineEnd;
            while (p < n) {
                const unsigned char c = b[p];
                std::uint8_t v;
                if (c < 0x80) {
                    if (platform::isLineBreak(c)) break;
                    v = isLetter(c) ? c : kNone;
                    index_.lettersSeen_[c] = true;
                    ++p;
                } else if (platform::isGbkLead(c) && p + 1 < n && platform::isGbkTrail(b[p + 1])) {
                    v = pairByte_[c << 8 | b[p + 1]];
                    if (isBucket(v)) {
                        const pinyin::ReadingSet set = pinyin::readingSetOf(c, b[p + 1]);
                        if (!placed_[set]) place(set);
                        *out++ = digitOf_[set];
                        *out++ = last = classOf_[set];
                        p += 2;
                        continue;
                    }
                    p += 2;
                } else {
                    v = kNone;
                    ++p;
                }
                if (v != kNone || last != kNone) *out++ = v;
                last = v;
            }
            *out++ = kLineEnd;
            pos = pos_ = platform::afterLineBreak(bank, p);
            lastLineEnd_ = pos;
        }
        index_.transcriptSize_ = static_cast<std::size_t>(out - index_.transcript_.get());
    }

    // The bank, of size bytes, is indexed.
    void end(std::size_t size) {
        index_.lastHasLineAfter_ = !index_.lines_.empty() && lastLineEnd_ < size;
        reserve(index_.transcriptSize_ + kPadding);
        std::memset(index_.transcript_.get() + index_.transcriptSize_, kNone, kPadding);
        index_.indexed_ = true;
    }

private:
    // Room for capacity transcript bytes, the ones written kept.
    void reserve(std::size_t capacity) {
        if (capacity <= capacity_) return;
        capacity = std::max(capacity, capacity_ + capacity_ / 2);
        auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
        platform::adviseLargeBuffer(grown.get(), capacity);
        if (index_.transcriptSize_ > 0)
            std::memcpy(grown.get(), index_.transcript_.get(), index_.transcriptSize_);
        index_.transcript_ = std::move(grown);
        capacity_ = capacity;
    }

    // A set without a byte of its own goes into a bucket by the first letter of
    // its first reading, or the next bucket with room, on its first sight.
    void place(pinyin::ReadingSet set) {
        placed_[set] = true;
        auto& buckets = index_.bucketSets_;
        std::size_t b =
            static_cast<std::size_t>(pinyin::syllable(pinyin::syllablesOf(set)[0])[0] - 'a') %
            buckets.size();
        while (buckets[b].size() == kDigits) b = (b + 1) % buckets.size();
        classOf_[set] = static_cast<std::uint8_t>(kFirstBucket + b);
        const auto digit = static_cast<unsigned>(buckets[b].size());
        digitOf_[set] = static_cast<std::uint8_t>(digit == 0 ? 0 : digit + 1);
        buckets[b].push_back(set);
        index_.seen_[kFirstBucket + b] += seenInSample_[set];
    }

    PinyinIndex& index_;
    std::vector<std::uint32_t> seenInSample_;
    std::vector<std::uint8_t> classOf_, digitOf_, pairByte_;
    std::vector<bool> placed_;
    std::size_t capacity_ = 0;
    std::size_t pos_ = 0;          // where the next line begins
    bool afterQuestion_ = false;   // the line before was a question line
    std::size_t lastLineEnd_ = 0;  // after the last question line's break
};

PinyinIndex::PinyinIndex(platform::SharedBytes bytes) : bytes_(std::move(bytes)) {
    if (!bytes_) return;
    const std::string_view bank = bytes_->view();
    if (bank.size() >= kMaxBankBytes) return;
    Builder builder(*this, bank, bank.size());
    builder.add(bank);
    builder.end(bank.size());
}

PinyinIndex::PinyinIndex(platform::GrowingText& text, std::size_t sampledBytes) {
    // The reading sets are counted in the first lines written.
    std::string_view bank = text.linesPast(sampledBytes);
    if (bank.size() < kMaxBankBytes) {
        Builder builder(*this, bank, text.expectedSize());
        for (std::size_t done = 0; bank.size() > done && bank.size() < kMaxBankBytes;
             bank = text.linesPast(done)) {
            builder.add(bank);
            done = bank.size();
        }
        if (bank.size() < kMaxBankBytes) builder.end(bank.size());
    }
    platform::SharedBytes bytes = text.finish();
    if (!indexed_) *this = PinyinIndex(nullptr);  // too large after all: nothing of it kept
    bytes_ = std::move(bytes);
}

std::span<const PinyinIndex::ScanPath> PinyinIndex::scanPaths() {
    static const std::vector<ScanPath> paths = [] {
        std::vector<ScanPath> p{ScanPath::Plain};
#if defined(VEX_HAVE_VECTOR_PATHS)
        if (__builtin_cpu_supports("avx2")) p.push_back(ScanPath::Avx2);
        if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"))
            p.push_back(ScanPath::Vbmi);
#endif
        return p;
    }();
    return paths;
}

void PinyinIndex::setScanPath(ScanPath path) {
    const auto paths = scanPaths();
    scanPath_ = std::find(paths.begin(), paths.end(), path) != paths.end() ? path : ScanPath::Plain;
}

std::size_t PinyinIndex::memoryBytes() const {
    return transcriptSize_ + kPadding + lines_.capacity() * sizeof(std::uint32_t) +
           follows_.capacity() / 8 + marks_.capacity() * sizeof(std::size_t);
}

void PinyinIndex::findTerm(const Matcher& matcher, std::size_t term,
                           const std::function<std::size_t(std::size_t)>& found) const {
    findTerm(matcher, term, found, Part{0, transcriptSize_, 0, lines_.size()});
}

std::vector<PinyinIndex::Part> PinyinIndex::parts(std::size_t n) const {
    std::vector<Part> out;
    const std::uint8_t* tr = transcript_.get();
    const std::size_t lineCount = lines_.size();
    Part part{0, transcriptSize_, 0, lineCount};
    for (std::size_t k = 1; k < n && indexed_ && !marks_.empty(); ++k) {
        const std::size_t target = transcriptSize_ / n * k;
        if (target < part.from + minPartBytes_ || transcriptSize_ - target < minPartBytes_)
            continue;
        // From the last line marked at or before the target, line by line to the
        // first one at or after it that can begin a part.
        const std::size_t mark = static_cast<std::size_t>(
            std::upper_bound(marks_.begin(), marks_.end(), target) - marks_.begin() - 1);
        std::size_t pos = marks_[mark], line = mark * kMarkedLines;
        while (line < lineCount &&
               (pos < target || line <= part.firstLine || followsQuestion(line))) {
            pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(std::memchr(
                                               tr + pos, kLineEnd, transcriptSize_ - pos)) -
                                           tr) +
                  1;
            ++line;
        }
        if (line >= lineCount) break;
        part.to = pos;
        part.endLine = line;
        out.push_back(part);
        part = Part{pos, transcriptSize_, line, lineCount};
    }
    out.push_back(part);
    return out;
}

void PinyinIndex::findTerm(const Matcher& matcher, std::size_t term,
                           const std::function<std::size_t(std::size_t)>& found,
                           const Part& part) const {
    const std::string_view bytes = matcher.terms()[term].bytes;
    const detail::TermTables t = detail::termTables(matcher, term, classSet_, bucketSets_, seen_);
    // A literal match needs every letter of the term somewhere in the transcript.
    const bool literal = std::all_of(bytes.begin(), bytes.end(), [&](char c) {
        return lettersSeen_[static_cast<unsigned char>(c)];
    });
    detail::TermScan scan(*this, t, bytes, literal, part, found);
    switch (scanPath_) {
#if defined(VEX_HAVE_VECTOR_PATHS)
        case ScanPath::Vbmi:
            detail::scanVbmi(scan, t, bytes, literal);
            return;
        case ScanPath::Avx2:
            detail::scanAvx2(scan, t, bytes, literal);
            return;
#endif
        default:
            break;
    }
    detail::scanPlain(scan, t, bytes, literal);
}

}  // namespace vex::bank
