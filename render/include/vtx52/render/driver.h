// The rendering driver's exported entry points (libvtx52gi). The graphics engine finds the
// drawing, document and band entry points through the table DrvEnableDriver reports.
#pragma once

#include <cstdint>

#include "vtx52/engine/gdi.h"
#include "vtx52/export.h"

using vtx52::engine::BRUSHOBJ;
using vtx52::engine::CLIPOBJ;
using vtx52::engine::COLORADJUSTMENT;
using vtx52::engine::DEVINFO;
using vtx52::engine::DHPDEV;
using vtx52::engine::DRVENABLEDATA;
using vtx52::engine::FONTOBJ;
using vtx52::engine::GDIINFO;
using vtx52::engine::HDEV;
using vtx52::engine::HSURF;
using vtx52::engine::LINEATTRS;
using vtx52::engine::PATHOBJ;
using vtx52::engine::POINTL;
using vtx52::engine::RECTL;
using vtx52::engine::STROBJ;
using vtx52::engine::SURFOBJ;
using vtx52::engine::XFORMOBJ;
using vtx52::engine::XLATEOBJ;

// Driver entry.
VTX52_EXPORT int DrvEnableDriver(std::uint32_t engine_version, std::uint32_t size,
                                 DRVENABLEDATA* data);
VTX52_EXPORT void DrvDisableDriver();
// The untyped buffer comes with its byte size, and `needed` is written through a separate pointer.
VTX52_EXPORT int DrvQueryDriverInfo(std::uint32_t query, void* buffer, std::uint32_t size,
                                    std::uint32_t* needed);

// Device and surface.
VTX52_EXPORT DHPDEV DrvEnablePDEV(const std::uint8_t* devmode, const char16_t* log_address,
                                  std::uint32_t pattern_count, HSURF* patterns,
                                  std::uint32_t gdiinfo_size, GDIINFO* gdiinfo,
                                  std::uint32_t devinfo_size, DEVINFO* devinfo, HDEV hdev,
                                  const char16_t* device_name, void* printer);
VTX52_EXPORT void DrvCompletePDEV(DHPDEV pdev, HDEV hdev);
VTX52_EXPORT void DrvDisablePDEV(DHPDEV pdev);
// The surface is made for a device already returned by DrvEnablePDEV; DrvDisableSurface takes the
// same DHPDEV.
VTX52_EXPORT HSURF DrvEnableSurface(DHPDEV pdev);
VTX52_EXPORT void DrvDisableSurface(DHPDEV pdev);
// Receives both the old and the new device handle at once.
VTX52_EXPORT int DrvResetPDEV(DHPDEV old_pdev, DHPDEV new_pdev);

// Documents, pages and bands.
VTX52_EXPORT int DrvStartDoc(SURFOBJ* so, const char16_t* doc_name, std::uint32_t job_id);
VTX52_EXPORT int DrvEndDoc(SURFOBJ* so, std::uint32_t flags);
VTX52_EXPORT int DrvStartPage(SURFOBJ* so);
VTX52_EXPORT int DrvSendPage(SURFOBJ* so);
VTX52_EXPORT int DrvStartBanding(SURFOBJ* so, POINTL* origin);
VTX52_EXPORT int DrvNextBand(SURFOBJ* so, POINTL* origin);

// Drawing hooks.
VTX52_EXPORT int DrvBitBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip,
                           XLATEOBJ* xlate, RECTL* trg_rect, POINTL* src_point, POINTL* mask_point,
                           BRUSHOBJ* brush, POINTL* brush_origin, std::uint32_t rop4);
// Takes a subset of DrvBitBlt's parameters: no mask, brush or rop4.
VTX52_EXPORT int DrvCopyBits(SURFOBJ* trg, SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ* xlate,
                             RECTL* dest, POINTL* src_point);
// Takes both a destination and a source rectangle, so the two areas can differ in size.
VTX52_EXPORT int DrvStretchBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip,
                               XLATEOBJ* xlate, COLORADJUSTMENT* ca, POINTL* halftone_origin,
                               RECTL* dest, RECTL* source, POINTL* mask_point, std::uint32_t mode);
// The same parameters as DrvStretchBlt, plus a brush and a rop4 at the end.
VTX52_EXPORT int DrvStretchBltROP(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip,
                                  XLATEOBJ* xlate, COLORADJUSTMENT* ca, POINTL* halftone_origin,
                                  RECTL* dest, RECTL* source, POINTL* mask_point,
                                  std::uint32_t mode, BRUSHOBJ* brush, std::uint32_t rop4);
// Gets two rectangles, extra and opaque, and two brushes, one for the glyphs and one for the
// opaque area.
VTX52_EXPORT int DrvTextOut(SURFOBJ* so, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                            RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* opaque_brush,
                            POINTL* brush_origin, std::uint32_t mix);
VTX52_EXPORT int DrvStrokePath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                               BRUSHOBJ* brush, POINTL* brush_origin, LINEATTRS* attrs,
                               std::uint32_t mix);
VTX52_EXPORT int DrvFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
                             POINTL* brush_origin, std::uint32_t mix, std::uint32_t options);
// Joins DrvStrokePath's transform, line attributes and stroke brush with DrvFillPath's fill brush
// and options in one call.
VTX52_EXPORT int DrvStrokeAndFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                                      BRUSHOBJ* stroke, LINEATTRS* attrs, BRUSHOBJ* fill,
                                      POINTL* brush_origin, std::uint32_t mix,
                                      std::uint32_t options);
// The line's two ends arrive as plain 32-bit coordinates, with a bounding rectangle alongside.
VTX52_EXPORT int DrvLineTo(SURFOBJ* so, CLIPOBJ* clip, BRUSHOBJ* brush, std::int32_t x1,
                           std::int32_t y1, std::int32_t x2, std::int32_t y2, RECTL* bounds,
                           std::uint32_t mix);
VTX52_EXPORT int DrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* trg, SURFOBJ* pattern, SURFOBJ* mask,
                                 XLATEOBJ* xlate, std::uint32_t hatch);
// Takes the device rather than a surface, and returns its colours through `out`.
VTX52_EXPORT std::uint32_t DrvDitherColor(DHPDEV pdev, std::uint32_t mode, std::uint32_t rgb,
                                          std::uint32_t* out);

// Escapes.
VTX52_EXPORT std::uint32_t DrvEscape(SURFOBJ* so, std::uint32_t escape, std::uint32_t in_size,
                                     void* in, std::uint32_t out_size, void* out);
// Unlike DrvEscape, it gets a clip and bounds, and it takes an input buffer but no output buffer.
VTX52_EXPORT std::uint32_t DrvDrawEscape(SURFOBJ* so, std::uint32_t escape, CLIPOBJ* clip,
                                         RECTL* bounds, std::uint32_t in_size, void* in);
