// Choice of the four-lane diffusion's build by what the processor offers.
#include "quad_diffusion.h"

#include <atomic>

namespace vtx52::cc {
namespace {

std::atomic<bool> forceBaseline{false};

}  // namespace

bool QuadHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

void SetQuadIsa(QuadIsa isa) {
  forceBaseline.store(isa == QuadIsa::kBaseline, std::memory_order_relaxed);
}

void DiffuseQuad(Mcc4Context& c, const QuadPlanes& q, std::size_t n, bool leftToRight, bool joint) {
  if (QuadHasAvx2() && !forceBaseline.load(std::memory_order_relaxed))
    avx2::DiffuseQuad(c, q, n, leftToRight, joint);
  else
    baseline::DiffuseQuad(c, q, n, leftToRight, joint);
}

}  // namespace vtx52::cc
