// The engine's bit-block transfers: plain blits with brushes and raster operations, copies.
#include <vector>

#include "raster_ops.h"
#include "vtx52/engine/engine.h"

namespace vtx52::engine {

using detail::Operand;

int EngBitBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* /*mask*/, CLIPOBJ* clip, XLATEOBJ* xlate,
              RECTL* trg_rect, POINTL* src_point, POINTL* /*mask_point*/, BRUSHOBJ* brush,
              POINTL* brush_origin, std::uint32_t rop4) {
  // DecodeRop gives no plan for a rop4 it does not know, which fails like a missing target.
  const auto plan = detail::DecodeRop(rop4);
  if (!trg || !trg->pvScan0 || !trg_rect || !plan) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  RECTL r = *trg_rect;
  if (plan->operand == Operand::kSource) {
    if (!src || !src->pvScan0 || !src_point) {
      EngSetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // Keep the source side inside the source surface as well.
    const std::int32_t dx = src_point->x - trg_rect->left;
    const std::int32_t dy = src_point->y - trg_rect->top;
    RECTL s{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    // A rectangle clipped away counts as success with nothing drawn.
    if (!detail::ClipRect(src, nullptr, s)) return 1;
    r = {s.left - dx, s.top - dy, s.right - dx, s.bottom - dy};
  }
  if (!detail::ClipRect(trg, clip, r)) return 1;
  const std::int32_t w = r.right - r.left;
  if (plan->operand == Operand::kSource && plan->mix == detail::Mix::kCopy &&
      src->iBitmapFormat == BMF_32BPP && trg->iBitmapFormat == BMF_32BPP) {
    // Same format, plain copy: rows go straight across without a staging row.
    detail::CopyRows32(
        trg, src, r,
        {r.left + src_point->x - trg_rect->left, r.top + src_point->y - trg_rect->top});
    return 1;
  }
  // One staging row of 4 bytes per pixel serves both source and brush rows.
  std::vector<std::uint8_t> row(4 * static_cast<std::size_t>(w));
  const bool indexed = trg->iBitmapFormat == BMF_1BPP;
  for (std::int32_t y = r.top; y < r.bottom; ++y) {
    const std::uint8_t* pixels = nullptr;
    if (plan->operand == Operand::kSource) {
      detail::ReadRow(src, xlate, r.left + src_point->x - trg_rect->left,
                      y + src_point->y - trg_rect->top, w, row.data());
      pixels = row.data();
    } else if (plan->operand == Operand::kPattern) {
      // A failing brush returns with the rows above already written.
      if (!detail::BrushRow(brush, brush_origin, indexed, r.left, y, w, row.data())) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      pixels = row.data();
    }
    // For operands other than source and pattern, pixels stays null and WriteRow applies the mix
    // alone.
    detail::WriteRow(trg, r.left, y, w, pixels, plan->mix);
  }
  return 1;
}

int EngCopyBits(SURFOBJ* trg, SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* dest,
                POINTL* src_point) {
  // A copy is a SRCCOPY blit with no mask or brush.
  return EngBitBlt(trg, src, nullptr, clip, xlate, dest, src_point, nullptr, nullptr, nullptr,
                   ROP4_SRCCOPY);
}

}  // namespace vtx52::engine
