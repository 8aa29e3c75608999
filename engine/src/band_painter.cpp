// Band drawing: placement of the source page on the printable area, region rendering with a
// small cache of rows (or columns) ahead, and the hooked blits into the band surface.
#include "band_painter.h"

#include <algorithm>
#include <cmath>

namespace vtx52::engine {

namespace {

// A page within this share of the paper's size counts as made for the paper.
constexpr double kSameSizeTolerance = 0.03;
// Far beyond any paper at any resolution, and small enough for sums of edges to stay in range.
constexpr double kMaxPlacedPixels = 1 << 29;

// Edges are inclusive on the left and top and exclusive on the right and bottom; disjoint inputs
// give an inverted rectangle, which Empty reports, so callers test the result rather than its
// edges.
RECTL Intersect(const RECTL& a, const RECTL& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}
bool Empty(const RECTL& r) {
  return r.left >= r.right || r.top >= r.bottom;
}
bool Contains(const RECTL& outer, const RECTL& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}
RECTL Offset(const RECTL& r, std::int32_t dx, std::int32_t dy) {
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace

// Table, facts and options are held as copies, while the page source is held by reference and must
// outlive the painter.
BandPainter::BandPainter(const DriverTable& table, SURFOBJ* so, PageSource& source,
                         const DeviceFacts& facts, const PrintOptions& options)
    : table_(table), so_(so), source_(source), facts_(facts), options_(options) {}

BandPainter::~BandPainter() {
  DropChunk();
  DropImage();
}

// The surface goes first because it was created over these pixels and does not own them; a
// chunk_page_ of -1 makes PaintRegion render afresh.
void BandPainter::DropChunk() {
  if (chunk_surface_) EngDeleteSurface(chunk_surface_);
  chunk_surface_ = nullptr;
  chunk_pixels_.reset();
  chunk_page_ = -1;
}

// Same order as DropChunk, since the image bitmap wraps the decoded pixels; an image_page_ of -1
// forces a new decode.
void BandPainter::DropImage() {
  if (image_surface_) EngDeleteSurface(image_surface_);
  image_surface_ = nullptr;
  image_.reset();
  image_page_ = -1;
}

// Computed once per page and reused for all its bands. Example: an A4 page 595.3 by 841.9 points
// at 600 dpi gives about 4961 by 7016 pixels; fitted to a printable area of 4800 by 6800 it scales
// by min(0.9675, 0.9692), giving 4800 by 6788 at x 0, y 6.
bool BandPainter::Place(int page) {
  if (placed_page_ == page) return true;
  const PageSize size = source_.page_size(page);
  const GDIINFO& gi = facts_.gdi;
  if (size.width <= 0 || size.height <= 0) {
    error_ = "page " + std::to_string(page + 1) + " has no size";
    return false;
  }
  const double sw = size.width / 72 * gi.ulLogPixelsX, sh = size.height / 72 * gi.ulLogPixelsY;
  Placement how = options_.placement;
  if (how == Placement::kAuto) {
    const double pw = gi.szlPhysSize.cx, ph = gi.szlPhysSize.cy;
    const bool same = std::abs(sw - pw) <= kSameSizeTolerance * pw &&
                      std::abs(sh - ph) <= kSameSizeTolerance * ph;
    how = same ? Placement::kActual : Placement::kFit;
  }
  double x, y, w = sw, h = sh;
  if (how == Placement::kActual) {
    // The printable area starts ptlPhysOffset pixels into the paper, so the paper's corner lies at
    // minus that offset; whatever lands off the printable area is cut in Paint.
    x = -gi.ptlPhysOffset.x;
    y = -gi.ptlPhysOffset.y;
  } else {
    // Fill takes the larger ratio so both sides cover the printable area, fit the smaller so both
    // sides fit; the centred page may start at a negative x or y.
    const double s = how == Placement::kFill ? std::max(gi.ulHorzRes / sw, gi.ulVertRes / sh)
                                             : std::min(gi.ulHorzRes / sw, gi.ulVertRes / sh);
    w = sw * s;
    h = sh * s;
    x = (gi.ulHorzRes - w) / 2;
    y = (gi.ulVertRes - h) / 2;
  }
  // Negated, so that a NaN fails as well; the limit keeps every edge of the placed page a RECTL.
  if (!(w <= kMaxPlacedPixels && h <= kMaxPlacedPixels)) {
    error_ = "page " + std::to_string(page + 1) + " is too large to print at its actual size";
    return false;
  }
  const auto ix = static_cast<std::int32_t>(std::lround(x));
  const auto iy = static_cast<std::int32_t>(std::lround(y));
  const auto iw = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::floor(w)));
  const auto ih = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::floor(h)));
  placed_ = {ix, iy, ix + iw, iy + ih};
  // Derived from the rounded-down pixel size, so the rendered page spans exactly iw by ih pixels;
  // 4800 pixels across 595.3 points gives about 580.5 dpi.
  render_dpi_x_ = iw * 72.0 / size.width;
  render_dpi_y_ = ih * 72.0 / size.height;
  inked_ = placed_;
  // InkBounds counts from the page's corner, so it is shifted onto placed_ and clipped to it;
  // image pages skip it and count as inked wherever they are placed.
  if (!source_.is_image())
    if (const auto ink = source_.InkBounds(page, render_dpi_x_, render_dpi_y_))
      inked_ = Intersect(placed_, Offset(*ink, placed_.left, placed_.top));
  placed_page_ = page;
  return true;
}

bool BandPainter::Paint(int page, POINTL origin) {
  SetBandOrigin(so_, origin);
  if (!Place(page)) return false;
  // The band in printable-area pixels; area keeps the part of it that is printable and lies on the
  // placed page (images) or its inked part (vector pages).
  const RECTL band{origin.x, origin.y, origin.x + so_->sizlBitmap.cx,
                   origin.y + so_->sizlBitmap.cy};
  const RECTL printable{0, 0, static_cast<std::int32_t>(facts_.gdi.ulHorzRes),
                        static_cast<std::int32_t>(facts_.gdi.ulVertRes)};
  const RECTL area = Intersect(Intersect(band, printable), source_.is_image() ? placed_ : inked_);
  if (Empty(area)) return true;
  return source_.is_image() ? PaintImage(page, area, origin) : PaintRegion(page, area, origin);
}

bool BandPainter::PaintImage(int page, const RECTL& area, POINTL origin) {
  // Decoded once per page, with the bitmap reused for every band; if the bitmap cannot be made,
  // image_page_ stays -1 and the next band decodes again.
  if (image_page_ != page) {
    DropImage();
    image_ = source_.DecodeImage(page, &error_);
    if (!image_) return false;
    const auto& px = image_->pixels;
    image_surface_ =
        EngCreateBitmap({px.width, px.height}, px.stride, BMF_32BPP, BMF_TOPDOWN, px.data);
    if (!image_surface_) {
      error_ = "out of memory for the image";
      return false;
    }
    image_page_ = page;
  }
  SURFOBJ* src = EngLockSurface(image_surface_);
  // The whole image is stretched into placed_ in band coordinates, and the clip keeps only this
  // band's share, so every band draws its strip of the same stretch.
  RECTL dest = Offset(placed_, -origin.x, -origin.y);
  RECTL source{0, 0, src->sizlBitmap.cx, src->sizlBitmap.cy};
  CLIPOBJ clip;
  clip.iDComplexity = DC_RECT;
  clip.rclBounds = Offset(area, -origin.x, -origin.y);
  POINTL halftone_origin{0, 0};
  // The driver's DrvStretchBlt is called only when the surface hooks it, else the engine's own,
  // with the same arguments and no colour translation.
  auto hook = (SurfaceHooks(so_) & HOOK_STRETCHBLT)
                  ? table_.Get<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt)
                  : nullptr;
  auto blit = hook ? hook : EngStretchBlt;
  if (!blit(so_, src, nullptr, &clip, nullptr, nullptr, &halftone_origin, &dest, &source, nullptr,
            HALFTONE)) {
    error_ = "the driver refused to draw page " + std::to_string(page + 1);
    return false;
  }
  return true;
}

// Renders the region ahead of the band in the direction the bands advance: downwards when
// bands span the page's width, leftwards when they are columns (landscape). The region ends on
// a band boundary, so the next region starts where this one ends and a source read in page
// order (a raster stream) never has to go back.
bool BandPainter::RenderChunk(int page, const RECTL& area, POINTL origin) {
  DropChunk();
  const std::int64_t budget = static_cast<std::int64_t>(options_.region_budget);
  RECTL c = area;
  const std::int64_t band_w = so_->sizlBitmap.cx, band_h = so_->sizlBitmap.cy;
  // Columns: the band is narrower than the printable width yet covers its full height.
  const bool columns = band_w < static_cast<std::int32_t>(facts_.gdi.ulHorzRes) &&
                       band_h >= static_cast<std::int32_t>(facts_.gdi.ulVertRes);
  const RECTL limit = Intersect(inked_, RECTL{0, 0, static_cast<std::int32_t>(facts_.gdi.ulHorzRes),
                                              static_cast<std::int32_t>(facts_.gdi.ulVertRes)});
  if (columns) {
    // Pixels take 4 bytes; the area's height is nonzero because Paint returns early on an empty
    // area, so the divisor is never zero.
    const std::int64_t bands =
        std::max<std::int64_t>(1, budget / (4 * std::int64_t{area.bottom - area.top}) / band_w);
    c.left = static_cast<std::int32_t>(
        std::max<std::int64_t>(limit.left, origin.x + band_w - bands * band_w));
  } else {
    // Example: an 8 MiB budget over an area 4800 pixels wide allows 8388608 / 19200 = 436 rows, so
    // with 100-row bands 4 are rendered and c.bottom is origin.y + 400, capped at the inked
    // bottom.
    const std::int64_t bands =
        std::max<std::int64_t>(1, budget / (4 * std::int64_t{area.right - area.left}) / band_h);
    c.bottom =
        static_cast<std::int32_t>(std::min<std::int64_t>(limit.bottom, origin.y + bands * band_h));
  }
  // The source counts from the page's corner, so the chunk is shifted by placed_.
  chunk_pixels_ = source_.RenderRegion(page, render_dpi_x_, render_dpi_y_,
                                       Offset(c, -placed_.left, -placed_.top), &error_);
  if (!chunk_pixels_) return false;
  chunk_surface_ =
      EngCreateBitmap({chunk_pixels_->width, chunk_pixels_->height}, chunk_pixels_->stride,
                      BMF_32BPP, BMF_TOPDOWN, chunk_pixels_->data);
  if (!chunk_surface_) {
    error_ = "out of memory for a rendered region";
    return false;
  }
  // chunk_ is set only on success; after any failure chunk_page_ stays -1 from DropChunk.
  chunk_ = c;
  chunk_page_ = page;
  return true;
}

bool BandPainter::PaintRegion(int page, const RECTL& area, POINTL origin) {
  // A new chunk is rendered when the page changes or the band's area runs past the cached chunk.
  if ((chunk_page_ != page || !Contains(chunk_, area)) && !RenderChunk(page, area, origin))
    return false;
  SURFOBJ* src = EngLockSurface(chunk_surface_);
  RECTL target = Offset(area, -origin.x, -origin.y);
  POINTL src_point{area.left - chunk_.left, area.top - chunk_.top};
  auto hook =
      (SurfaceHooks(so_) & HOOK_BITBLT) ? table_.Get<PFN_DrvBitBlt>(INDEX_DrvBitBlt) : nullptr;
  auto blit = hook ? hook : EngBitBlt;
  if (!blit(so_, src, nullptr, nullptr, nullptr, &target, &src_point, nullptr, nullptr, nullptr,
            ROP4_SRCCOPY)) {
    error_ = "the driver refused to draw page " + std::to_string(page + 1);
    return false;
  }
  return true;
}

}  // namespace vtx52::engine
