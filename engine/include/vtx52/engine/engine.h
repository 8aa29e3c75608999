// The graphics engine services that the rendering driver calls: errors, surfaces, palettes,
// brushes and the blits and drawing calls that hooked entry points pass on.
#pragma once

#include <cstdint>

#include "vtx52/engine/driver_api.h"
#include "vtx52/engine/gdi.h"

namespace vtx52::engine {

// Per-thread last error, as the driver reports failures.
void EngSetLastError(std::uint32_t error);
std::uint32_t EngGetLastError();

// The engine's record of one driver device; an HDEV points at one.
struct EngineDevice {
  DriverTable table;
  DHPDEV dhpdev = nullptr;
};

// Surfaces. A bitmap made by EngCreateBitmap owns its pixels unless `bits` is given.
HSURF EngCreateBitmap(SIZEL size, std::int32_t stride, std::uint32_t format, std::uint32_t flags,
                      void* bits);
bool EngAssociateSurface(HSURF surface, HDEV hdev, std::uint32_t hooks);
bool EngMarkBandingSurface(HSURF surface);
bool EngDeleteSurface(HSURF surface);
SURFOBJ* EngLockSurface(HSURF surface);
void EngUnlockSurface(SURFOBJ* so);

// Engine-side facts of a surface (not part of the driver's view).
std::uint32_t SurfaceHooks(const SURFOBJ* so);
bool IsBandingSurface(const SURFOBJ* so);
// Where the surface's top-left pixel lies on the page while a band is drawn; the halftone
// screen is anchored to the page through it, so bands join without seams.
void SetBandOrigin(SURFOBJ* so, POINTL origin);
POINTL BandOrigin(const SURFOBJ* so);
// Sets every byte of the surface's pixels to `value` (0xFF is white in both formats).
void FillSurface(SURFOBJ* so, std::uint8_t value);

// Palettes.
HPALETTE EngCreatePalette(std::uint32_t mode, std::uint32_t count, const std::uint32_t* colors);
bool EngDeletePalette(HPALETTE palette);
std::uint32_t PaletteMode(HPALETTE palette);
std::uint32_t PaletteSize(HPALETTE palette);

// Brushes: the realization the driver allocates, and the one the engine asks it for.
void* BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* brush, std::uint32_t size);
void* BRUSHOBJ_pvGetRbrush(BRUSHOBJ* brush);

// An engine brush: a solid colour, or a pattern surface realized by the driver of `hdev`.
class Brush : public BRUSHOBJ {
 public:
  static Brush Solid(std::uint32_t color);
  static Brush Pattern(SURFOBJ* pattern, HDEV hdev, XLATEOBJ* xlate = nullptr,
                       std::uint32_t hatch = 0);
  Brush() = default;
  Brush(const Brush&) = delete;
  Brush(Brush&& other) noexcept;
  Brush& operator=(const Brush&) = delete;
  ~Brush();

  SURFOBJ* pattern() const { return pattern_; }
  void* Allocate(std::uint32_t size);
  void* Realization();

 private:
  SURFOBJ* pattern_ = nullptr;
  HDEV hdev_ = nullptr;
  XLATEOBJ* xlate_ = nullptr;
  std::uint32_t hatch_ = 0;
  std::uint8_t* storage_ = nullptr;
};

// Blits. Rectangles are clipped to the target surface and the clip object; pixels of a 1-bit
// target are halftoned from colour.
int EngBitBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
              RECTL* trg_rect, POINTL* src_point, POINTL* mask_point, BRUSHOBJ* brush,
              POINTL* brush_origin, std::uint32_t rop4);
int EngCopyBits(SURFOBJ* trg, SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* dest,
                POINTL* src_point);
int EngStretchBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                  COLORADJUSTMENT* ca, POINTL* halftone_origin, RECTL* dest, RECTL* source,
                  POINTL* mask_point, std::uint32_t mode);
int EngStretchBltROP(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                     COLORADJUSTMENT* ca, POINTL* halftone_origin, RECTL* dest, RECTL* source,
                     POINTL* mask_point, std::uint32_t mode, BRUSHOBJ* brush, std::uint32_t rop4);

// Drawing calls. Fill modes for paths.
inline constexpr std::uint32_t FP_ALTERNATEMODE = 1;
inline constexpr std::uint32_t FP_WINDINGMODE = 2;
int EngFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brush_origin,
                std::uint32_t mix, std::uint32_t options);
int EngStrokePath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                  POINTL* brush_origin, LINEATTRS* attrs, std::uint32_t mix);
int EngStrokeAndFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                         BRUSHOBJ* stroke, LINEATTRS* attrs, BRUSHOBJ* fill, POINTL* brush_origin,
                         std::uint32_t mix, std::uint32_t options);
int EngLineTo(SURFOBJ* so, CLIPOBJ* clip, BRUSHOBJ* brush, std::int32_t x1, std::int32_t y1,
              std::int32_t x2, std::int32_t y2, RECTL* bounds, std::uint32_t mix);
// Glyphs come rasterised from the page sources; text output fills the opaque box only.
int EngTextOut(SURFOBJ* so, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
               BRUSHOBJ* fore, BRUSHOBJ* opaque_brush, POINTL* brush_origin, std::uint32_t mix);

}  // namespace vtx52::engine
