// The engine's drawing calls: polygon fills, strokes, lines and the opaque box of text.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "raster_ops.h"
#include "vtx52/engine/engine.h"

namespace vtx52::engine {

namespace {

// Fills the half-open run [x0, x1) of row y with the brush, always with a plain copy. A run
// clipped to nothing still counts as success, so only a brush that cannot be drawn makes it return
// false. The row buffer holds 4 bytes per pixel, and the brush is told when the target is 1-bit so
// a solid colour becomes an index there.
bool Span(SURFOBJ* so, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* origin, std::int32_t x0,
          std::int32_t x1, std::int32_t y) {
  RECTL r{x0, y, x1, y + 1};
  if (!detail::ClipRect(so, clip, r)) return true;
  std::vector<std::uint8_t> row(4 * static_cast<std::size_t>(r.right - r.left));
  if (!detail::BrushRow(brush, origin, so->iBitmapFormat == BMF_1BPP, r.left, y, r.right - r.left,
                        row.data()))
    return false;
  detail::WriteRow(so, r.left, y, r.right - r.left, row.data(), detail::Mix::kCopy);
  return true;
}

// Fills the polygon scanline by scanline, sampling at pixel centres.
bool FillPolygon(SURFOBJ* so, CLIPOBJ* clip, const PATHOBJ& path, BRUSHOBJ* brush, POINTL* origin,
                 bool winding) {
  // Fewer than three points enclose no area, so the call succeeds without drawing.
  if (path.count < 3) return true;
  std::int32_t top = path.points[0].y, bottom = top;
  for (std::uint32_t i = 0; i < path.count; ++i) {
    top = std::min(top, path.points[i].y);
    bottom = std::max(bottom, path.points[i].y);
  }
  // Only rows inside the surface are scanned; bottom stays exclusive, matching the y < bottom
  // loop.
  top = std::max(top, 0);
  bottom = std::min(bottom, so->sizlBitmap.cy);
  std::vector<std::pair<double, int>> xs;
  for (std::int32_t y = top; y < bottom; ++y) {
    // Row y is tested at its centre, so row 2 meets the edges at 2.5.
    const double cy = y + 0.5;
    xs.clear();
    for (std::uint32_t i = 0; i < path.count; ++i) {
      const POINTL a = path.points[i];
      const POINTL b = path.points[(i + 1) % path.count];
      // An edge counts only when its ends lie on opposite sides of cy. The <= keeps a vertex
      // shared by two edges from counting twice, and it skips horizontal edges, so the division
      // below never has b.y == a.y.
      if ((a.y <= cy) == (b.y <= cy)) continue;
      const double x = a.x + (cy - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y);
      // +1 for an edge going down the page (y growing), -1 going up; only the winding rule reads
      // it.
      xs.emplace_back(x, b.y > a.y ? 1 : -1);
    }
    std::sort(xs.begin(), xs.end());
    int count = 0;
    // Each gap between crossing k and k+1 is tested after crossing k is counted. With crossings at
    // 2.3 and 7.6 under even-odd, count is 1, so the gap is inside and x0 = 2, x1 = 8 fill pixels
    // 2 to 7.
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
      count = winding ? count + xs[k].second : count + 1;
      const bool inside = winding ? count != 0 : (count & 1);
      if (!inside) continue;
      const auto x0 = static_cast<std::int32_t>(xs[k].first + 0.5);
      const auto x1 = static_cast<std::int32_t>(xs[k + 1].first + 0.5);
      // Crossings that round to the same column give no span and are skipped.
      if (x1 > x0 && !Span(so, clip, brush, origin, x0, x1, y)) return false;
    }
  }
  return true;
}

// Steps from (x1, y1) towards (x2, y2) one pixel at a time with the integer error term of
// Bresenham's method; dy is kept negative so err = dx + dy starts balanced.
bool Line(SURFOBJ* so, CLIPOBJ* clip, BRUSHOBJ* brush, std::int32_t x1, std::int32_t y1,
          std::int32_t x2, std::int32_t y2) {
  const std::int32_t dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const std::int32_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  std::int32_t err = dx + dy;
  // The end point is not drawn, as for every line of the engine.
  while (x1 != x2 || y1 != y2) {
    // The null origin anchors a pattern brush at the page origin.
    if (!Span(so, clip, brush, nullptr, x1, x1 + 1, y1)) return false;
    const std::int32_t e2 = 2 * err;
    // A diagonal step can move both x and y in the same pass.
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
  return true;
}

// A surface without pixel memory cannot be drawn on, so every entry point refuses it.
bool Usable(SURFOBJ* so) {
  return so && so->pvScan0;
}

}  // namespace

int EngFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brush_origin,
                std::uint32_t /*mix*/, std::uint32_t options) {
  if (!Usable(so) || !path || !brush) return 0;
  // FP_WINDINGMODE selects the nonzero rule; without it the even-odd rule is used. The mix is not
  // consulted.
  return FillPolygon(so, clip, *path, brush, brush_origin, options & FP_WINDINGMODE) ? 1 : 0;
}

int EngStrokePath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* /*xform*/, BRUSHOBJ* brush,
                  POINTL* /*brush_origin*/, LINEATTRS* /*attrs*/, std::uint32_t /*mix*/) {
  if (!Usable(so) || !path || !brush) return 0;
  // Joins each point to the next and the last back to the first, closing the figure; an empty path
  // draws nothing and returns 1.
  for (std::uint32_t i = 0; i < path->count; ++i) {
    const POINTL a = path->points[i];
    const POINTL b = path->points[(i + 1) % path->count];
    if (!Line(so, clip, brush, a.x, a.y, b.x, b.y)) return 0;
  }
  return 1;
}

int EngStrokeAndFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                         BRUSHOBJ* stroke, LINEATTRS* attrs, BRUSHOBJ* fill, POINTL* brush_origin,
                         std::uint32_t mix, std::uint32_t options) {
  // The fill goes first so the outline lies on top of it; a null brush skips that half.
  if (fill && !EngFillPath(so, path, clip, fill, brush_origin, mix, options)) return 0;
  if (stroke && !EngStrokePath(so, path, clip, xform, stroke, brush_origin, attrs, mix)) return 0;
  // With both brushes null nothing is drawn, and the result depends only on the surface.
  return Usable(so) ? 1 : 0;
}

int EngLineTo(SURFOBJ* so, CLIPOBJ* clip, BRUSHOBJ* brush, std::int32_t x1, std::int32_t y1,
              std::int32_t x2, std::int32_t y2, RECTL* /*bounds*/, std::uint32_t /*mix*/) {
  if (!Usable(so) || !brush) return 0;
  return Line(so, clip, brush, x1, y1, x2, y2) ? 1 : 0;
}

int EngTextOut(SURFOBJ* so, STROBJ* /*str*/, FONTOBJ* /*font*/, CLIPOBJ* clip, RECTL* /*extra*/,
               RECTL* opaque, BRUSHOBJ* /*fore*/, BRUSHOBJ* opaque_brush, POINTL* brush_origin,
               std::uint32_t /*mix*/) {
  if (!Usable(so)) return 0;
  // The opaque box is painted with the brush through a pattern-copy blit; with no box or no brush
  // the call returns 1 having drawn nothing.
  if (opaque && opaque_brush)
    return EngBitBlt(so, nullptr, nullptr, clip, nullptr, opaque, nullptr, nullptr, opaque_brush,
                     brush_origin, ROP4_PATCOPY);
  return 1;
}

}  // namespace vtx52::engine
