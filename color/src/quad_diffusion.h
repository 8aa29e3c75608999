// Error diffusion of four planes at once, one plane in each 32-bit lane of an SSE2 register.
//
// The planes' error chains are independent (or, for cyan and magenta of the joint method,
// coupled pixel by pixel), so one pass over the line does the work of four and the chain of
// each pixel is a handful of vector operations instead of table lookups.
#pragma once

#include <cstddef>
#include <cstdint>

#include "context.h"

namespace vtx52::cc {

// The lane of each plane (cyan, magenta, yellow, black): cyan and magenta of the joint method
// in lanes 0 and 2, whose 32 × 32-bit products one instruction gives.
inline constexpr int kQuadLane[4] = {0, 2, 1, 3};

struct QuadPlanes {
  const std::uint8_t* ink[4];
  const std::uint8_t* duty[4];
  std::int32_t* rows;     // error rows interleaved: entry i of lane j at 4 i + j, pixel p at p + 2
  std::uint8_t* bits[4];  // output rows, one bit a pixel, pixel 0 in bit 7
  bool keep[4];           // lanes whose rows and dots are stored; the others are left as they are
};

// Diffuses the four lanes over a line of n pixels. Plain: every lane by the whole-unit shares.
// Joint: lanes 0 and 2 are cyan and magenta of the joint method, lanes 1 and 3 plain. Runs
// the AVX2 build of the pass when the processor has AVX2, else the SSE2 one.
void DiffuseQuad(Mcc4Context& c, const QuadPlanes& q, std::size_t n, bool leftToRight, bool joint);

// The instruction set DiffuseQuad uses: the best the processor has, or the SSE2 baseline so
// that tests on a newer processor can check the portable build too.
enum class QuadIsa { kBest, kBaseline };
void SetQuadIsa(QuadIsa isa);
bool QuadHasAvx2();  // whether kBest means AVX2 on this processor

// The builds of the pass (quad_kernel.h).
namespace baseline {
void DiffuseQuad(Mcc4Context& c, const QuadPlanes& q, std::size_t n, bool leftToRight, bool joint);
}
namespace avx2 {
void DiffuseQuad(Mcc4Context& c, const QuadPlanes& q, std::size_t n, bool leftToRight, bool joint);
}

}  // namespace vtx52::cc
