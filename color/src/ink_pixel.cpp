// The standard separation of one matched pixel: contrast, grey component, density, ink gamma,
// under-colour addition and black generation, tone curves and the ink limit.
#include <algorithm>
#include <cmath>

#include "separation.h"

namespace vtx52::cc {
namespace {

// ink × 510 / sum by multiplication: with M = ceil(2^42 / sum) the quotient is exact for every
// dividend below 2^32 / 1024 · 2^10, far above 255 × 510 (Granlund and Montgomery).
struct InkLimitDivisors {
  std::uint64_t m[1021];
  InkLimitDivisors() {
    m[0] = 0;
    for (std::uint64_t d = 1; d < 1021; ++d) m[d] = ((std::uint64_t{1} << 42) + d - 1) / d;
  }
};
const InkLimitDivisors kInkLimit;

inline int LimitInk(int ink, int sum) {
  return static_cast<int>((static_cast<std::uint64_t>(ink) * 510u * kInkLimit.m[sum]) >> 42);
}

}  // namespace

InkSetup MakeInkSetup(const Mcc4Context& c, const LineSetup& s) {
  InkSetup k{};
  for (int i = 0; i < 4; ++i) k.density[i] = c.density[i].data();
  k.anyDensity = s.anyDensity();
  k.inkGamma = c.hasInkGamma && s.inkGamma != 0 ? c.inkGamma.data() : nullptr;
  k.contrast = s.contrast != 0;
  k.contrastSource = s.contrast;
  for (int v = 0; v < 256 && k.contrast; ++v) {
    const double d = v + (v - 127.5) * s.contrast / 100;
    k.contrastTable[v] = static_cast<std::uint8_t>(std::clamp(d, 0.0, 255.0));
  }
  k.underColour = !(s.deviceFlags & mcc4::kDevNoUnderColour);
  k.plainAlways = (s.processFlags & mcc4::ParamsView::kProcPlainInk) ||
                  (s.deviceFlags & mcc4::kDevPlainUnderColour);
  k.inkLimit = !(s.processFlags & mcc4::ParamsView::kProcPlainInk);
  k.uc = c.ucabg, k.um = c.ucabg + 256, k.uy = c.ucabg + 512, k.bg = c.ucabg + 768;
  for (int i = 0; i < 4; ++i) k.tone[i] = c.trc + 256 * i;
  k.pureBlack = s.density[3] != 0 ? c.density[3][255] : 255;
  return k;
}

void UnderColour(const InkSetup& k, bool plain, int& c, int& m, int& y, int& black) {
  const int K = black;
  if (plain) {
    c = std::min(255, c + k.uc[K]);
    m = std::min(255, m + k.um[K]);
    y = std::min(255, y + k.uy[K]);
    black = k.bg[K];
    return;
  }
  // Chroma-weighted: the more saturated the colour, the less composite grey is added and
  // the more of the grey goes to black. Not reached with c = m = y, so the largest is > 0.
  const int mx = std::max(c, std::max(m, y));
  double s = mx / 255.0;
  double rc = c / static_cast<double>(mx), rm = m / static_cast<double>(mx),
         ry = y / static_cast<double>(mx);
  const double h = (ry - rm - rc + 1) / 2;
  const double f = 1 - std::max(0.0, h);
  s *= f, rc *= f, rm *= f, ry *= f;
  const double x = K == 0 ? 0.0 : k.bg[K] / static_cast<double>(K);
  auto add = [&](int ink, double r, int u) {
    const int a = std::min(255, ink + static_cast<int>(r * K * s));
    return static_cast<int>(std::min(255.0, a + u * ((r - 1) * s + 1 + x)));
  };
  c = add(c, rc, k.uc[K]);
  m = add(m, rm, k.um[K]);
  y = add(y, ry, k.uy[K]);
  black = static_cast<int>(std::min(255.0, K * s + k.bg[K] * (1 - s)));
}

InkPixel SeparatePixel(const InkSetup& k, int r, int g, int b) {
  if ((r & g & b) == 255) return {{0, 0, 0, 0}, kNoDuty};
  if ((r | g | b) == 0) return {{0, 0, 0, k.pureBlack}, kBlackDuty};
  if (k.contrast) r = k.contrastTable[r], g = k.contrastTable[g], b = k.contrastTable[b];
  const bool greyInput = r == g && g == b;
  int K = 255 - std::max(r, std::max(g, b));
  int ink[4] = {255 - r - K, 255 - g - K, 255 - b - K, K};
  if (k.anyDensity)
    for (int i = 0; i < 4; ++i) ink[i] = k.density[i][ink[i]];
  if (k.inkGamma)
    for (int i = 0; i < 4; ++i) ink[i] = k.inkGamma[ink[i]];
  if (k.underColour) {
    const bool plain = k.plainAlways || greyInput || (ink[0] == ink[1] && ink[1] == ink[2]);
    UnderColour(k, plain, ink[0], ink[1], ink[2], ink[3]);
  }
  for (int i = 0; i < 4; ++i) ink[i] = k.tone[i][ink[i]];
  const int sum = ink[0] + ink[1] + ink[2] + ink[3];
  if (k.inkLimit && sum > 510)
    for (int i = 0; i < 4; ++i) ink[i] = LimitInk(ink[i], sum);
  const int used = (ink[0] != 0) + (ink[1] != 0) + (ink[2] != 0) + (ink[3] != 0);
  return {{std::uint8_t(ink[0]), std::uint8_t(ink[1]), std::uint8_t(ink[2]), std::uint8_t(ink[3])},
          used >= 2 ? kMixedDuty : kSingleDuty};
}

}  // namespace vtx52::cc
