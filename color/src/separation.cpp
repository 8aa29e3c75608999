// Separation of the matched RGB line into ink planes, with the duty of each pixel.
#include "separation.h"

#include <bit>
#include <cstring>

#include "matching.h"
#include "open_tables.h"

namespace vtx52::cc {
namespace {

// Pointers to the four ink rows and the four duty rows of the context's line buffers, each row
// capacity bytes apart.
struct Planes {
  std::uint8_t* ink[4];
  std::uint8_t* duty[4];
};

Planes PlanesOf(Mcc4Context& c) {
  Planes p{};
  for (int k = 0; k < 4; ++k) {
    // When the context has fewer than four planes, the extra ink rows point at row 0. Writing k =
    // 0..3 in order then leaves row 0 holding the black value, because black is written last. Duty
    // rows are never aliased, so the duty buffer is indexed as four rows.
    p.ink[k] = c.separated.data() + (k < c.planes ? k : 0) * c.capacity;
    p.duty[k] = c.duty.data() + k * c.capacity;
  }
  return p;
}

// Bit k is set when ink k is nonzero, the same layout as the palette masks; for example, ink {0,
// 40, 0, 200} gives 2 | 8 = 10.
std::uint32_t InkBits(const InkPixel& px) {
  return (px.ink[0] ? 1u : 0u) | (px.ink[1] ? 2u : 0u) | (px.ink[2] ? 4u : 0u) |
         (px.ink[3] ? 8u : 0u);
}

// Any kind other than kMixedDuty, kBlackDuty included, copies the line's single duty bytes.
void WriteDuty(const Planes& pl, const LineSetup& s, std::size_t x, DutyKind kind) {
  const std::uint8_t* d = kind == kMixedDuty ? s.mixed : s.single;
  for (int k = 0; k < 4; ++k) pl.duty[k][x] = d[k];
}

// Standard and replacement-aware separations; both keep the previous pixel's result.
void SeparateColour(Mcc4Context& c, const LineSetup& s, bool replaceAware) {
  const InkSetup setup = MakeInkSetup(c, s);
  const Planes pl = PlanesOf(c);
  std::uint8_t* red = c.rgb.data();
  std::uint8_t* green = red + c.capacity;
  std::uint8_t* blue = green + c.capacity;
  // Replacement runs only when replaceMode bit 0 is set, matchingMode is 6 and replaceCount is
  // nonzero.
  const bool replace = replaceAware && (s.replaceMode & 1) && s.matchingMode == 6 && s.replaceCount;
  // -1 never equals a byte, so the first pixel is always separated.
  int pr = -1, pg = -1, pb = -1;
  InkPixel px{};
  std::uint32_t bits = 0, used = 0;
  for (std::size_t x = 0; x < s.width; ++x) {
    std::uint8_t r = red[x], g = green[x], b = blue[x];
    // ReplacePixel may change r, g and b in place before the cache check, so the cache compares
    // replaced colours.
    if (replace) ReplacePixel(c, s, x, r, g, b);
    // Runs of equal colour reuse the previous px and bits instead of separating again.
    if (r != pr || g != pg || b != pb) {
      pr = r, pg = g, pb = b;
      px = SeparatePixel(setup, r, g, b);
      bits = InkBits(px);
    }
    for (int k = 0; k < 4; ++k) pl.ink[k][x] = px.ink[k];
    used |= bits;
    // With kNoDuty the column's duty bytes are left as they were.
    if (px.duty == kNoDuty) continue;
    // In replace-aware mode, a non-black pixel keeps any nonzero duty already in column x. Only
    // black duty, or a column whose duty is all zero, is written.
    if (replaceAware && px.duty != kBlackDuty &&
        (pl.duty[0][x] | pl.duty[1][x] | pl.duty[2][x] | pl.duty[3][x]) != 0)
      continue;
    WriteDuty(pl, s, x, px.duty);
  }
  c.inksUsed |= used;
}

void SeparateBlack(Mcc4Context& c, const LineSetup& s) {
  const std::uint8_t* red = c.rgb.data();
  const std::uint8_t* green = red + c.capacity;
  const std::uint8_t* blue = green + c.capacity;
  const std::uint8_t* densK = c.density[3].data();
  const std::uint8_t* toneK = c.trc + 3 * 256;
  std::uint8_t* out = c.separated.data();
  std::uint8_t* duty = c.duty.data();
  const std::uint8_t blackDuty = s.single[3];
  std::uint32_t used = 0;
  for (std::size_t x = 0; x < s.width; ++x) {
    const int r = red[x], g = green[x], b = blue[x];
    // White (all channels 255) gets no ink, and its duty is left untouched.
    if ((r & g & b) == 255) {
      out[x] = 0;
      continue;
    }
    // Pure black takes densK[255] directly. Other colours take luminance through gamma, inverted
    // to an ink amount, then black density, then the fourth 256-entry tone curve.
    out[x] = (r | g | b) == 0 ? densK[255] : toneK[densK[255 - c.gamma[Luminance(r, g, b)]]];
    duty[x] = blackDuty;
    // Black is reported as bit 0 here, like the single-plane case of SeparateInkInput.
    used |= out[x] != 0;
  }
  c.inksUsed |= used;
}

// Exact colours that select full inks: cyan 1, magenta 2, yellow 4, black 8.
struct PaletteEntry {
  std::uint8_t r, g, b, inks;
};
constexpr PaletteEntry kPalette[] = {{0, 255, 255, 1},  {255, 0, 255, 2}, {255, 255, 0, 4},
                                     {0, 0, 0, 8},      {0, 0, 255, 3},   {0, 255, 0, 5},
                                     {255, 0, 0, 6},    {2, 255, 255, 9}, {255, 2, 255, 10},
                                     {255, 255, 2, 12}, {2, 2, 2, 7},     {1, 1, 1, 15}};

// Only exact matches count; an unlisted colour gives 0, so all its planes are 0 and no duty is
// written.
std::uint32_t PaletteInks(int r, int g, int b) {
  for (const PaletteEntry& e : kPalette)
    if (e.r == r && e.g == g && e.b == b) return e.inks;
  return 0;
}

void SeparatePalette(Mcc4Context& c, const LineSetup& s) {
  const Planes pl = PlanesOf(c);
  const std::uint8_t* red = c.rgb.data();
  const std::uint8_t* green = red + c.capacity;
  const std::uint8_t* blue = green + c.capacity;
  std::uint32_t used = 0;
  for (std::size_t x = 0; x < s.width; ++x) {
    const std::uint32_t inks = PaletteInks(red[x], green[x], blue[x]);
    for (int k = 0; k < 4; ++k) pl.ink[k][x] = (inks >> k) & 1 ? 255 : 0;
    used |= inks;
    // Palette inks take the duty of the standard separation, or they would print nothing.
    if (inks) WriteDuty(pl, s, x, std::popcount(inks) >= 2 ? kMixedDuty : kSingleDuty);
  }
  c.inksUsed |= used;
}

}  // namespace

// Returns false only for a separation value outside the four handled cases, and then leaves the
// buffers untouched.
bool SeparateLine(Mcc4Context& c, const LineSetup& s) {
  switch (c.separation) {
    case Separation::kStandard:
      SeparateColour(c, s, false);
      return true;
    case Separation::kReplaceAware:
      SeparateColour(c, s, true);
      return true;
    case Separation::kBlackOnly:
      SeparateBlack(c, s);
      return true;
    case Separation::kPalette:
      SeparatePalette(c, s);
      return true;
  }
  return false;
}

void SeparateInkInput(Mcc4Context& c, const LineSetup& s, const std::uint8_t* src) {
  const bool planar = s.inputFormat == mcc4::kInputInkPlanar;
  std::uint32_t used = 0;
  for (std::size_t x = 0; x < s.width; ++x) {
    std::uint8_t v[4];
    // Planar input holds four rows of s.width bytes; otherwise each pixel's four inks are
    // adjacent.
    for (int k = 0; k < 4; ++k) v[k] = planar ? src[k * s.width + x] : src[4 * x + k];
    const int count = (v[0] != 0) + (v[1] != 0) + (v[2] != 0) + (v[3] != 0);
    // Two or more nonzero inks select the mixed duty table, as in the palette separation.
    const std::uint8_t* duty = count >= 2 ? s.mixed : s.single;
    // Integer scaling truncates: duty 128 with value 255 gives 128, and with value 100 gives 12800
    // / 255 = 50.
    for (int k = 0; k < 4; ++k) v[k] = static_cast<std::uint8_t>(duty[k] * v[k] / 255);
    // A single plane keeps only the scaled black value.
    if (c.planes == 1) {
      c.separated[x] = v[3];
      used |= v[3] ? 1u : 0u;
      continue;
    }
    for (int k = 0; k < 4; ++k) {
      c.separated[k * c.capacity + x] = v[k];
      used |= v[k] ? 1u << k : 0u;
    }
  }
  // Only the first c.planes duty rows are set, over s.width bytes each.
  for (int k = 0; k < c.planes; ++k) std::memset(&c.duty[k * c.capacity], 255, s.width);
  c.inksUsed |= used;
}

}  // namespace vtx52::cc
