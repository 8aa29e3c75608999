// Row-level pixel work: clipping, reading rows of both formats, brushes, halftoning and mixing.
#include "raster_ops.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "vtx52/engine/engine.h"

namespace vtx52::engine::detail {

namespace {

struct RopEntry {
  std::uint32_t rop4;
  RopPlan plan;
};
// Maps each known code (compared on its low 16 bits in DecodeRop) to how it combines with the
// target and which operand it reads.
constexpr RopEntry kRops[] = {
    {ROP4_SRCCOPY, {Mix::kCopy, Operand::kSource}},
    {ROP4_SRCAND, {Mix::kAnd, Operand::kSource}},
    {0xEEEE, {Mix::kOr, Operand::kSource}},
    {ROP4_PATCOPY, {Mix::kCopy, Operand::kPattern}},
    {0xA0A0, {Mix::kAnd, Operand::kPattern}},
    {ROP4_BLACKNESS, {Mix::kBlack, Operand::kNone}},
    {ROP4_WHITENESS, {Mix::kWhite, Operand::kNone}},
};

// A 16 x 16 ordered-dither matrix, built once from the 2 x 2 recursion.
std::array<std::uint8_t, 256> BuildMatrix() {
  // Each pass quadruples the values and places offsets 0, 2, 3, 1 into the four quadrants,
  // doubling the square from 1 to 16 on a side; the result holds 0 to 255 once each. Rows keep a
  // stride of 16 at every size.
  std::array<int, 256> m{};
  int size = 1;
  m[0] = 0;
  while (size < 16) {
    std::array<int, 256> next{};
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const int v = 4 * m[y * 16 + x];
        next[y * 16 + x] = v;
        next[y * 16 + x + size] = v + 2;
        next[(y + size) * 16 + x] = v + 3;
        next[(y + size) * 16 + x + size] = v + 1;
      }
    m = next;
    size *= 2;
  }
  std::array<std::uint8_t, 256> out{};
  // Scaling by 255/256 maps 0..255 onto 0..254: 255 * 255 / 256 = 254, so full white (lum 255)
  // always exceeds every threshold.
  for (int i = 0; i < 256; ++i) out[i] = static_cast<std::uint8_t>(m[i] * 255 / 256);
  return out;
}
const std::array<std::uint8_t, 256> kMatrix = BuildMatrix();

// Combines one byte of target and operand; the last return covers a value outside the enumerators.
std::uint8_t Mix8(std::uint8_t d, std::uint8_t s, Mix mix) {
  switch (mix) {
    case Mix::kCopy:
      return s;
    case Mix::kAnd:
      return d & s;
    case Mix::kOr:
      return d | s;
    case Mix::kBlack:
      return 0;
    case Mix::kWhite:
      return 0xFF;
  }
  return s;
}

// A copy moves the whole run with one memcpy. Other mixes work byte by byte, including the fourth
// byte, and a null rgbx, allowed for black and white, reads as 0.
void Write32(SURFOBJ* trg, std::int32_t x, std::int32_t y, std::int32_t n, const std::uint8_t* rgbx,
             Mix mix) {
  auto* row =
      static_cast<std::uint8_t*>(trg->pvScan0) + static_cast<std::ptrdiff_t>(y) * trg->lDelta;
  std::uint8_t* d = row + 4 * x;
  if (mix == Mix::kCopy) {
    std::memcpy(d, rgbx, 4 * static_cast<std::size_t>(n));
    return;
  }
  for (std::int32_t i = 0; i < 4 * n; ++i) d[i] = Mix8(d[i], rgbx ? rgbx[i] : 0, mix);
}

// Each pixel is one bit, most significant first, and a set bit means white. Luminance weights sum
// to 256, so the shift gives 0..255; a pixel of lum 128 against threshold 100 becomes white. Black
// and white mixes never read rgbx.
void Write1(SURFOBJ* trg, std::int32_t x, std::int32_t y, std::int32_t n, const std::uint8_t* rgbx,
            Mix mix) {
  auto* row =
      static_cast<std::uint8_t*>(trg->pvScan0) + static_cast<std::ptrdiff_t>(y) * trg->lDelta;
  const POINTL org = BandOrigin(trg);
  for (std::int32_t i = 0; i < n; ++i) {
    bool white = mix == Mix::kWhite;
    if (mix != Mix::kBlack && mix != Mix::kWhite) {
      const std::uint8_t* p = rgbx + 4 * i;
      const int lum = (77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8;
      // Adding the band origin indexes the matrix by page position, so the dither pattern runs on
      // unbroken across band edges.
      white = lum > HalftoneThreshold(x + i + org.x, y + org.y);
    }
    const std::int32_t px = x + i;
    const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (px & 7));
    std::uint8_t& byte = row[px >> 3];
    const bool old = byte & bit;
    // And and Or combine the new bit with the old one; every other mix replaces it.
    const bool now = mix == Mix::kAnd ? (old && white) : mix == Mix::kOr ? (old || white) : white;
    byte = now ? (byte | bit) : (byte & ~bit);
  }
}

}  // namespace

std::optional<RopPlan> DecodeRop(std::uint32_t rop4) {
  for (const auto& e : kRops)
    if (e.rop4 == (rop4 & 0xFFFF)) return e.plan;
  return std::nullopt;
}

std::uint8_t HalftoneThreshold(std::int32_t x, std::int32_t y) {
  // Masking with 15 tiles the matrix across the page and maps negative coordinates into 0..15 as
  // well.
  return kMatrix[static_cast<std::size_t>((y & 15) * 16 + (x & 15))];
}

// Clamps to the surface, then to the clip object's bounding rectangle only; r is changed in place
// even when false is returned.
bool ClipRect(const SURFOBJ* so, const CLIPOBJ* clip, RECTL& r) {
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, so->sizlBitmap.cx);
  r.bottom = std::min(r.bottom, so->sizlBitmap.cy);
  if (clip && clip->iDComplexity != DC_TRIVIAL) {
    r.left = std::max(r.left, clip->rclBounds.left);
    r.top = std::max(r.top, clip->rclBounds.top);
    r.right = std::min(r.right, clip->rclBounds.right);
    r.bottom = std::min(r.bottom, clip->rclBounds.bottom);
  }
  return r.left < r.right && r.top < r.bottom;
}

void ReadRow(const SURFOBJ* so, const XLATEOBJ* xlate, std::int32_t x, std::int32_t y,
             std::int32_t n, std::uint8_t* out) {
  const auto* row =
      static_cast<const std::uint8_t*>(so->pvScan0) + static_cast<std::ptrdiff_t>(y) * so->lDelta;
  // 32-bit rows are copied as stored; any other format is read as 1 bit per pixel.
  if (so->iBitmapFormat == BMF_32BPP) {
    std::memcpy(out, row + 4 * x, 4 * static_cast<std::size_t>(n));
    return;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t px = x + i;
    // Bits are taken most significant first, so pixel 0 is bit 7 of byte 0.
    const std::uint32_t index = (row[px >> 3] >> (7 - (px & 7))) & 1;
    const bool mapped = xlate && xlate->pulXlate && index < xlate->cEntries;
    // An index inside the translation table takes its colour; otherwise 1 reads as white and 0 as
    // black. The colour is passed as not indexed so it stays intact.
    SolidPixels(mapped ? xlate->pulXlate[index] : (index ? 0xFFFFFF : 0), false, 1, out + 4 * i);
  }
}

// The source row for target row y is from.y + (y - r.top). memmove keeps an overlapping copy
// within one surface correct.
void CopyRows32(SURFOBJ* trg, const SURFOBJ* src, const RECTL& r, POINTL from) {
  const std::size_t bytes = 4 * static_cast<std::size_t>(r.right - r.left);
  for (std::int32_t y = r.top; y < r.bottom; ++y) {
    const auto* in = static_cast<const std::uint8_t*>(src->pvScan0) +
                     static_cast<std::ptrdiff_t>(from.y + y - r.top) * src->lDelta + 4 * from.x;
    auto* out = static_cast<std::uint8_t*>(trg->pvScan0) +
                static_cast<std::ptrdiff_t>(y) * trg->lDelta + 4 * r.left;
    std::memmove(out, in, bytes);
  }
}

void SolidPixels(std::uint32_t color, bool indexed, std::int32_t n, std::uint8_t* out) {
  // For an indexed target any nonzero colour becomes white and zero black.
  if (indexed) color = color ? 0xFFFFFF : 0;
  // The low byte goes first, so 0x00BBGGRR yields red, green, blue, then 0xFF.
  const std::uint8_t px[4] = {static_cast<std::uint8_t>(color),
                              static_cast<std::uint8_t>(color >> 8),
                              static_cast<std::uint8_t>(color >> 16), 0xFF};
  for (std::int32_t i = 0; i < n; ++i) std::memcpy(out + 4 * i, px, 4);
}

bool BrushRow(BRUSHOBJ* brush, const POINTL* origin, bool indexed_target, std::int32_t x,
              std::int32_t y, std::int32_t n, std::uint8_t* out) {
  if (!brush) return false;
  // 0xFFFFFFFF marks a pattern brush, the value Brush::Pattern stores; any other value is drawn as
  // a solid colour.
  if (brush->iSolidColor != 0xFFFFFFFF) {
    SolidPixels(brush->iSolidColor, indexed_target, n, out);
    return true;
  }
  const SURFOBJ* pat = static_cast<Brush*>(brush)->pattern();
  if (!pat || pat->sizlBitmap.cx <= 0 || pat->sizlBitmap.cy <= 0) return false;
  const std::int32_t pw = pat->sizlBitmap.cx;
  const std::int32_t ph = pat->sizlBitmap.cy;
  const POINTL o = origin ? *origin : POINTL{};
  // The double modulo keeps negative offsets in [0, ph): with y - o.y = -3 and ph = 8, -3 % 8 =
  // -3, +8 = 5, and 5 % 8 = 5.
  const std::int32_t py = (((y - o.y) % ph) + ph) % ph;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t px = (((x + i - o.x) % pw) + pw) % pw;
    // The pattern is read without a translation table, so a 1-bit pattern gives white for 1 and
    // black for 0.
    ReadRow(pat, nullptr, px, py, 1, out + 4 * i);
  }
  return true;
}

void WriteRow(SURFOBJ* trg, std::int32_t x, std::int32_t y, std::int32_t n,
              const std::uint8_t* rgbx, Mix mix) {
  // Any format other than 32-bit is written as 1-bit.
  if (trg->iBitmapFormat == BMF_32BPP)
    Write32(trg, x, y, n, rgbx, mix);
  else
    Write1(trg, x, y, n, rgbx, mix);
}

}  // namespace vtx52::engine::detail
