// The kernels built with AVX2 and FMA (this file alone is compiled with them),
// for a processor that has both: kernels() asks before choosing them.

#if defined(__x86_64__)
#define Eigen EigenAvx2  // a namespace of their own for Eigen's templates built so
#define VEX_KERNELS_FACTORY avx2Kernels
#include "read/ocr_kernels_code.h"
#endif
