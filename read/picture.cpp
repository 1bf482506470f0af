// The lines of text in a picture of the screen (read/picture.h). Written here:
// all it takes is a box mean, a threshold and row and column counts, which a
// library (OpenCV) would bring into the one-file Windows program at megabytes
// for a few milliseconds' work (4 ms for an 800x216 region, measured).

#include "read/picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace vex::read {

namespace {

// One byte a pixel, 0 black to 255 white.
struct GreyPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

std::size_t indexOf(int width, int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}
std::uint8_t at(const GreyPicture& p, int x, int y) {
    return p.pixels[indexOf(p.width, x, y)];
}

GreyPicture blank(int width, int height, std::uint8_t value) {
    GreyPicture p{width, height, {}};
    p.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), value);
    return p;
}

// Otsu's threshold: the value that parts the histogram into two classes of the
// largest variance between them.
int otsu(const GreyPicture& p) {
    std::array<double, 256> histogram{};
    for (const std::uint8_t v : p.pixels) histogram[v] += 1;
    const double total = static_cast<double>(p.pixels.size());
    double sum = 0;
    for (std::size_t v = 0; v < 256; ++v) sum += static_cast<double>(v) * histogram[v];
    double below = 0, sumBelow = 0, best = -1;
    int threshold = 127;
    for (std::size_t v = 0; v < 255; ++v) {
        below += histogram[v];
        sumBelow += static_cast<double>(v) * histogram[v];
        const double above = total - below;
        if (below == 0 || above == 0) continue;
        const double meanBelow = sumBelow / below, meanAbove = (sum - sumBelow) / above;
        const double between = below * above * (meanBelow - meanAbove) * (meanBelow - meanAbove);
        if (between > best) {
            best = between;
            threshold = static_cast<int>(v);
        }
    }
    return threshold;
}

bool isWhole(const Picture& picture) {
    return picture.width > 0 && picture.height > 0 &&
           picture.pixels.size() >=
               static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
}

// The pixels of text, for telling the lines apart: those whose colour stands
// from the mean colour about them (a square of kAround pixels each side, more
// than a stroke is thick, less than the gap between two lines) by at least
// Otsu's threshold over how far every pixel stands (measured: a square of 12
// pixels each side joined lines set close; 5 parts them and still finds the
// strokes of 28-pixel text). A gradient, and a texture's broad patches, are the mean about
// a pixel; a stroke stands from it in its own colour whatever its brightness,
// and so does an outline or a shadow beside it (one line with the text). 0 is
// text, 255 background.
GreyPicture contrastMap(const Picture& picture) {
    constexpr int kAround = 5;
    const int w = picture.width, h = picture.height;
    // Summed-area tables of each channel, a row and a column of zeros first.
    const auto sw = static_cast<std::size_t>(w) + 1;
    std::array<std::vector<std::int64_t>, 3> sums;
    for (auto& t : sums) t.assign(sw * (static_cast<std::size_t>(h) + 1), 0);
    for (int y = 0; y < h; ++y) {
        std::array<std::int64_t, 3> row{};
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = picture.pixels[indexOf(w, x, y)];
            for (int k = 0; k < 3; ++k) {
                row[static_cast<std::size_t>(k)] += (c >> (16 - 8 * k)) & 0xFF;
                const std::size_t at = (static_cast<std::size_t>(y) + 1) * sw + x + 1;
                sums[static_cast<std::size_t>(k)][at] =
                    sums[static_cast<std::size_t>(k)][at - sw] + row[static_cast<std::size_t>(k)];
            }
        }
    }
    GreyPicture standing = blank(w, h, 0);
    for (int y = 0; y < h; ++y) {
        const int y0 = std::max(0, y - kAround), y1 = std::min(h, y + kAround + 1);
        for (int x = 0; x < w; ++x) {
            const int x0 = std::max(0, x - kAround), x1 = std::min(w, x + kAround + 1);
            const auto area = static_cast<std::int64_t>((x1 - x0) * (y1 - y0));
            const std::uint32_t c = picture.pixels[indexOf(w, x, y)];
            int most = 0;
            for (int k = 0; k < 3; ++k) {
                const auto& t = sums[static_cast<std::size_t>(k)];
                const auto sum = t[static_cast<std::size_t>(y1) * sw + x1] -
                                 t[static_cast<std::size_t>(y0) * sw + x1] -
                                 t[static_cast<std::size_t>(y1) * sw + x0] +
                                 t[static_cast<std::size_t>(y0) * sw + x0];
                const int mean = static_cast<int>(sum / area);
                most =
                    std::max(most, std::abs(static_cast<int>((c >> (16 - 8 * k)) & 0xFF) - mean));
            }
            standing.pixels[indexOf(w, x, y)] = static_cast<std::uint8_t>(most);
        }
    }
    // Otsu's threshold parts a texture's grain in two when the text is little
    // beside it; the grain's own typical contrast (the median pixel's) thrice
    // is above nearly all of it.
    std::vector<std::uint8_t> sorted = standing.pixels;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const int threshold = std::max({24, otsu(standing) + 1, 3 * static_cast<int>(*middle)});
    for (std::uint8_t& v : standing.pixels) v = v >= threshold ? 0 : 255;
    return standing;
}

struct Run {
    int top, bottom;  // rows [top, bottom)
    [[nodiscard]] int height() const { return bottom - top; }
};

}  // namespace

std::vector<Box> textLines(const Picture& picture) {
    if (!isWhole(picture)) return {};
    const GreyPicture ink = contrastMap(picture);
    const int w = picture.width, h = picture.height;
    std::vector<int> rowInk(static_cast<std::size_t>(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rowInk[static_cast<std::size_t>(y)] += at(ink, x, y) == 0;
    // The background's own ink (a texture's specks) is about what the emptiest
    // rows hold; a row of text holds clearly more, a part of the fullest row's.
    std::vector<int> sorted = rowInk;
    std::sort(sorted.begin(), sorted.end());
    const int floor = sorted[sorted.size() / 5];
    const int peak = sorted.back();
    // Rows of text hold clearly more than the others; rows that differ no more
    // than a texture's rows do hold none.
    if (peak - floor < std::max({2, w / 50, floor / 4})) return {};
    const int enough = std::max({floor + (peak - floor) / 8, floor + 2, w / 200, 1});
    std::vector<Run> runs;
    for (int y = 0; y < h; ++y) {
        if (rowInk[static_cast<std::size_t>(y)] < enough) continue;
        if (!runs.empty() && runs.back().bottom == y)
            runs.back().bottom = y + 1;
        else
            runs.push_back({y, y + 1});
    }
    if (runs.empty()) return {};
    const auto tallest = [&] {
        int t = 0;
        for (const Run& r : runs) t = std::max(t, r.height());
        return t;
    };
    // A run reaches as far up and down as its rows hold more ink than the
    // background's rows do: a short line's strokes above and below its middle
    // are few beside a long line's, yet they are text.
    {
        const int tall = tallest();
        std::vector<bool> nearText(static_cast<std::size_t>(h), false);
        for (const Run& r : runs)
            for (int y = std::max(0, r.top - tall); y < std::min(h, r.bottom + tall); ++y)
                nearText[static_cast<std::size_t>(y)] = true;
        int background = floor;
        for (int y = 0; y < h; ++y)
            if (!nearText[static_cast<std::size_t>(y)])
                background = std::max(background, rowInk[static_cast<std::size_t>(y)]);
        const auto inked = [&](int y) { return rowInk[static_cast<std::size_t>(y)] > background; };
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const int above = k > 0 ? runs[k - 1].bottom : 0;
            const int below = k + 1 < runs.size() ? runs[k + 1].top : h;
            while (runs[k].top > above && inked(runs[k].top - 1)) --runs[k].top;
            while (runs[k].bottom < below && inked(runs[k].bottom)) ++runs[k].bottom;
        }
        // Runs grown into each other are one.
        for (std::size_t k = 0; k + 1 < runs.size();) {
            if (runs[k].bottom >= runs[k + 1].top) {
                runs[k].bottom = std::max(runs[k].bottom, runs[k + 1].bottom);
                runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            } else {
                ++k;
            }
        }
    }
    // Runs close beside each other are one line: the strokes of 二 or 三 leave
    // rows without ink between them, but far fewer than the gap between lines.
    for (bool joined = true; joined;) {
        joined = false;
        const int tall = tallest();
        for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
            const int gap = runs[k + 1].top - runs[k].bottom;
            const int together = runs[k + 1].bottom - runs[k].top;
            const int shorter = std::min(runs[k].height(), runs[k + 1].height());
            const bool thin = shorter * 2 < tall;
            if ((gap * 6 < shorter || (thin && gap * 2 < tall)) && together * 4 <= tall * 5 + 4) {
                runs[k].bottom = runs[k + 1].bottom;
                runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(k) + 1);
                joined = true;
                break;
            }
        }
    }
    // Lines set close, their outlines and blur touching, make one run: it is
    // cut where its rows hold clearly less ink than its fullest rows, with
    // room for a line on either side.
    {
        const auto smooth = [&](int y) {
            int sum = 0, n = 0;
            for (int k = std::max(0, y - 1); k <= std::min(h - 1, y + 1); ++k, ++n)
                sum += rowInk[static_cast<std::size_t>(k)];
            return sum / std::max(1, n);
        };
        for (std::size_t k = 0; k < runs.size(); ++k) {
            constexpr int kLeast = 8;  // the least height of a line cut off
            const Run r = runs[k];
            if (r.height() < 2 * kLeast) continue;
            int fullest = 0, lowest = -1;
            for (int y = r.top; y < r.bottom; ++y) fullest = std::max(fullest, smooth(y));
            for (int y = r.top + kLeast; y < r.bottom - kLeast; ++y)
                if (lowest < 0 || smooth(y) < smooth(lowest)) lowest = y;
            if (lowest < 0 || smooth(lowest) * 4 >= fullest) continue;
            runs[k].bottom = lowest;
            runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                        Run{lowest + 1, r.bottom});
            --k;  // the first part may hold another line
        }
    }
    // What stays too thin to be text (a rule, specks) goes.
    const int tall = tallest();
    std::erase_if(runs, [&](const Run& r) { return r.height() * 3 < tall || r.height() < 3; });

    std::vector<Box> boxes;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const Run& r = runs[k];
        // The columns of the line's ink, beyond what the background's specks
        // give a column of the line (twice their mean: a stroke of 一 is a
        // pixel or two of a column), in stretches no further apart than the
        // gap between two choices; the line is the stretches that hold a fair
        // part of the ink of the fullest one (a texture's scratch beside the
        // text holds little).
        const int least = 1 + 2 * floor * r.height() / w;
        struct Stretch {
            int left, right;
            long ink;
        };
        std::vector<Stretch> stretches;
        const int apart = 2 * r.height();
        for (int x = 0; x < w; ++x) {
            int n = 0;
            for (int y = r.top; y < r.bottom; ++y) n += at(ink, x, y) == 0;
            if (n < least) continue;
            if (!stretches.empty() && x - stretches.back().right <= apart) {
                stretches.back().right = x;
                stretches.back().ink += n;
            } else {
                stretches.push_back({x, x, n});
            }
        }
        long fullest = 0;
        for (const Stretch& st : stretches) fullest = std::max(fullest, st.ink);
        int left = w, right = -1;
        for (const Stretch& st : stretches)
            if (st.ink * 5 >= fullest) {
                left = std::min(left, st.left);
                right = std::max(right, st.right);
            }
        if (right < left) continue;
        const int margin = std::max(2, r.height() / 4);
        // Above and below, no further than halfway to the next line.
        const int above = k > 0 ? (runs[k - 1].bottom + r.top) / 2 : 0;
        const int below = k + 1 < runs.size() ? (r.bottom + runs[k + 1].top + 1) / 2 : h;
        const int top = std::max(above, r.top - margin);
        const int bottom = std::min(below, r.bottom + margin);
        const int x0 = std::max(0, left - margin), x1 = std::min(w, right + 1 + margin);
        boxes.push_back({x0, top, x1 - x0, bottom - top});
    }
    return boxes;
}

Picture cropped(const Picture& picture, const Box& box) {
    if (!isWhole(picture)) return {};
    const int x0 = std::clamp(box.x, 0, picture.width), y0 = std::clamp(box.y, 0, picture.height);
    const int x1 = std::clamp(box.x + box.width, x0, picture.width);
    const int y1 = std::clamp(box.y + box.height, y0, picture.height);
    Picture out{x1 - x0, y1 - y0, {}};
    out.pixels.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = y0; y < y1; ++y) {
        const auto row =
            picture.pixels.begin() + static_cast<std::ptrdiff_t>(indexOf(picture.width, x0, y));
        out.pixels.insert(out.pixels.end(), row, row + (x1 - x0));
    }
    return out;
}

}  // namespace vex::read
