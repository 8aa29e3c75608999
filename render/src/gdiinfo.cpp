// The device capabilities the engine is told at device creation: sizes, resolutions, offsets
// and colour information, in portrait and landscape.
#include <cmath>
#include <limits>

#include "job_settings.h"

namespace vtx52::render {

namespace {

using engine::GDIINFO;

constexpr std::uint32_t kKindGapped = 8;          // labels with left and right gaps
constexpr std::uint32_t kKindRightAligned = 132;  // offsets from the right and bottom margins

// Zeroes gi, then sets the values that depend on neither paper nor resolution; mono picks 1 bit
// and 2 colours, otherwise 24 bits and 8 colours.
void FillTemplate(GDIINFO& gi, bool mono) {
  gi = GDIINFO{};
  gi.ulVersion = 0x500;
  gi.ulTechnology = 2;  // raster printer
  gi.cPlanes = 1;
  gi.flRaster = 0;
  gi.flTextCaps = 0x3DE7;
  gi.xStyleStep = 1;
  gi.yStyleStep = 1;
  gi.denStyleStep = 3;
  auto& c = gi.ciDevice;
  c.Red = {6380, 3350, 0};
  c.Green = {2345, 6075, 0};
  c.Blue = {1410, 932, 0};
  c.Cyan = {2000, 2450, 0};
  c.Magenta = {5210, 2100, 0};
  c.Yellow = {4750, 5100, 0};
  c.AlignmentWhite = {3127, 3290, 0};
  c.RedGamma = c.GreenGamma = c.BlueGamma = 12500;
  c.MagentaInCyanDye = 585;
  c.YellowInCyanDye = 120;
  c.MagentaInYellowDye = 10000;
  gi.ulHTPatternSize = 14;
  gi.flHTFlags = 1;  // square device pixels
  gi.cBitsPixel = mono ? 1 : 24;
  gi.ulNumColors = mono ? 2 : 8;
  gi.ulHTOutputFormat = mono ? 0 : 6;
}

// The page in portrait terms: horizontal (x, along the printer line) and vertical values.
struct Axes {
  std::int64_t size_x, size_y;      // millimetres
  std::int64_t offset_x, offset_y;  // dots
  std::int64_t res_x, res_y;        // dots
  std::int64_t phys_x, phys_y;      // dots
};

// Kind 132 takes its offsets from the right and bottom margins in portrait only.
Axes PortraitAxes(PaperView p, std::int64_t x, std::int64_t y, bool portrait) {
  const std::uint32_t kind = p.kind();
  const std::int64_t pw = p.printable_width(), pl = p.printable_length();
  Axes a{};
  // Printable sizes are in tenths of a millimetre, since dividing by 10 gives millimetres; this
  // kind widens the area by 16 and lengthens it by 10, and its physical size adds the gaps.
  if (kind == kKindGapped) {
    a.size_x = (pw + 16) / 10;
    a.size_y = (pl + 10) / 10;
    // A gap under the fixed amounts would give a negative offset; it starts at the edge.
    a.offset_x = DotsUp(std::max<std::int64_t>(0, std::int64_t{p.left_gap()} - 8), x);
    a.offset_y = DotsUp(std::max<std::int64_t>(0, std::int64_t{p.gap()} / 2 - 5), y);
    a.res_x = Dots(pw + 16, x);
    a.res_y = Dots(pl + 10, y);
    a.phys_x = Dots(std::int64_t{p.right_gap()} + p.left_gap() + p.width(), x);
    a.phys_y = Dots(std::int64_t{p.gap()} + p.length(), y);
    return a;
  }
  a.size_x = pw / 10;
  a.size_y = pl / 10;
  // In landscape, kind 132 falls back to the left and top margins like every other kind.
  const bool right = portrait && kind == kKindRightAligned;
  a.offset_x = DotsUp(right ? p.right() : p.left(), x);
  a.offset_y = DotsUp(right ? p.bottom() : p.top(), y);
  a.res_x = Dots(pw, x);
  a.res_y = Dots(pl, y);
  a.phys_x = Dots(p.width(), x);
  a.phys_y = Dots(p.length(), y);
  return a;
}

// Corrects the double estimate down and then up, so the result is the exact floor square root: n =
// 720000 gives 848.
std::int64_t IntegerSqrt(std::int64_t n) {
  auto s = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
  while (s > 0 && s * s > n) --s;
  while ((s + 1) * (s + 1) <= n) ++s;
  return s;
}

// Rejects zero, negatives and anything an int32 cannot hold, since these values are later cast to
// 32-bit fields.
bool Fits(std::int64_t v) {
  return v >= 1 && v <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

// Converts tenths of a millimetre to dots at r per inch through truncated thousandths of an inch:
// 50 at 600 gives 50000/254 = 196, then 600*196/1000 = 117.
std::int64_t Dots(std::int64_t v, std::int64_t r) {
  return r * (v * 1000 / 254) / 1000;
}
// Works like Dots, but the thousandths of an inch round up so offsets never fall short: 50 at 600
// gives 197 thousandths and 118 dots, because the last division still truncates.
std::int64_t DotsUp(std::int64_t v, std::int64_t r) {
  return r * ((v * 1000 + 253) / 254) / 1000;
}

bool FillGdiInfo(DevmodeView dm, GDIINFO& gi) {
  FillTemplate(gi, dm.monochrome() == 1);
  // The two resolutions come from dmPrintQuality and dmYResolution, which the resolution option
  // sets to the same value; in landscape every pair below is swapped so the engine sees the page
  // turned.
  const std::int64_t x = dm.dmPrintQuality(), y = dm.dmYResolution();
  const bool portrait = dm.dmOrientation() == 1;
  const Axes a = PortraitAxes(dm.paper(), x, y, portrait);
  std::int64_t log_x = portrait ? x : y, log_y = portrait ? y : x;
  std::int64_t res_h = portrait ? a.res_x : a.res_y, res_v = portrait ? a.res_y : a.res_x;
  gi.ulHorzSize = static_cast<std::uint32_t>(portrait ? a.size_x : a.size_y);
  gi.ulVertSize = static_cast<std::uint32_t>(portrait ? a.size_y : a.size_x);
  gi.ptlPhysOffset = {static_cast<std::int32_t>(portrait ? a.offset_x : a.offset_y),
                      static_cast<std::int32_t>(portrait ? a.offset_y : a.offset_x)};
  gi.szlPhysSize = {static_cast<std::int32_t>(portrait ? a.phys_x : a.phys_y),
                    static_cast<std::int32_t>(portrait ? a.phys_y : a.phys_x)};
  std::int64_t aspect_x = log_x, aspect_y = log_y;
  const std::int64_t scale = dm.dmScale();
  // dmScale is a percentage applied to logical pixels, aspect and pixel resolution, but not to the
  // millimetre sizes, offsets or physical size: 600 dpi at 50 gives 300 logical pixels per inch.
  if (scale != 100) {
    log_x = log_x * scale / 100;
    log_y = log_y * scale / 100;
    aspect_x = aspect_x * scale / 100;
    aspect_y = aspect_y * scale / 100;
    res_h = res_h * scale / 100;
    res_v = res_v * scale / 100;
  }
  // On failure gi keeps the template and the sizes already written, and false is returned before
  // the pixel counts are set.
  if (!Fits(res_h) || !Fits(res_v) || !Fits(log_x) || !Fits(log_y)) return false;
  gi.ulLogPixelsX = static_cast<std::uint32_t>(log_x);
  gi.ulLogPixelsY = static_cast<std::uint32_t>(log_y);
  gi.ulAspectX = static_cast<std::uint32_t>(aspect_x);
  gi.ulAspectY = static_cast<std::uint32_t>(aspect_y);
  // Takes the diagonal of the aspect pair, floored: 600 by 600 gives 848.
  gi.ulAspectXY =
      static_cast<std::uint32_t>(IntegerSqrt(aspect_x * aspect_x + aspect_y * aspect_y));
  gi.ulHorzRes = static_cast<std::uint32_t>(res_h);
  gi.ulVertRes = static_cast<std::uint32_t>(res_v);
  return true;
}

}  // namespace vtx52::render
