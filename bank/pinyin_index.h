#pragma once

// The pinyin index of a bank held in memory, made once at load: every question
// line transcribed to one byte a character, so that a term is sought over the
// transcript with vector compares instead of decoding the bank at every
// keystroke.
//
// Transcript bytes: kNone for a run of characters that take no part (no reading
// and no ASCII letter), the ASCII letters as themselves, one byte per reading
// set for the reading sets most often seen in the bank, kOtherReading for any
// other character with readings, and kLineEnd after each question line. The
// question marker is left out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "bank/pinyin.h"
#include "platform/rows.h"

namespace vex::bank {

class Matcher;

class PinyinIndex {
public:
    static constexpr std::uint8_t kNone = 0;
    static constexpr std::uint8_t kLineEnd = 1;
    static constexpr std::uint8_t kOtherReading = 0xFF;
    // The longest term the index seeks; longer ones are matched line by line.
    static constexpr std::size_t kMaxLetters = 63;

    // Indexes the question lines of bytes. A bank of 2 GiB or more is not indexed.
    explicit PinyinIndex(platform::SharedBytes bytes);

    // True when the index was made of these very bytes.
    [[nodiscard]] bool covers(const platform::SharedBytes& bytes) const {
        return indexed_ && bytes_ == bytes;
    }

    // Where each question line begins in the bank, in order.
    [[nodiscard]] std::span<const std::uint32_t> lines() const { return lines_; }
    [[nodiscard]] std::string_view transcript() const {
        return {reinterpret_cast<const char*>(transcript_.get()), transcriptSize_};
    }
    // The reading set a transcript byte stands for; 0 for bytes that stand for none
    // or for several.
    [[nodiscard]] pinyin::ReadingSet readingSetOf(std::uint8_t value) const {
        return classSet_[value];
    }
    // Memory the index holds, in bytes.
    [[nodiscard]] std::size_t memoryBytes() const;

    // Calls found(i) for each question line i, in order, in which term `term` of
    // matcher (ASCII letters, at most kMaxLetters) matches, literally or by pinyin.
    // found returns the line to go on from (after i).
    void findTerm(const Matcher& matcher, std::size_t term,
                  const std::function<std::size_t(std::size_t)>& found) const;

private:
    platform::SharedBytes bytes_;
    bool indexed_ = false;
    bool hasOtherReading_ = false;  // some character's byte is kOtherReading
    std::vector<std::uint32_t> lines_;
    std::unique_ptr<std::uint8_t[]> transcript_;  // followed by kPadding bytes of kNone
    std::size_t transcriptSize_ = 0;
    std::array<pinyin::ReadingSet, 256> classSet_{};
};

}  // namespace vex::bank
