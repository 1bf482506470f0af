// The kernels' code (read/ocr_kernels.h), compiled once per instruction set: by
// read/ocr_kernels.cpp for any processor, and by read/ocr_kernels_avx2.cpp and
// read/ocr_kernels_avx512.cpp, which rename Eigen's namespace before including
// this, so that each build of Eigen's templates is a set of functions of its own
// that the linker cannot mix with another. Each names its VEX_KERNELS_FACTORY;
// everything else here has internal linkage.

#include <Eigen/Core>
#include <algorithm>
#include <cmath>

#include "read/ocr_kernels.h"

namespace vex::read::detail {

namespace {

using Matrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic>;

// A block of rows at a time: Eigen sizes its packed copy of a by the
// processor's last-level cache (megabytes on a server), the rows' blocks keep
// it small.
void multiply(const float* a, const float* b, float* c, std::ptrdiff_t m, std::ptrdiff_t k,
              std::ptrdiff_t n, std::ptrdiff_t ldc) {
    constexpr std::ptrdiff_t kRows = 512;
    using Stride = Eigen::OuterStride<>;
    const Eigen::Map<const Matrix> right(b, k, n);
    for (std::ptrdiff_t first = 0; first < m; first += kRows) {
        const std::ptrdiff_t rows = std::min(kRows, m - first);
        Eigen::Map<Matrix, 0, Stride>(c + first, rows, n, Stride(ldc)).noalias() =
            Eigen::Map<const Matrix, 0, Stride>(a + first, rows, k, Stride(m)) * right;
    }
}

// Tap by tap: any kernel and width.
void depthwiseByTap(const DepthwiseShape& s, const float* in, const float* w, float* out) {
    for (int oy = 0; oy < s.outHeight; ++oy) {
        float* row = out + static_cast<std::ptrdiff_t>(oy) * s.outWidth;
        for (int ox = 0; ox < s.outWidth; ++ox) row[ox] = 0.0f;
        for (int ky = 0; ky < s.kh; ++ky) {
            const int iy = oy * s.sh - s.ph + ky;
            if (iy < 0 || iy >= s.inHeight) continue;
            const float* line = in + static_cast<std::ptrdiff_t>(iy) * s.inWidth;
            for (int kx = 0; kx < s.kw; ++kx) {
                const float wv = w[ky * s.kw + kx];
                // The outputs whose input column ox * sw - pw + kx is inside.
                const int shift = kx - s.pw;
                const int first = shift >= 0 ? 0 : (-shift + s.sw - 1) / s.sw;
                const int last = std::min(s.outWidth, (s.inWidth - 1 - shift) / s.sw + 1);
                for (int ox = first; ox < last; ++ox) row[ox] += wv * line[ox * s.sw + shift];
            }
        }
    }
}

// A kernel row of Width taps at once, over an input row padded with zeros: one
// pass over the output row per kernel row, not per tap (the taps' sum in
// registers). By far the most of a depthwise convolution's time in this network.
constexpr int kPaddedRow = 4096;
template <int Width>
void depthwiseByRow(const DepthwiseShape& s, const float* in, const float* w, float* out) {
    float padded[kPaddedRow];
    for (int x = 0; x < s.pw; ++x) padded[x] = padded[s.pw + s.inWidth + x] = 0.0f;
    for (int oy = 0; oy < s.outHeight; ++oy) {
        float* row = out + static_cast<std::ptrdiff_t>(oy) * s.outWidth;
        for (int ox = 0; ox < s.outWidth; ++ox) row[ox] = 0.0f;
        for (int ky = 0; ky < s.kh; ++ky) {
            const int iy = oy * s.sh - s.ph + ky;
            if (iy < 0 || iy >= s.inHeight) continue;
            const float* line = in + static_cast<std::ptrdiff_t>(iy) * s.inWidth;
            for (int x = 0; x < s.inWidth; ++x) padded[s.pw + x] = line[x];
            float taps[Width];
            for (int k = 0; k < Width; ++k) taps[k] = w[ky * Width + k];
            if (s.sw == 1) {
                for (int ox = 0; ox < s.outWidth; ++ox) {
                    float sum = 0.0f;
                    for (int k = 0; k < Width; ++k) sum += taps[k] * padded[ox + k];
                    row[ox] += sum;
                }
            } else {
                for (int ox = 0; ox < s.outWidth; ++ox) {
                    float sum = 0.0f;
                    for (int k = 0; k < Width; ++k) sum += taps[k] * padded[ox * s.sw + k];
                    row[ox] += sum;
                }
            }
        }
    }
}

void depthwise(const DepthwiseShape& s, const float* in, const float* w, float* out) {
    // The padded row holds every column a window reads.
    const bool fits =
        (s.outWidth - 1) * s.sw + s.kw <= kPaddedRow && s.inWidth + 2 * s.pw <= kPaddedRow;
    if (fits && s.kw == 3)
        depthwiseByRow<3>(s, in, w, out);
    else if (fits && s.kw == 5)
        depthwiseByRow<5>(s, in, w, out);
    else
        depthwiseByTap(s, in, w, out);
}

void finish(float* p, std::ptrdiff_t n, Activation activation, float bias, float scale,
            float shift) {
    switch (activation) {
        case Activation::None:
            for (std::ptrdiff_t i = 0; i < n; ++i) p[i] = (p[i] + bias) * scale + shift;
            break;
        case Activation::HardSwish:
            // x * clip(x + 3, 0, 6) / 6, as the graph writes it.
            for (std::ptrdiff_t i = 0; i < n; ++i) {
                const float v = p[i] + bias;
                const float gate = std::min(std::max(v + 3.0f, 0.0f), 6.0f);
                p[i] = v * gate / 6.0f * scale + shift;
            }
            break;
        case Activation::Swish: {
            Eigen::Map<Eigen::ArrayXf> values(p, n);
            values += bias;
            values = values / (1.0f + (-values).exp()) * scale + shift;
            break;
        }
    }
}

}  // namespace

Kernels VEX_KERNELS_FACTORY() {
    return {multiply, depthwise, finish};
}

}  // namespace vex::read::detail
