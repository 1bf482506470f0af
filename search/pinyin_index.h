#pragma once

// The pinyin index of a bank held in memory, made once at load: every question
// line transcribed to about one byte a character, so that a term is sought over
// the transcript with vector compares instead of decoding the bank at every
// keystroke.
//
// Transcript bytes, from the line's first character after the question marker:
// - kNone for a run of characters that take no part (no reading, no ASCII letter);
// - the ASCII letters as themselves;
// - one byte for each of the reading sets seen most in the bank (a class);
// - for a character of any other set, a digit byte and a bucket byte
//   (kFirstBucket and up) that name the set together; a digit is never kLineEnd
//   or a bucket, so a bucket byte always closes a character;
// - kLineEnd after each question line.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "search/pinyin.h"
#include "text/growing_text.h"
#include "text/rows.h"

namespace vex::bank {

class Matcher;

class PinyinIndex {
public:
    // The ways the transcript can be scanned for a term; every one finds the same
    // lines, the later ones faster on processors that have them.
    enum class ScanPath { Plain, Avx2, Vbmi };
    static constexpr std::uint8_t kNone = 0;
    static constexpr std::uint8_t kLineEnd = 1;
    static constexpr std::uint8_t kFirstBucket = 0xF0;
    static constexpr unsigned kDigits = 239;  // 0, then 2 to kFirstBucket - 1
    // The longest term the index seeks; longer ones are matched line by line.
    static constexpr std::size_t kMaxLetters = 63;

    // Indexes the question lines of bytes. A bank of 2 GiB or more is not indexed.
    explicit PinyinIndex(platform::SharedBytes bytes);
    // Indexes the question lines of a text while it is written, and holds it
    // once it is complete (bytes()). The reading sets that get a byte of their
    // own are counted in its lines up to sampledBytes rather than all through it.
    static constexpr std::size_t kSampledBytes = std::size_t{4} << 20;
    explicit PinyinIndex(platform::GrowingText& text, std::size_t sampledBytes = kSampledBytes);

    // The bytes indexed.
    [[nodiscard]] const platform::SharedBytes& bytes() const { return bytes_; }

    // True when the index was made of these very bytes.
    [[nodiscard]] bool covers(const platform::SharedBytes& bytes) const {
        return indexed_ && bytes_ == bytes;
    }

    // Where each question line begins in the bank, in order.
    [[nodiscard]] std::span<const std::uint32_t> lines() const { return lines_; }
    // True when question line i comes right after question line i - 1.
    [[nodiscard]] bool followsQuestion(std::size_t i) const {
        return i < follows_.size() && follows_[i];
    }
    // True when some line comes after question line i.
    [[nodiscard]] bool hasLineAfter(std::size_t i) const {
        return i + 1 < lines_.size() || lastHasLineAfter_;
    }
    [[nodiscard]] std::string_view transcript() const {
        return {reinterpret_cast<const char*>(transcript_.get()), transcriptSize_};
    }

    static constexpr bool isBucket(std::uint8_t v) { return v >= kFirstBucket; }

    // The reading set of the character that begins at transcript position p (0
    // for one without readings), and where the next character begins.
    [[nodiscard]] pinyin::ReadingSet readingSetAt(std::size_t& p) const {
        const std::uint8_t v = transcript_[p];
        const std::uint8_t after = transcript_[p + 1];
        if (!isBucket(after)) {
            ++p;
            return classSet_[v];
        }
        p += 2;
        return bucketSets_[after - kFirstBucket][v == 0 ? 0 : v - 1u];
    }

    // Memory the index holds, in bytes.
    [[nodiscard]] std::size_t memoryBytes() const;

    // Calls found(i) for each question line i, in order, in which term `term` of
    // matcher (ASCII letters, at most kMaxLetters) matches, literally or by pinyin.
    // found returns the line to go on from (after i).
    void findTerm(const Matcher& matcher, std::size_t term,
                  const std::function<std::size_t(std::size_t)>& found) const;

    // A run of whole question lines of the transcript: bytes [from, to), which
    // hold lines [firstLine, endLine).
    struct Part {
        std::size_t from = 0, to = 0, firstLine = 0, endLine = 0;
    };
    // The transcript cut into at most n parts of about the same size, each of at
    // least minPartBytes (setMinPartBytes). A part after the first begins with a
    // question line that does not follow a question line directly: a line that
    // is the answer of the line before is never a part's first, so each part can
    // be scanned on its own and the lines found joined in order.
    [[nodiscard]] std::vector<Part> parts(std::size_t n) const;
    static constexpr std::size_t kMinPartBytes = std::size_t{4} << 20;
    void setMinPartBytes(std::size_t bytes) { minPartBytes_ = bytes; }
    // findTerm over one part: found(i) is called for its lines only, and what it
    // returns past the part ends the scan.
    void findTerm(const Matcher& matcher, std::size_t term,
                  const std::function<std::size_t(std::size_t)>& found, const Part& part) const;

    // The scan paths this processor can run, Plain first and the fastest last.
    [[nodiscard]] static std::span<const ScanPath> scanPaths();
    // findTerm scans by path from now on; the fastest is the default, and a path
    // this processor cannot run scans plainly.
    void setScanPath(ScanPath path);

private:
    class Builder;
    static constexpr std::size_t kMaxBankBytes = std::size_t{1} << 31;

    platform::SharedBytes bytes_;
    bool indexed_ = false;
    std::vector<std::uint32_t> lines_;
    // Where question line i * kMarkedLines begins in the transcript, for parts().
    static constexpr std::size_t kMarkedLines = 4096;
    std::vector<std::size_t> marks_;
    std::size_t minPartBytes_ = kMinPartBytes;
    std::vector<bool> follows_;
    bool lastHasLineAfter_ = false;
    std::unique_ptr<std::uint8_t[]> transcript_;  // followed by padding of kNone
    std::size_t transcriptSize_ = 0;
    std::array<pinyin::ReadingSet, 256> classSet_{};  // the set of each class byte; 0 for none
    std::array<std::vector<pinyin::ReadingSet>, 256 - kFirstBucket> bucketSets_;  // by digit
    std::bitset<128> lettersSeen_;           // the ASCII bytes of question lines
    std::array<std::uint32_t, 256> seen_{};  // how often each byte was seen in samples
    ScanPath scanPath_ = scanPaths().back();
};

}  // namespace vex::bank
