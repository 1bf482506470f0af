#pragma once

// The recognition network's arithmetic over whole planes and matrices, on raw
// arrays: built from read/ocr_kernels_code.h for any x86-64 processor, for one
// with AVX2 and FMA (read/ocr_kernels_avx2.cpp) and for one with AVX-512
// (read/ocr_kernels_avx512.cpp), which do the same work up to the rounding of
// fused multiply-adds and the order of sums. kernels() alone decides which this
// processor runs.

#include <cstddef>

namespace vex::read::detail {

enum class Activation : int { None = 0, HardSwish = 1, Swish = 2 };

// A depthwise convolution's geometry: one input plane to one output plane.
struct DepthwiseShape {
    int inHeight, inWidth, outHeight, outWidth, kh, kw, sh, sw, ph, pw;
};

struct Kernels {
    // c = a b, a m x k, b k x n, c m x n, each column-major, a and b packed,
    // c's columns ldc apart.
    void (*multiply)(const float* a, const float* b, float* c, std::ptrdiff_t m, std::ptrdiff_t k,
                     std::ptrdiff_t n, std::ptrdiff_t ldc);
    // One plane of a depthwise convolution, weights kh x kw row by row.
    void (*depthwise)(const DepthwiseShape& shape, const float* in, const float* weights,
                      float* out);
    // p[i] = activation(p[i] + bias) * scale + shift for i < n.
    void (*finish)(float* p, std::ptrdiff_t n, Activation activation, float bias, float scale,
                   float shift);
};

// The kernels for this processor, chosen once.
[[nodiscard]] const Kernels& kernels();

[[nodiscard]] Kernels portableKernels();
#if defined(__x86_64__)
#define VEX_HAVE_AVX2_KERNELS 1
[[nodiscard]] Kernels avx2Kernels();
[[nodiscard]] Kernels avx512Kernels();
#endif

}  // namespace vex::read::detail
