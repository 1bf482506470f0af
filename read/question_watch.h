#pragma once

// When a region of the screen that is being watched is worth reading: a small
// grey picture of each look at it is compared with the one before, and a
// question is read once it has changed and then settled (drawn whole, faded
// in), never while nothing changes, and one reading at a time.

#include <cstdint>
#include <optional>
#include <vector>

#include "read/picture.h"

namespace vex::read {

// A picture made small and grey: each cell the mean brightness (0-255) of the
// pixels it covers. Cells are small enough that one character of a question
// changing (a near-duplicate question) changes some cell clearly.
struct Thumbnail {
    int width = 0, height = 0;
    std::vector<std::uint8_t> cells;  // row by row from the top
    friend bool operator==(const Thumbnail&, const Thumbnail&) = default;
};

// The picture's thumbnail: cells of kThumbnailCell pixels square, or larger
// where the picture is so big that it would take more than kThumbnailCells.
[[nodiscard]] Thumbnail thumbnailOf(const Picture& picture);
inline constexpr int kThumbnailCell = 4;
inline constexpr int kThumbnailCells = 8192;

// Two looks show the same picture: the same size, and no cell brighter or
// darker by more than kCellTolerance (what redrawing the same picture, a
// cursor's blink or a dithered gradient change, and less than a stroke does).
[[nodiscard]] bool samePicture(const Thumbnail& a, const Thumbnail& b);
inline constexpr int kCellTolerance = 16;

// A picture of one shade, or nearly: no text in it (the quiz between two
// questions, or a desktop that gives no picture).
[[nodiscard]] bool blankPicture(const Thumbnail& picture);

class QuestionWatch {
public:
    // Looked at kLookMs apart; a picture that never settles (an animation) is
    // read every kRestlessMs, as long as it differs from the one read last.
    static constexpr int kLookMs = 100;
    static constexpr int kRestlessMs = 1000;
    // After a look that saw a change, the next comes sooner: it only confirms
    // that the picture has settled, and the answer is wanted at once.
    static constexpr int kSettleLookMs = 40;

    // One look at the region at `now` (milliseconds): true when it is to be
    // read now (the reading is then in flight until readingDone).
    [[nodiscard]] bool look(const Thumbnail& picture, std::int64_t now);
    // The reading look() asked for is over.
    void readingDone() { inFlight_ = false; }
    // Starts afresh (the region moved, the watch was turned on): what the next
    // look sees is read once it has settled.
    void restart();
    [[nodiscard]] bool reading() const { return inFlight_; }
    // How long until the next look: kSettleLookMs after a change not yet read,
    // else kLookMs.
    [[nodiscard]] int nextLookMs() const { return changed_ ? kSettleLookMs : kLookMs; }

private:
    std::optional<Thumbnail> previous_;        // the last look
    std::optional<Thumbnail> read_;            // the last picture read or found blank
    std::optional<std::int64_t> unreadSince_;  // since when the looks differ from read_
    bool inFlight_ = false;
    bool changed_ = false;  // the last look differed from the one before, and was not read
};

}  // namespace vex::read
