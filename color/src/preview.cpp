// The settings pages' preview: the user's colour adjustments on a packed 24-bit bitmap.
#include "preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "open_tables.h"
#include "prestep.h"
#include "tables.h"
#include "vtx52/bytes.h"
#include "vtx52/mcc4.h"

namespace vtx52::cc {
namespace {

using mcc4::PreviewParamsView;

// This is the largest width and height magnitude that CheckHeader accepts.
constexpr std::int64_t kMaxSide = 65535;

struct Image {
  // height is the magnitude of the header's signed height. stride is three bytes per pixel rounded
  // up to a multiple of 4. bytes covers the header and all rows.
  std::size_t width, height, stride, bytes;
};

// Per channel (blue, green, red) the whole tone chain of the preview as one table: output
// gamma, density, ink gamma and contrast.
void BuildChannelTables(const PreviewParamsView& p, const std::uint8_t* gamma, Table out[3]) {
  // The densities are listed in the bitmap's channel order (blue, green, red), so yellow tunes
  // blue and cyan tunes red. Black density is added to each one, and the sum is clamped to
  // -50..50.
  const std::int32_t ink[3] = {p.densityYellow(), p.densityMagenta(), p.densityCyan()};
  const double exponent = (100.0 - p.inkGamma()) / 100.0;
  for (int ch = 0; ch < 3; ++ch) {
    const std::int64_t d =
        std::clamp<std::int64_t>(std::int64_t{ink[ch]} + p.densityBlack(), -50, 50);
    for (int v = 0; v < 256; ++v) {
      int c = gamma[v];
      // For example, a gamma value of 100 with d = 20 becomes 100 - 20 × 155 / 100 = 69. A
      // negative d moves the value toward 255.
      c = static_cast<int>(std::clamp<std::int64_t>(c - d * (255 - c) / 100, 0, 255));
      if (p.inkGamma() != 0 && c != 255) {
        // A zero ink stays zero; an out-of-range power counts as full ink.
        const double g = std::trunc(255 - std::pow((255 - c) / 255.0, exponent) * 255);
        c = std::isfinite(g) ? static_cast<int>(std::clamp(g, 0.0, 255.0)) : 0;
      }
      if (p.contrast() != 0)
        c = static_cast<int>(std::clamp(c + (c - 127.5) * p.contrast() / 100, 0.0, 255.0));
      out[ch][v] = static_cast<std::uint8_t>(c);
    }
  }
}

void Sharpen(std::uint8_t* px, const Image& im, std::uint32_t level) {
  if (level < 1 || level > 3 || im.width < 3 || im.height < 3) return;
  // Neighbours are read from an unmodified copy, so already-sharpened pixels do not feed into
  // later ones. The first and last rows and columns keep their values.
  const std::vector<std::uint8_t> copy(px, px + im.stride * im.height);
  const Kernel k = kKernels[level];
  for (std::size_t y = 1; y + 1 < im.height; ++y)
    for (std::size_t x = 1; x + 1 < im.width; ++x)
      for (std::size_t ch = 0; ch < 3; ++ch) {
        const std::uint8_t* c = &copy[y * im.stride + 3 * x + ch];
        const std::size_t s = im.stride;
        // Steps of ±3 reach the same channel in the next pixel, and steps of ±s reach the rows
        // above and below.
        const int ring = c[-s - 3] + c[-s] + c[-s + 3] + c[-3] + c[3] + c[s - 3] + c[s] + c[s + 3];
        px[y * im.stride + 3 * x + ch] =
            static_cast<std::uint8_t>(std::clamp((k.centre * c[0] - ring) / k.divisor, 0, 255));
      }
}

template <typename F>
void ForEachPixel(std::uint8_t* px, const Image& im, F f) {
  for (std::size_t y = 0; y < im.height; ++y)
    for (std::size_t x = 0; x < im.width; ++x) f(px + y * im.stride + 3 * x);
}

int CheckHeader(const std::uint8_t* src, const std::uint8_t* dst, const PreviewParamsView& p,
                Image& im) {
  // The checks run in a fixed order, so a bitmap with several faults reports the first one it
  // meets.
  if (LoadLe16(src + 14) != 24) return mcc4::kPreviewNot24Bit;
  if (LoadLe32(src + 16) != 0) return mcc4::kPreviewCompressed;
  if (p.gammaSelect() < 1 || p.gammaSelect() > 3) return mcc4::kPreviewBadGamma;
  if (src == dst) return mcc4::kPreviewSameImage;
  const std::int64_t w = static_cast<std::int32_t>(LoadLe32(src + 4));
  const std::int64_t h = static_cast<std::int32_t>(LoadLe32(src + 8));
  if (LoadLe32(src) != mcc4::kBitmapHeaderSize || w < 1 || w > kMaxSide || h == 0 ||
      h < -kMaxSide || h > kMaxSide)
    return mcc4::kPreviewBadHeader;
  im.width = static_cast<std::size_t>(w);
  im.height = static_cast<std::size_t>(h < 0 ? -h : h);
  // For example, width 5 needs 15 bytes, and (15 + 3) & ~3 rounds this up to 16.
  im.stride = (im.width * 3 + 3) & ~std::size_t{3};
  im.bytes = mcc4::kBitmapHeaderSize + im.stride * im.height;
  // Once the size is known, any overlap of the two byte ranges is refused, not just identical
  // pointers.
  if (src < dst + im.bytes && dst < src + im.bytes) return mcc4::kPreviewSameImage;
  return mcc4::kPreviewDone;
}

}  // namespace

int Preview(const std::uint8_t* src, std::uint8_t* dst, const std::uint8_t* previewParams) {
  if (!src || !dst || !previewParams) return mcc4::kPreviewNullArgument;
  std::uint8_t paramBytes[mcc4::kPreviewParamsSize];
  std::memcpy(paramBytes, previewParams, sizeof paramBytes);
  const PreviewParamsView p(paramBytes);
  Image im{};
  if (const int r = CheckHeader(src, dst, p, im); r != mcc4::kPreviewDone) return r;
  // The header and pixels are copied once, then every step edits dst in place: boost, sharpen,
  // tone chain, then tint.
  std::memcpy(dst, src, im.bytes);
  std::uint8_t* px = dst + mcc4::kBitmapHeaderSize;
  if (p.vivid() == 1)
    ForEachPixel(px, im, [](std::uint8_t* q) {
      // Pixels are stored blue, green, red, so q[2] holds red.
      const Rgb o = BoostPixel(q[2], q[1], q[0]);
      q[0] = o.b, q[1] = o.g, q[2] = o.r;
    });
  if (p.sharpness() != 0) Sharpen(px, im, p.sharpness());
  Table chain[3];
  // gammaSelect was checked to be 1 to 3, so the resource number is 127 to 129.
  BuildChannelTables(p, FindResource("GAMMA", 126 + static_cast<int>(p.gammaSelect())).data(),
                     chain);
  ForEachPixel(px, im, [&](std::uint8_t* q) {
    for (int ch = 0; ch < 3; ++ch) q[ch] = chain[ch][q[ch]];
  });
  if (p.monoTint() == 1) {
    const auto tint = TintOffsets(p.tintSelect());
    ForEachPixel(px, im, [&](std::uint8_t* q) {
      // Pure white stays white, while every other pixel becomes tinted grey from its luminance.
      if ((q[0] & q[1] & q[2]) == 255) return;
      const Rgb o = TintPixel(Luminance(q[2], q[1], q[0]), tint.data());
      q[0] = o.b, q[1] = o.g, q[2] = o.r;
    });
  }
  return mcc4::kPreviewDone;
}

}  // namespace vtx52::cc
