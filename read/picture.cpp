// The lines of text in a picture of the screen (read/picture.h).

#include "read/picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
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

// Luma (ITU-R BT.601), in 8 bits.
GreyPicture grey(const Picture& picture) {
    GreyPicture out = blank(picture.width, picture.height, 0);
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        const std::uint32_t c = picture.pixels[i];
        const std::uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        out.pixels[i] = static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29 + 128) >> 8);
    }
    return out;
}

// The background as a plane, v = a + b x + c y: a flat colour or a gradient.
struct Plane {
    double a = 0, b = 0, c = 0;
    [[nodiscard]] double at(int x, int y) const { return a + b * x + c * y; }
};

// The plane fitted by least squares to the picture's outermost two rings of
// pixels (the player marks a rectangle round the question with some background
// about it). Border pixels far from a first fit (text the rectangle cut) are
// left out of a second.
Plane fitBorder(const GreyPicture& p) {
    constexpr int kRing = 2;
    const auto onBorder = [&](int x, int y) {
        return x < kRing || y < kRing || x >= p.width - kRing || y >= p.height - kRing;
    };
    Plane plane;
    for (int round = 0; round < 2; ++round) {
        double m[3][4] = {};  // the normal equations, beside their right-hand side
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                if (!onBorder(x, y)) {
                    x = p.width - kRing - 1;  // on to the right-hand ring
                    continue;
                }
                const double v = at(p, x, y);
                if (round > 0 && std::abs(v - plane.at(x, y)) > 40) continue;
                const double row[3] = {1.0, static_cast<double>(x), static_cast<double>(y)};
                for (int i = 0; i < 3; ++i) {
                    for (int j = 0; j < 3; ++j) m[i][j] += row[i] * row[j];
                    m[i][3] += row[i] * v;
                }
            }
        if (m[0][0] == 0) return plane;
        const double mean = m[0][3] / m[0][0];
        // Gauss-Jordan; a picture too thin to show a slope keeps a flat colour.
        bool solved = true;
        for (int i = 0; i < 3 && solved; ++i) {
            int pivot = i;
            for (int r = i + 1; r < 3; ++r)
                if (std::abs(m[r][i]) > std::abs(m[pivot][i])) pivot = r;
            if (std::abs(m[pivot][i]) < 1e-6) {
                solved = false;
                break;
            }
            std::swap(m[i], m[pivot]);
            for (int r = 0; r < 3; ++r) {
                if (r == i) continue;
                const double f = m[r][i] / m[i][i];
                for (int k = i; k < 4; ++k) m[r][k] -= f * m[i][k];
            }
        }
        if (solved)
            plane = {m[0][3] / m[0][0], m[1][3] / m[1][1], m[2][3] / m[2][2]};
        else
            plane = {mean, 0, 0};
    }
    return plane;
}

// How far each pixel stands above (lighter than) the background; negative below.
std::vector<int> deviations(const GreyPicture& p, const Plane& background) {
    std::vector<int> out(p.pixels.size());
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            out[indexOf(p.width, x, y)] =
                at(p, x, y) - static_cast<int>(std::lround(background.at(x, y)));
    return out;
}

// Whether the text is lighter than its background. Pixels clearly lighter and
// clearly darker than the background are two sets; when one is small beside the
// other, the other is the text. When both are large, the text is drawn with a
// second colour about it (an outline, a shadow): the text is the set that
// touches the background least, as an outline lies between the strokes and the
// background; with no clear difference there, the set that stands further from
// the background.
bool textIsLighter(const GreyPicture& p, const std::vector<int>& deviation) {
    constexpr int kClear = 64;  // well beyond the antialiased edge of a stroke
    const auto kind = [&](int x, int y) {
        const int d = deviation[indexOf(p.width, x, y)];
        return d > kClear ? 1 : d < -kClear ? -1 : 0;
    };
    double count[2] = {}, touching[2] = {}, distance[2] = {};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int k = kind(x, y);
            if (k == 0) continue;
            const int side = k > 0;
            count[side] += 1;
            distance[side] += std::abs(deviation[indexOf(p.width, x, y)]);
            bool touches = false;
            for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < p.width && ny < p.height && kind(nx, ny) == 0)
                    touches = true;
            }
            touching[side] += touches;
        }
    if (count[1] <= count[0] / 8) return false;
    if (count[0] <= count[1] / 8) return true;
    const double touchDark = touching[0] / count[0], touchLight = touching[1] / count[1];
    if (touchLight < touchDark * 0.7) return true;
    if (touchDark < touchLight * 0.7) return false;
    return distance[1] / count[1] > distance[0] / count[0];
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

// The pixels of text, for telling the lines apart: those that stand from the
// background towards the text's side by at least Otsu's threshold over how far
// the pixels on that side stand: a texture's specks stand less than the text
// does. 0 is text, 255 background.
GreyPicture textMap(const Picture& picture) {
    const GreyPicture g = grey(picture);
    const std::vector<int> deviation = deviations(g, fitBorder(g));
    const int sign = textIsLighter(g, deviation) ? 1 : -1;
    GreyPicture standing = blank(g.width, g.height, 0);
    GreyPicture side{0, 0, {}};
    for (std::size_t i = 0; i < deviation.size(); ++i) {
        const int v = std::clamp(sign * deviation[i], 0, 255);
        standing.pixels[i] = static_cast<std::uint8_t>(v);
        if (v > 0) side.pixels.push_back(static_cast<std::uint8_t>(v));
    }
    side.width = static_cast<int>(side.pixels.size());
    side.height = 1;
    const int threshold = side.pixels.empty() ? 255 : std::max(24, otsu(side) + 1);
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
    const GreyPicture ink = textMap(picture);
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
    // What stays too thin to be text (a rule, specks) goes.
    const int tall = tallest();
    std::erase_if(runs, [&](const Run& r) { return r.height() * 3 < tall || r.height() < 3; });

    std::vector<Box> boxes;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const Run& r = runs[k];
        // The columns of the line's ink, beyond what the background's specks
        // give a column of the line (twice their mean: a stroke of 一 is a
        // pixel or two of a column).
        int left = w, right = -1;
        const int least = 1 + 2 * floor * r.height() / w;
        for (int x = 0; x < w; ++x) {
            int n = 0;
            for (int y = r.top; y < r.bottom; ++y) n += at(ink, x, y) == 0;
            if (n >= least) {
                left = std::min(left, x);
                right = x;
            }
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
