#pragma once

// A picture of the screen, and the lines of text in it.

#include <cstdint>
#include <vector>

namespace vex::read {

// 0xAARRGGBB pixels, row-major, the top row first, as a screen capture gives them.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// A rectangle of a picture, in its pixels.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

// The boxes of the lines of text in picture, top to bottom, each with a margin
// of background about it (a quarter of its height, less where another line is
// near), for the engine to read in the picture's own colours. Text is what
// stands in colour from the mean colour about it: a flat background, a
// gradient and a texture's broad patches do not, strokes do whatever their
// colour (an outline or a shadow with them). A row holds text when clearly
// more of it does than the background's own specks (a texture's grain) give;
// rows close together are one line (a line of 二 or 一 has rows without ink),
// a run as tall as two lines is cut where its rows hold clearly less, and a
// run too thin beside the others (a rule, a speck) goes. A line reaches across
// the stretches of its ink no further apart than two choices are, leaving out
// stretches of little ink (a texture's scratch). None when the picture holds
// no text.
[[nodiscard]] std::vector<Box> textLines(const Picture& picture);

// The part of picture inside box (clipped to the picture).
[[nodiscard]] Picture cropped(const Picture& picture, const Box& box);

}  // namespace vex::read
