#pragma once

// A picture of the screen and the form the reader takes it in.

#include <cstdint>
#include <vector>

namespace vex::read {

// 0xAARRGGBB pixels, row-major, the top row first, as a screen capture gives them.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// One byte a pixel, 0 black to 255 white.
struct GreyPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

// The height, in pixels, that preparePicture gives a line of text: the engine
// reads Chinese best at about 30-40 pixels a line.
inline constexpr int kPreparedLineHeight = 36;

// The picture as the engine reads it best: the text's strokes black on white,
// about kPreparedLineHeight pixels a line. The background is a plane (a flat
// colour or a gradient) fitted to the picture's border, which the player's
// rectangle takes from about the question; the text is the colour that stands
// from it (lighter or darker), and where both do, the one that touches the
// background least, as an outline lies between the strokes and the background
// (a shadow or an outline comes out white). Each pixel is then as dark as it
// stands from the background towards the text's side, the picture scaled
// smoothly so that its tallest line of ink is kPreparedLineHeight pixels, made
// black and white by Otsu's threshold and given a white margin. A picture
// without text comes back white at its own size; an empty one, empty.
[[nodiscard]] GreyPicture preparePicture(const Picture& picture);

// A rectangle of a picture, in its pixels.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

// The boxes of the lines of text in picture, top to bottom, each with a margin
// of background about it (a quarter of its height, less where another line is
// near). The text is told from the background as preparePicture tells it; a
// row holds text when clearly more of it does than the background's own specks
// (a texture's) give; rows of text close together are one line (a line of
// 二 or 一 has rows without ink), and a run too thin beside the others (an
// underline, a speck) belongs to the line beside it or goes. None when the
// picture holds no text.
[[nodiscard]] std::vector<Box> textLines(const Picture& picture);

// The part of picture inside box (clipped to the picture).
[[nodiscard]] Picture cropped(const Picture& picture, const Box& box);

// The height of the tallest line of dark ink in a black-and-white picture (as
// preparePicture gives): the rows holding ink, in runs; 0 when there is none.
[[nodiscard]] int inkLineHeight(const GreyPicture& picture);

}  // namespace vex::read
