// Adjustments of the RGB work line before matching: chroma boost, grey with tint, sharpening.
#include "prestep.h"

#include <cstring>

#include "open_tables.h"

namespace vtx52::cc {

// Both steps keep the previous pixel's result and reuse it for a run of equal input.
void ChromaBoostLine(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue, std::size_t n) {
  int pr = -1, pg = -1, pb = -1;
  Rgb out{};
  for (std::size_t x = 0; x < n; ++x) {
    if (red[x] != pr || green[x] != pg || blue[x] != pb) {
      pr = red[x], pg = green[x], pb = blue[x];
      out = BoostPixel(pr, pg, pb);
    }
    red[x] = out.r, green[x] = out.g, blue[x] = out.b;
  }
}

void GreyTintLine(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue, std::size_t n,
                  const std::int8_t tint[3]) {
  int pr = -1, pg = -1, pb = -1;
  Rgb out{};
  for (std::size_t x = 0; x < n; ++x) {
    if (red[x] != pr || green[x] != pg || blue[x] != pb) {
      pr = red[x], pg = green[x], pb = blue[x];
      out = (pr & pg & pb) == 255 ? Rgb{255, 255, 255} : TintPixel(Luminance(pr, pg, pb), tint);
    }
    red[x] = out.r, green[x] = out.g, blue[x] = out.b;
  }
}

namespace {

// One plane of the middle line filtered with the upper and lower lines around it.
void FilterPlane(const std::uint8_t* up, const std::uint8_t* mid, const std::uint8_t* low,
                 std::uint8_t* out, std::size_t n, Kernel k) {
  if (n == 0) return;
  out[0] = mid[0];
  if (n > 1) out[n - 1] = mid[n - 1];
  for (std::size_t x = 1; x + 1 < n; ++x) {
    const int ring =
        up[x - 1] + up[x] + up[x + 1] + mid[x - 1] + mid[x + 1] + low[x - 1] + low[x] + low[x + 1];
    const int v = (k.centre * mid[x] - ring) / k.divisor;
    out[x] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
  }
}

}  // namespace

bool SharpenLine(Mcc4Context& c, std::size_t n, std::uint32_t lineNumber, std::uint32_t level) {
  if (level < 1 || level > 3 || c.sharpMiddle.empty()) return false;
  const std::size_t cap = c.capacity;
  if (lineNumber == 0) {
    std::memset(c.sharpUpper.data(), 255, c.sharpUpper.size());
    for (int p = 0; p < 3; ++p) std::memcpy(&c.sharpMiddle[p * cap], &c.rgb[p * cap], n);
    return true;
  }
  for (int p = 0; p < 3; ++p) std::memcpy(&c.sharpLower[p * cap], &c.rgb[p * cap], n);
  for (int p = 0; p < 3; ++p)
    FilterPlane(&c.sharpUpper[p * cap], &c.sharpMiddle[p * cap], &c.sharpLower[p * cap],
                &c.rgb[p * cap], n, kKernels[level]);
  std::swap(c.sharpUpper, c.sharpMiddle);
  std::swap(c.sharpMiddle, c.sharpLower);
  return true;
}

}  // namespace vtx52::cc
