// The banding surface: band geometry from the page and the printer data, and the surface.
#include <algorithm>
#include <limits>

#include "device.h"
#include "vtx52/engine/engine.h"
#include "vtx52/render/driver.h"

namespace vtx52::render {

namespace {

using namespace engine;

// The band size, in pixels, used when the printer data gives no band height or gives 0.
constexpr std::uint32_t kDefaultBandSize = 114;
constexpr std::uint32_t kSurfaceHooks =
    HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_STROKEANDFILLPATH | HOOK_STRETCHBLTROP;

struct BandGeometry {
  std::uint32_t width, height, count, stride;
  std::uint64_t bytes;
};

// Portrait bands run across the page, so their height is cut from pageExtent. Landscape bands are
// strips of width cut from pageExtent at full page height.
BandGeometry ComputeGeometry(Device* d) {
  const auto rec = View(d);
  const auto& s = GetDriverServices();
  const bool portrait = rec.orientation() == 1;
  const std::uint32_t w = portrait ? d->page_width : rec.pageExtent();
  const std::uint32_t h = portrait ? rec.pageExtent() : d->page_height;
  void* printer = rec.printer();
  std::optional<std::uint32_t> banding, size;
  if (s.read_dword) {
    banding = s.read_dword(printer, "APGI_DWBANDINGFLAG");
    size = s.read_dword(printer, "APGD_DWBANDHEIGHT");
  }
  BandGeometry g{w, h, 1, 0, 0};
  // A banding flag of 1 keeps the whole page as one band; any other or absent value splits it.
  if (banding.value_or(0) != 1) {
    // A stored band size of 0 would make no band at all; it counts as absent.
    const std::uint32_t band = size.value_or(0) == 0 ? kDefaultBandSize : *size;
    if (portrait) {
      g.height = std::min(band, h);
      // Ceiling division. For example, h = 1000 with band 114 gives a band height of 114 and (1000
      // + 113) / 114 = 9 bands. A band larger than h gives a single band of height h.
      g.count = (h + g.height - 1) / g.height;
    } else {
      g.width = std::min(band, w);
      g.count = (w + g.width - 1) / g.width;
    }
  }
  const bool mono = rec.devmode().monochrome() == 1;
  // A 1-bit row is rounded up to whole bytes, then to a multiple of 4: width 100 gives 13 bytes,
  // then 16. A 32-bit row takes 4 bytes per pixel.
  const std::uint64_t stride =
      mono ? ((std::uint64_t{g.width} + 7) / 8 + 3) / 4 * 4 : 4 * std::uint64_t{g.width};
  // Only the stored stride is clamped to 32 bits. bytes uses the unclamped value, so an oversized
  // band shows up in DrvEnableSurface's size check.
  g.stride = static_cast<std::uint32_t>(std::min<std::uint64_t>(stride, UINT32_MAX));
  g.bytes = stride * g.height;
  return g;
}

}  // namespace

}  // namespace vtx52::render

using namespace vtx52::render;
using namespace vtx52::engine;

HSURF DrvEnableSurface(DHPDEV pdev) {
  auto* d = FromPdev(pdev);
  if (!d) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const auto g = ComputeGeometry(d);
  // A band with no width or height, or one whose buffer exceeds INT32_MAX bytes, is refused before
  // anything is stored.
  if (g.width == 0 || g.height == 0 || g.bytes > std::numeric_limits<std::int32_t>::max()) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const auto rec = View(d);
  rec.set_bandWidth(g.width);
  rec.set_bandHeight(g.height);
  rec.set_bandCount(g.count);
  rec.set_stride(g.stride);
  // This cast cannot truncate, because the check above keeps bytes at or below INT32_MAX.
  rec.set_bandBytes(static_cast<std::uint32_t>(g.bytes));
  const bool mono = rec.devmode().monochrome() == 1;
  const SIZEL size{static_cast<std::int32_t>(g.width), static_cast<std::int32_t>(g.height)};
  HSURF surface = EngCreateBitmap(size, static_cast<std::int32_t>(g.stride),
                                  mono ? BMF_1BPP : BMF_32BPP, BMF_TOPDOWN, nullptr);
  if (!surface) return nullptr;
  // The surface is tied to the engine device stored by DrvCompletePDEV. The hooks send blits,
  // stretches and path fills to the driver.
  if (!EngAssociateSurface(surface, rec.engineDevice(), kSurfaceHooks)) {
    EngDeleteSurface(surface);
    return nullptr;
  }
  EngMarkBandingSurface(surface);
  // The old surface is deleted only after the new one is fully set up, so a failure leaves the
  // record's surface unchanged.
  if (rec.surface()) EngDeleteSurface(rec.surface());
  rec.set_surface(surface);
  return surface;
}

void DrvDisableSurface(DHPDEV pdev) {
  auto* d = FromPdev(pdev);
  if (!d) return;
  const auto rec = View(d);
  if (rec.surface()) EngDeleteSurface(rec.surface());
  rec.set_surface(nullptr);
  // The pixel pointer is cleared with the surface; DrvStartDoc and DrvStartPage set it again from
  // the engine's surface.
  rec.set_pixels(nullptr);
}
