// When a watched region is read: its thumbnails told apart as a near-duplicate
// question's one character and not as a redraw's noise, and the looks that
// lead to a reading, one table row per course of the screen.

#include <doctest/doctest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "read/question_watch.h"

using namespace vex;
using read::Picture;
using read::QuestionWatch;

namespace {

constexpr std::uint32_t kPaper = 0xFFF0F0F0, kInk = 0xFF101010;

Picture paper(int width = 400, int height = 40) {
    return {width, height,
            std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, kPaper)};
}

void fill(Picture& p, int x, int y, int w, int h, std::uint32_t colour) {
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col)
            p.pixels[static_cast<std::size_t>(row) * p.width + col] = colour;
}

// A line of "characters": strokes 12 px apart, `count` of them; `changed` is
// one character drawn otherwise (a near-duplicate question).
Picture question(int count, int changed = -1) {
    Picture p = paper();
    for (int i = 0; i < count; ++i) {
        fill(p, 10 + 14 * i, 10, 3, 20, kInk);
        fill(p, 10 + 14 * i, i == changed ? 28 : 18, 10, 2, kInk);
    }
    return p;
}

}  // namespace

TEST_CASE("thumbnails: a character changed is another picture; a faint redraw is the same") {
    const read::Thumbnail a = read::thumbnailOf(question(12));
    CHECK(read::samePicture(a, read::thumbnailOf(question(12))));
    CHECK_FALSE(read::samePicture(a, read::thumbnailOf(question(12, 5))));
    CHECK_FALSE(read::samePicture(a, read::thumbnailOf(question(11))));
    // The same picture a shade lighter everywhere (a redraw, a dithered gradient).
    Picture lighter = question(12);
    for (std::uint32_t& px : lighter.pixels) px += 0x00060606;
    CHECK(read::samePicture(a, read::thumbnailOf(lighter)));
    CHECK_FALSE(read::samePicture(a, read::thumbnailOf(paper(401, 40))));  // another size

    CHECK(read::blankPicture(read::thumbnailOf(paper())));
    CHECK_FALSE(read::blankPicture(a));
    CHECK(read::blankPicture(read::thumbnailOf(Picture{})));
    // A big region: no more cells than the bound, each one larger.
    const read::Thumbnail big = read::thumbnailOf(paper(1920, 1080));
    CHECK(big.cells.size() <= static_cast<std::size_t>(read::kThumbnailCells));
    CHECK(big.width * big.height == static_cast<int>(big.cells.size()));
}

TEST_CASE("the looks that lead to a reading") {
    // Each step: the picture looked at ("A", "A'" its twin, "B", "-" blank, "~" a
    // new frame of an animation, "done" the reading in flight ended), and
    // whether that look is read.
    struct Step {
        const char* shown;
        bool read = false;
    };
    struct Course {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Course> courses = {
        {"a question shown: read once it settles, then never while it stays",
         {{"A"}, {"A", true}, {"done"}, {"A"}, {"A"}, {"A"}, {"A"}}},
        {"another question: read once it settles; so is a near-duplicate",
         {{"A"}, {"A", true}, {"done"}, {"B"}, {"B", true}, {"done"}, {"A'"}, {"A'", true}}},
        {"drawn in steps: read when the last step has settled",
         {{"-"}, {"A'"}, {"A"}, {"A", true}, {"done"}, {"A"}}},
        {"between questions: a blank picture is never read, and the question after it is",
         {{"A"}, {"A", true}, {"done"}, {"-"}, {"-"}, {"-"}, {"B"}, {"B", true}}},
        {"the same question after a blank is read again (the reading decides it is the same)",
         {{"A"}, {"A", true}, {"done"}, {"-"}, {"-"}, {"A"}, {"A", true}}},
        {"one reading in flight: a new question waits for it, then is read",
         {{"A"}, {"A", true}, {"B"}, {"B"}, {"B"}, {"done"}, {"B", true}}},
        {"back to what was read before the reading ended: nothing more",
         {{"A"}, {"A", true}, {"B"}, {"A"}, {"done"}, {"A"}, {"A"}}},
        {"an animation: read when it has not settled for a second, one reading at a time "
         "(the looks while it was in flight count)",
         {{"~"}, {"~"},       {"~"}, {"~"}, {"~"}, {"~"},    {"~"},       {"~"}, {"~"},
          {"~"}, {"~", true}, {"~"}, {"~"}, {"~"}, {"~"},    {"~"},       {"~"}, {"~"},
          {"~"}, {"~"},       {"~"}, {"~"}, {"~"}, {"done"}, {"~", true}, {"~"}}},
    };
    for (const Course& course : courses) {
        INFO(std::string(course.name));
        QuestionWatch watch;
        std::int64_t now = 0;
        int frame = 0;
        for (std::size_t i = 0; i < course.steps.size(); ++i) {
            const Step& step = course.steps[i];
            INFO("step " << i << ": " << std::string(step.shown));
            const std::string shown = step.shown;
            if (shown == "done") {
                CHECK(watch.reading());
                watch.readingDone();
                continue;
            }
            Picture picture = shown == "A"    ? question(12)
                              : shown == "A'" ? question(12, 5)
                              : shown == "B"  ? question(9)
                              : shown == "-"  ? paper()
                                              : question(1 + frame++ % 20);
            now += QuestionWatch::kLookMs;
            CHECK(watch.look(read::thumbnailOf(picture), now) == step.read);
        }
    }
}

TEST_CASE("a change is confirmed sooner than the watch looks otherwise") {
    QuestionWatch watch;
    const read::Thumbnail a = read::thumbnailOf(question(12)), b = read::thumbnailOf(question(9));
    CHECK(watch.nextLookMs() == QuestionWatch::kLookMs);
    CHECK_FALSE(watch.look(a, 100));
    CHECK(watch.nextLookMs() == QuestionWatch::kSettleLookMs);
    CHECK(watch.look(a, 140));
    watch.readingDone();
    CHECK(watch.nextLookMs() == QuestionWatch::kLookMs);
    CHECK_FALSE(watch.look(a, 240));  // unchanged: the slow pace
    CHECK(watch.nextLookMs() == QuestionWatch::kLookMs);
    CHECK_FALSE(watch.look(b, 340));
    CHECK(watch.nextLookMs() == QuestionWatch::kSettleLookMs);
}
