// The drawing hooks: blits with the band-adjusted brush origin, stretch mode override, brush
// realization, and the calls passed straight to the engine.
#include "device.h"
#include "vtx52/bytes.h"
#include "vtx52/engine/engine.h"
#include "vtx52/render/driver.h"

namespace vtx52::render {

namespace {

using namespace engine;

// Holds five little-endian words written by DrvRealizeBrush: the hatch, the pattern width and
// height, and the translated colours of indices 1 and 0.
constexpr std::uint32_t kRealizationSize = 20;

bool HasPixels(const SURFOBJ* so) {
  return so && so->pvBits;
}

// The brush origin that keeps a pattern continuous across bands: the band number says how
// far down (portrait) or along (landscape) the page the surface lies.
POINTL BandBrushOrigin(Device* d, std::int32_t pattern_w, std::int32_t pattern_h) {
  const auto rec = View(d);
  const std::int64_t n = rec.bandNumber();
  const bool portrait = rec.orientation() == 1;
  const std::int64_t side = portrait ? pattern_h : pattern_w;
  // A pattern without extent has no phase to keep.
  if (n == 0 || side <= 0) return {0, 0};
  const std::int64_t band = portrait ? rec.bandHeight() : rec.bandWidth();
  const std::int64_t count = rec.bandCount();
  // This is the band's starting offset into the pattern, and negating it shifts the pattern back
  // so it lines up with the band above: pattern height 8, band height 90 and band 1 give 90 % 8 =
  // 2 and origin (0, -2).
  const std::int64_t a = (n * band) % side;
  std::int64_t v = -a;
  // With brushFlip the phase is taken from the other end as a - side, here 2 - 8 = -6; on the last
  // band it also adds the difference between pageExtent and count whole bands, kept within one
  // pattern by %, whose result keeps the sign of its left side.
  if (rec.brushFlip()) {
    v = a - side;
    if (count == n + 1) v = (v + rec.pageExtent() - count * band) % side;
  }
  const auto value = static_cast<std::int32_t>(v);
  // Only the coordinate along the banding direction moves.
  return portrait ? POINTL{0, value} : POINTL{value, 0};
}

}  // namespace

}  // namespace vtx52::render

using namespace vtx52::render;
using namespace vtx52::engine;

// Returns 0 without drawing when the target has no pixel memory.
int DrvBitBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
              RECTL* trg_rect, POINTL* src_point, POINTL* mask_point, BRUSHOBJ* brush,
              POINTL* brush_origin, std::uint32_t rop4) {
  if (!HasPixels(trg)) return 0;
  POINTL origin;
  POINTL* used_origin = brush_origin;
  // Solid brushes have no pattern and no realization; only patterns need the band phase.
  if (brush && brush->iSolidColor == 0xFFFFFFFF) {
    // Uses the realization already attached to the brush or asks the engine for it; width and
    // height are read from offsets 4 and 8, where DrvRealizeBrush stores them.
    const auto* real = static_cast<const std::uint8_t*>(
        brush->pvRbrush ? brush->pvRbrush : BRUSHOBJ_pvGetRbrush(brush));
    auto* d = FromSurface(trg);
    // Without a realization or a device the blit fails, rather than drawing the pattern with the
    // caller's origin.
    if (!real || !d) return 0;
    origin = BandBrushOrigin(d, static_cast<std::int32_t>(vtx52::LoadLe32(real + 4)),
                             static_cast<std::int32_t>(vtx52::LoadLe32(real + 8)));
    // The computed origin replaces the caller's brush_origin for pattern brushes, while solid
    // brushes keep the caller's.
    used_origin = &origin;
  }
  return EngBitBlt(trg, src, mask, clip, xlate, trg_rect, src_point, mask_point, brush, used_origin,
                   rop4);
}

int DrvStrokeAndFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                         BRUSHOBJ* stroke, LINEATTRS* attrs, BRUSHOBJ* fill, POINTL* brush_origin,
                         std::uint32_t mix, std::uint32_t options) {
  if (!HasPixels(so)) return 0;
  return EngStrokeAndFillPath(so, path, clip, xform, stroke, attrs, fill, brush_origin, mix,
                              options);
}

namespace {
// A nonzero stretchModeIgnore in the device record forces HALFTONE whatever mode the caller asked
// for; a surface with no device keeps the caller's mode.
std::uint32_t StretchMode(SURFOBJ* trg, std::uint32_t mode) {
  auto* d = FromSurface(trg);
  return d && View(d).stretchModeIgnore() != 0 ? HALFTONE : mode;
}
}  // namespace

int DrvStretchBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                  COLORADJUSTMENT* ca, POINTL* halftone_origin, RECTL* dest, RECTL* source,
                  POINTL* mask_point, std::uint32_t mode) {
  // Both surfaces must have pixel memory; otherwise nothing is drawn and 0 is returned.
  if (!HasPixels(trg) || !HasPixels(src)) return 0;
  return EngStretchBlt(trg, src, mask, clip, xlate, ca, halftone_origin, dest, source, mask_point,
                       StretchMode(trg, mode));
}

int DrvStretchBltROP(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                     COLORADJUSTMENT* ca, POINTL* halftone_origin, RECTL* dest, RECTL* source,
                     POINTL* mask_point, std::uint32_t mode, BRUSHOBJ* brush, std::uint32_t rop4) {
  if (!HasPixels(trg) || !HasPixels(src)) return 0;
  return EngStretchBltROP(trg, src, mask, clip, xlate, ca, halftone_origin, dest, source,
                          mask_point, StretchMode(trg, mode), brush, rop4);
}

int DrvCopyBits(SURFOBJ* trg, SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* dest,
                POINTL* src_point) {
  return EngCopyBits(trg, src, clip, xlate, dest, src_point);
}

int DrvTextOut(SURFOBJ* so, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
               BRUSHOBJ* fore, BRUSHOBJ* opaque_brush, POINTL* brush_origin, std::uint32_t mix) {
  return EngTextOut(so, str, font, clip, extra, opaque, fore, opaque_brush, brush_origin, mix);
}

int DrvFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brush_origin,
                std::uint32_t mix, std::uint32_t options) {
  return EngFillPath(so, path, clip, brush, brush_origin, mix, options);
}

int DrvLineTo(SURFOBJ* so, CLIPOBJ* clip, BRUSHOBJ* brush, std::int32_t x1, std::int32_t y1,
              std::int32_t x2, std::int32_t y2, RECTL* bounds, std::uint32_t mix) {
  return EngLineTo(so, clip, brush, x1, y1, x2, y2, bounds, mix);
}

// The surface does not hook path stroking, so the engine strokes; nothing to do here.
int DrvStrokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*,
                  std::uint32_t) {
  return 1;
}

int DrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* /*trg*/, SURFOBJ* pattern, SURFOBJ* /*mask*/,
                    XLATEOBJ* xlate, std::uint32_t hatch) {
  if (!brush) return 0;
  // A brush realized earlier is kept as it is, so its stored size and colours are not rewritten.
  if (brush->pvRbrush) return 1;
  // Only pattern brushes are realized here, so without a pattern surface the call fails.
  if (!pattern) return 0;
  auto* real = static_cast<std::uint8_t*>(BRUSHOBJ_pvAllocRbrush(brush, kRealizationSize));
  if (!real) return 0;
  vtx52::StoreLe32(real, hatch);
  vtx52::StoreLe32(real + 4, static_cast<std::uint32_t>(pattern->sizlBitmap.cx));
  vtx52::StoreLe32(real + 8, static_cast<std::uint32_t>(pattern->sizlBitmap.cy));
  // Indices outside the translation table pass through unchanged; without a table, the colour
  // words at 12 and 16 are not written.
  if (xlate && xlate->pulXlate) {
    auto translate = [xlate](std::uint32_t i) {
      return i < xlate->cEntries ? xlate->pulXlate[i] : i;
    };
    vtx52::StoreLe32(real + 12, translate(1));
    vtx52::StoreLe32(real + 16, translate(0));
  }
  return 1;
}

// The engine halftones every colour itself.
std::uint32_t DrvDitherColor(DHPDEV, std::uint32_t, std::uint32_t, std::uint32_t*) {
  return DCR_HALFTONE;
}
