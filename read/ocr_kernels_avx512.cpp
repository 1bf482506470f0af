// The kernels built with AVX-512 (F, with AVX2 and FMA; this file alone is
// compiled with them), for a processor that has it: kernels() asks before
// choosing them.

#if defined(__x86_64__)
#define Eigen EigenAvx512  // a namespace of their own for Eigen's templates built so
#define VEX_KERNELS_FACTORY avx512Kernels
#include "read/ocr_kernels_code.h"
#endif
