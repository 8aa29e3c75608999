// The four-lane diffusion for every x86-64 processor (SSE2).
#define VTX52_QUAD_ISA baseline
#include "quad_kernel.h"
