// The four-lane diffusion for processors with AVX2, run only where the processor reports it.
//
// Only the kernel's own functions get the AVX2 target: the library headers come first and keep
// the baseline, so that no inline function shared with other files is built for AVX2.
#include <immintrin.h>

#include "quad_diffusion.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC target("avx2")
#endif
#define VTX52_QUAD_ISA avx2
#define VTX52_QUAD_AVX2 1  // the pragma leaves the compiler's own __AVX2__ undefined
#include "quad_kernel.h"
