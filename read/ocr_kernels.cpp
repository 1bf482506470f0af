// The kernels for any processor, and the choice of the kernels this one runs.

#define VEX_KERNELS_FACTORY portableKernels
#include "read/ocr_kernels_code.h"

namespace vex::read::detail {

const Kernels& kernels() {
#if defined(VEX_HAVE_AVX2_KERNELS)
    static const Kernels chosen = __builtin_cpu_supports("avx512f") ? avx512Kernels()
                                  : __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")
                                      ? avx2Kernels()
                                      : portableKernels();
#else
    static const Kernels chosen = portableKernels();
#endif
    return chosen;
}

}  // namespace vex::read::detail
