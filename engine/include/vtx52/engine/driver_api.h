// Signatures of the rendering driver's entry points, as the engine calls them through the
// function table.
#pragma once

#include <cstdint>

#include "vtx52/engine/gdi.h"

namespace vtx52::engine {

using PFN_DrvEnableDriver = int (*)(std::uint32_t engine_version, std::uint32_t size,
                                    DRVENABLEDATA* data);
using PFN_DrvEnablePDEV = DHPDEV (*)(const std::uint8_t* devmode, const char16_t* log_address,
                                     std::uint32_t pattern_count, HSURF* patterns,
                                     std::uint32_t gdiinfo_size, GDIINFO* gdiinfo,
                                     std::uint32_t devinfo_size, DEVINFO* devinfo, HDEV hdev,
                                     const char16_t* device_name, void* printer);
using PFN_DrvCompletePDEV = void (*)(DHPDEV, HDEV);
using PFN_DrvDisablePDEV = void (*)(DHPDEV);
using PFN_DrvEnableSurface = HSURF (*)(DHPDEV);
using PFN_DrvDisableSurface = void (*)(DHPDEV);
using PFN_DrvResetPDEV = int (*)(DHPDEV old_pdev, DHPDEV new_pdev);
using PFN_DrvStartDoc = int (*)(SURFOBJ*, const char16_t* doc_name, std::uint32_t job_id);
using PFN_DrvEndDoc = int (*)(SURFOBJ*, std::uint32_t flags);
using PFN_DrvStartPage = int (*)(SURFOBJ*);
using PFN_DrvSendPage = int (*)(SURFOBJ*);
using PFN_DrvStartBanding = int (*)(SURFOBJ*, POINTL*);
using PFN_DrvNextBand = int (*)(SURFOBJ*, POINTL*);
using PFN_DrvBitBlt = int (*)(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ*, XLATEOBJ*,
                              RECTL* trg_rect, POINTL* src_point, POINTL* mask_point, BRUSHOBJ*,
                              POINTL* brush_origin, std::uint32_t rop4);
using PFN_DrvStretchBlt = int (*)(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ*, XLATEOBJ*,
                                  COLORADJUSTMENT*, POINTL* halftone_origin, RECTL* dest,
                                  RECTL* source, POINTL* mask_point, std::uint32_t mode);
using PFN_DrvStretchBltROP = int (*)(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ*, XLATEOBJ*,
                                     COLORADJUSTMENT*, POINTL* halftone_origin, RECTL* dest,
                                     RECTL* source, POINTL* mask_point, std::uint32_t mode,
                                     BRUSHOBJ*, std::uint32_t rop4);
using PFN_DrvCopyBits = int (*)(SURFOBJ* trg, SURFOBJ* src, CLIPOBJ*, XLATEOBJ*, RECTL* dest,
                                POINTL* src_point);
using PFN_DrvTextOut = int (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL* extra, RECTL* opaque,
                               BRUSHOBJ* fore, BRUSHOBJ* opaque_brush, POINTL* brush_origin,
                               std::uint32_t mix);
using PFN_DrvStrokePath = int (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*,
                                  POINTL* brush_origin, LINEATTRS*, std::uint32_t mix);
using PFN_DrvFillPath = int (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL* brush_origin,
                                std::uint32_t mix, std::uint32_t options);
using PFN_DrvStrokeAndFillPath = int (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ* stroke,
                                         LINEATTRS*, BRUSHOBJ* fill, POINTL* brush_origin,
                                         std::uint32_t mix, std::uint32_t options);
using PFN_DrvLineTo = int (*)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, std::int32_t x1, std::int32_t y1,
                              std::int32_t x2, std::int32_t y2, RECTL* bounds, std::uint32_t mix);
using PFN_DrvRealizeBrush = int (*)(BRUSHOBJ*, SURFOBJ* trg, SURFOBJ* pattern, SURFOBJ* mask,
                                    XLATEOBJ*, std::uint32_t hatch);
using PFN_DrvDitherColor = std::uint32_t (*)(DHPDEV, std::uint32_t mode, std::uint32_t rgb,
                                             std::uint32_t* out);
using PFN_DrvEscape = std::uint32_t (*)(SURFOBJ*, std::uint32_t escape, std::uint32_t in_size,
                                        void* in, std::uint32_t out_size, void* out);
using PFN_DrvDrawEscape = std::uint32_t (*)(SURFOBJ*, std::uint32_t escape, CLIPOBJ*, RECTL*,
                                            std::uint32_t in_size, void* in);

// The driver's entry points, looked up by index from its function table.
struct DriverTable {
  // The driver's table of index and function pairs. It is not owned here and must stay valid for
  // as long as lookups run.
  const DRVFN* entries = nullptr;
  // Number of entries to scan. With 0, every lookup returns nullptr and entries is never read.
  std::uint32_t count = 0;

  // Scans the entries in table order and returns the pfn of the first whose iFunc equals index, so
  // a duplicate index resolves to its earliest entry. An index that is absent yields nullptr
  // rather than an error.
  void* Find(std::uint32_t index) const {
    for (std::uint32_t i = 0; i < count; ++i)
      if (entries[i].iFunc == index) return entries[i].pfn;
    return nullptr;
  }
  // Casts whatever Find returns to the caller's function-pointer type, as in
  // Get<PFN_DrvStartPage>(index). Nothing checks that F matches the entry's real signature, and
  // calling through a mismatched type is undefined behavior. A missing entry becomes a null F,
  // which the caller must test before calling.
  template <typename F>
  F Get(std::uint32_t index) const {
    // C++ has no implicit conversion from void* to a function pointer, so reinterpret_cast is
    // needed here. That conversion is conditionally supported by the language.
    return reinterpret_cast<F>(Find(index));
  }
};

}  // namespace vtx52::engine
