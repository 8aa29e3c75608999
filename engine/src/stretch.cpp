// Stretching blits: nearest-pixel sampling, or smooth sampling in halftone mode (bilinear
// when enlarging, box averaging when reducing).
#include <algorithm>
#include <cmath>
#include <vector>

#include "raster_ops.h"
#include "vtx52/engine/engine.h"

namespace vtx52::engine {

namespace {

// For one axis: which source pixels and weights feed each target pixel of [from, to).
struct AxisMap {
  // For box filtering [lo, hi) is a half-open range of source pixels; for nearest both hold the
  // same pixel; for bilinear they are the two neighbouring taps, each clamped into the source.
  std::vector<std::int32_t> lo, hi;   // nearest/bilinear: two taps; box: [lo, hi)
  // Ranges from 0 to 256 and is set only for bilinear. For example, p = 3.25 gives a = 3 and
  // weight 64, so `hi` contributes a quarter.
  std::vector<std::uint16_t> weight;  // bilinear weight of `hi` out of 256
};

enum class Filter { kNearest, kBilinear, kBox };

// Maps target pixels [from, to) of a destination spanning dlen pixels from d0 onto slen source
// pixels from s0, sampling at pixel centres. Passing the unclipped destination keeps the scale the
// same however the target is clipped. Example: with dlen 4, slen 2 and i = 1, pos = 0.75, so
// nearest picks pixel 0.
AxisMap MapAxis(Filter f, std::int32_t from, std::int32_t to, std::int32_t d0, std::int32_t dlen,
                std::int32_t s0, std::int32_t slen) {
  AxisMap m;
  const auto n = static_cast<std::size_t>(to - from);
  m.lo.resize(n);
  m.hi.resize(n);
  m.weight.resize(n);
  const double scale = static_cast<double>(slen) / dlen;
  for (std::size_t i = 0; i < n; ++i) {
    const double pos = (from + static_cast<std::int32_t>(i) - d0 + 0.5) * scale;
    // Reducing 5 source pixels to 2 (scale 2.5) gives [0, 3) and [2, 5). Neighbouring boxes may
    // share an edge column.
    if (f == Filter::kBox) {
      auto a = static_cast<std::int32_t>(std::floor((from + static_cast<double>(i) - d0) * scale));
      auto b =
          static_cast<std::int32_t>(std::ceil((from + static_cast<double>(i) + 1 - d0) * scale));
      // Clamping keeps each box inside the source and at least one pixel wide, so the average in
      // SampleRow never divides by zero.
      a = std::clamp(a, 0, slen - 1);
      b = std::clamp(b, a + 1, slen);
      m.lo[i] = s0 + a;
      m.hi[i] = s0 + b;
    } else if (f == Filter::kNearest) {
      const auto a = std::clamp(static_cast<std::int32_t>(pos), 0, slen - 1);
      m.lo[i] = m.hi[i] = s0 + a;
    } else {
      // Shifting by half a pixel puts source centres on integers. Near the left edge p is
      // negative, a is -1, and both taps clamp to pixel 0.
      const double p = pos - 0.5;
      const auto a = static_cast<std::int32_t>(std::floor(p));
      m.weight[i] = static_cast<std::uint16_t>(std::lround((p - a) * 256));
      m.lo[i] = s0 + std::clamp(a, 0, slen - 1);
      m.hi[i] = s0 + std::clamp(a + 1, 0, slen - 1);
    }
  }
  return m;
}

// Reads whole source rows on demand, one row cache per tap.
class RowCache {
 public:
  // Holds one source row of `w` pixels from column `x0`, four bytes each. `y_` starts at -1, so
  // the first call always reads.
  RowCache(SURFOBJ* src, XLATEOBJ* xlate, std::int32_t x0, std::int32_t w)
      : src_(src), xlate_(xlate), x0_(x0), w_(w), buf_(4 * static_cast<std::size_t>(w)) {}
  const std::uint8_t* Row(std::int32_t y) {
    if (y != y_) {
      detail::ReadRow(src_, xlate_, x0_, y, w_, buf_.data());
      y_ = y;
    }
    return buf_.data();
  }

 private:
  SURFOBJ* src_;
  XLATEOBJ* xlate_;
  std::int32_t x0_, w_;
  std::vector<std::uint8_t> buf_;
  std::int32_t y_ = -1;
};

// Fills one target row. Box filtering averages every source pixel in the row and column ranges
// with a truncating integer mean, using only cache `a`. The other filters blend two rows from
// caches `a` and `b`, so consecutive target rows that share taps read nothing again.
void SampleRow(Filter f, const AxisMap& xm, const AxisMap& ym, std::size_t yi, RowCache& a,
               RowCache& b, std::int32_t sx0, SURFOBJ* src, XLATEOBJ* xlate, std::uint8_t* out) {
  const std::size_t n = xm.lo.size();
  if (f == Filter::kBox) {
    std::vector<std::uint32_t> sum(4 * n, 0);
    for (std::int32_t y = ym.lo[yi]; y < ym.hi[yi]; ++y) {
      const std::uint8_t* r = a.Row(y);
      for (std::size_t i = 0; i < n; ++i)
        for (std::int32_t x = xm.lo[i]; x < xm.hi[i]; ++x)
          for (int c = 0; c < 3; ++c) sum[4 * i + c] += r[4 * (x - sx0) + c];
    }
    const std::uint32_t rows = static_cast<std::uint32_t>(ym.hi[yi] - ym.lo[yi]);
    for (std::size_t i = 0; i < n; ++i) {
      // Each count is at least 1 because MapAxis keeps hi > lo.
      const std::uint32_t cnt = rows * static_cast<std::uint32_t>(xm.hi[i] - xm.lo[i]);
      for (int c = 0; c < 3; ++c) out[4 * i + c] = static_cast<std::uint8_t>(sum[4 * i + c] / cnt);
      out[4 * i + 3] = 0xFF;
    }
    return;
  }
  (void)src;
  (void)xlate;
  // For nearest both weights are 0, so (v * 65536 + 32768) >> 16 returns v unchanged.
  const std::uint8_t* r0 = a.Row(ym.lo[yi]);
  const std::uint8_t* r1 = f == Filter::kBilinear ? b.Row(ym.hi[yi]) : r0;
  const std::uint32_t wy = f == Filter::kBilinear ? ym.weight[yi] : 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t l = 4 * static_cast<std::size_t>(xm.lo[i] - sx0);
    const std::size_t h = 4 * static_cast<std::size_t>(xm.hi[i] - sx0);
    const std::uint32_t wx = f == Filter::kBilinear ? xm.weight[i] : 0;
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t top = r0[l + c] * (256 - wx) + r0[h + c] * wx;
      const std::uint32_t bot = r1[l + c] * (256 - wx) + r1[h + c] * wx;
      // The largest product, 255 * 256 * 256, fits in 32 bits. Adding 32768 rounds to nearest.
      out[4 * i + c] = static_cast<std::uint8_t>((top * (256 - wy) + bot * wy + 32768) >> 16);
    }
    out[4 * i + 3] = 0xFF;
  }
}

}  // namespace

int EngStretchBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* /*mask*/, CLIPOBJ* clip, XLATEOBJ* xlate,
                  COLORADJUSTMENT* /*ca*/, POINTL* /*halftone_origin*/, RECTL* dest, RECTL* source,
                  POINTL* /*mask_point*/, std::uint32_t mode) {
  // Rejects missing surfaces and rectangles, empty rectangles, and a source rectangle that leaves
  // the source bitmap.
  if (!trg || !trg->pvScan0 || !src || !src->pvScan0 || !dest || !source) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  RECTL s = *source;
  const bool inside =
      s.left >= 0 && s.top >= 0 && s.right <= src->sizlBitmap.cx && s.bottom <= src->sizlBitmap.cy;
  if (dest->right <= dest->left || dest->bottom <= dest->top || s.right <= s.left ||
      s.bottom <= s.top || !inside) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  RECTL r = *dest;
  // When ClipRect reports nothing left to draw, the call still succeeds.
  if (!detail::ClipRect(trg, clip, r)) return 1;
  const std::int32_t dw = dest->right - dest->left, dh = dest->bottom - dest->top;
  const std::int32_t sw = s.right - s.left, sh = s.bottom - s.top;
  Filter fx = Filter::kNearest, fy = Filter::kNearest;
  if (mode == HALFTONE) {
    // In halftone mode an axis is reduced when the source is longer than the destination.
    fx = sw > dw ? Filter::kBox : Filter::kBilinear;
    fy = sh > dh ? Filter::kBox : Filter::kBilinear;
    // One smooth filter for both axes keeps the sampler simple; box wins when either reduces.
    if (fx == Filter::kBox || fy == Filter::kBox) fx = fy = Filter::kBox;
  }
  const AxisMap xm = MapAxis(fx, r.left, r.right, dest->left, dw, s.left, sw);
  const AxisMap ym = MapAxis(fy, r.top, r.bottom, dest->top, dh, s.top, sh);
  // The cached rows cover only the columns the taps reach. The extra column past the largest `hi`
  // is cut back to the bitmap width.
  const std::int32_t sx0 = *std::min_element(xm.lo.begin(), xm.lo.end());
  const std::int32_t sx1 = *std::max_element(xm.hi.begin(), xm.hi.end()) + 1;
  const std::int32_t width = std::min(sx1, src->sizlBitmap.cx) - sx0;
  RowCache a(src, xlate, sx0, width), b(src, xlate, sx0, width);
  std::vector<std::uint8_t> out(4 * static_cast<std::size_t>(r.right - r.left));
  for (std::int32_t y = r.top; y < r.bottom; ++y) {
    SampleRow(fx, xm, ym, static_cast<std::size_t>(y - r.top), a, b, sx0, src, xlate, out.data());
    detail::WriteRow(trg, r.left, y, r.right - r.left, out.data(), detail::Mix::kCopy);
  }
  return 1;
}

// Source copy becomes a plain stretch. Operations without a source are passed to EngBitBlt as
// fills of `dest`, ignoring `source`.
int EngStretchBltROP(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                     COLORADJUSTMENT* ca, POINTL* halftone_origin, RECTL* dest, RECTL* source,
                     POINTL* mask_point, std::uint32_t mode, BRUSHOBJ* brush, std::uint32_t rop4) {
  const auto plan = detail::DecodeRop(rop4);
  if (!plan) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (plan->operand == detail::Operand::kSource && plan->mix == detail::Mix::kCopy)
    return EngStretchBlt(trg, src, mask, clip, xlate, ca, halftone_origin, dest, source, mask_point,
                         mode);
  // Operations without a source are plain fills of the target rectangle.
  if (plan->operand != detail::Operand::kSource)
    return EngBitBlt(trg, nullptr, nullptr, clip, nullptr, dest, nullptr, nullptr, brush, nullptr,
                     rop4);
  // A source operand combined with any mix other than copy is refused.
  EngSetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

}  // namespace vtx52::engine
