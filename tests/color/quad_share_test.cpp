// The joint next-pixel share of the four-lane pass, which comes from an unsigned product with a
// rounded-up multiplier instead of the percentage, against trunc(e × 49 / 100) for every error
// the pass may meet.
#include <gtest/gtest.h>

#include <cstdint>

// This program's own build of the kernel, for its inner functions.
#define VTX52_QUAD_ISA share_proof
#include "quad_kernel.h"

namespace vtx52::cc::share_proof {
namespace {

// Every |e| below 2^25, both signs, two errors a call (lanes 0 and 2; lanes 1 and 3 at 0 have
// no whole-unit share).
TEST(JointNextShare, EqualsTheTruncatedPercentageForEveryError) {
  constexpr std::int32_t kLimit = 1 << 25;
  std::int64_t wrong = 0;
  std::int32_t first = 0;
  for (std::int32_t e = -kLimit + 1; e < kLimit; e += 2) {
    const std::int32_t f = e + 1 < kLimit ? e + 1 : e;
    alignas(16) std::int32_t out[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(out), JointNext(_mm_set_epi32(0, f, 0, e)));
    for (const auto& [in, got] : {std::pair{e, out[0]}, std::pair{f, out[2]}}) {
      if (got == in * 49 / 100) continue;
      if (wrong++ == 0) first = in;
    }
  }
  EXPECT_EQ(wrong, 0) << "first wrong error " << first;
}

}  // namespace
}  // namespace vtx52::cc::share_proof
