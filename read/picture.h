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
// near), for the engine to read in the picture's own colours. The background
// is a plane (a flat colour or a gradient) fitted to the picture's border,
// which the player's rectangle takes from about the question; the text is the
// colour that stands from it (lighter or darker), and where both do, the one
// that touches the background least, as an outline lies between the strokes
// and the background (a shadow or an outline is no text). A row holds text when clearly more of it
// does than the background's own specks (a texture's) give; rows of text close together are one
// line (a line of 二 or 一 has rows without ink), and a run too thin beside the others (an
// underline, a speck) belongs to the line beside it or goes. None when the
// picture holds no text.
[[nodiscard]] std::vector<Box> textLines(const Picture& picture);

// The part of picture inside box (clipped to the picture).
[[nodiscard]] Picture cropped(const Picture& picture, const Box& box);

}  // namespace vex::read
