/*
 * Decides when a changing picture is worth reading. Each picture is shrunk to a grid of mean
 * brightnesses, and look() compares that grid with the one from the look before (has it settled?)
 * and with the last one taken for reading (is it new?). A true result marks a reading as in
 * flight, and look() returns false while that mark stands.
 */
#include "read/question_watch.h"

#include <algorithm>
#include <cstdlib>

namespace vex::read {

Thumbnail thumbnailOf(const Picture& picture) {
    Thumbnail t;
    if (picture.width <= 0 || picture.height <= 0) return t;
    int cell = kThumbnailCell;
    // Sizes round up so edge pixels get a cell: with a cell of 8, a width of 100 gives 13 columns,
    // the last 4 pixels wide. Every cell thus holds a pixel, and the division by counts below
    // never meets zero.
    while ((picture.width + cell - 1) / cell * ((picture.height + cell - 1) / cell) >
           kThumbnailCells)
        ++cell;
    t.width = (picture.width + cell - 1) / cell;
    t.height = (picture.height + cell - 1) / cell;
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(t.width) * t.height);
    std::vector<std::uint32_t> counts(sums.size());
    for (int y = 0; y < picture.height; ++y) {
        const std::uint32_t* line =
            picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
        const std::size_t row = static_cast<std::size_t>(y / cell) * t.width;
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t p = line[x];
            // Brightness as the eye weighs the channels (ITU-R BT.601), in 1/256ths.
            const std::uint32_t grey =
                (77 * ((p >> 16) & 0xFF) + 150 * ((p >> 8) & 0xFF) + 29 * (p & 0xFF)) >> 8;
            sums[row + static_cast<std::size_t>(x / cell)] += grey;
            ++counts[row + static_cast<std::size_t>(x / cell)];
        }
    }
    t.cells.resize(sums.size());
    for (std::size_t i = 0; i < sums.size(); ++i)
        t.cells[i] = static_cast<std::uint8_t>(sums[i] / counts[i]);
    return t;
}

bool samePicture(const Thumbnail& a, const Thumbnail& b) {
    if (a.width != b.width || a.height != b.height) return false;
    return std::equal(
        a.cells.begin(), a.cells.end(), b.cells.begin(),
        [](std::uint8_t x, std::uint8_t y) { return std::abs(x - y) <= kCellTolerance; });
}

bool blankPicture(const Thumbnail& picture) {
    if (picture.cells.empty()) return true;
    const auto [low, high] = std::minmax_element(picture.cells.begin(), picture.cells.end());
    return *high - *low <= kCellTolerance;
}

bool QuestionWatch::look(const Thumbnail& picture, std::int64_t now) {
    const bool settled = previous_ && samePicture(*previous_, picture);
    previous_ = picture;
    changed_ = false;
    if (read_ && samePicture(*read_, picture)) {
        unreadSince_.reset();  // what was read last is still shown
        return false;
    }
    // Kept from the first differing look, also during a reading, so that time counts towards
    // kRestlessMs.
    if (!unreadSince_) unreadSince_ = now;
    if (inFlight_) return false;
    if (settled && blankPicture(picture)) {
        // Nothing to read: the answer before stays until the next question.
        read_ = picture;
        unreadSince_.reset();
        return false;
    }
    // A picture that never settles is still read once kRestlessMs has passed.
    if (!settled && now - *unreadSince_ < kRestlessMs) {
        changed_ = true;
        return false;
    }
    read_ = picture;
    unreadSince_.reset();
    inFlight_ = true;
    return true;
}

// inFlight_ stays as it is: a reading under way still holds back the next.
void QuestionWatch::restart() {
    previous_.reset();
    read_.reset();
    unreadSince_.reset();
    changed_ = false;
}

}  // namespace vex::read
