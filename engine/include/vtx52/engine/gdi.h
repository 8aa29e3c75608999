// Plain records of the graphics engine interface: surfaces, device capabilities, brushes,
// clipping and the driver function table, with the fields the rendering driver uses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vtx52::engine {

struct POINTL {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
struct SIZEL {
  std::int32_t cx = 0;
  std::int32_t cy = 0;
};
struct RECTL {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

using HSURF = void*;
using HDEV = void*;
using DHPDEV = void*;
using HPALETTE = void*;

// Bitmap formats and creation flags.
inline constexpr std::uint32_t BMF_1BPP = 1;
inline constexpr std::uint32_t BMF_32BPP = 6;
inline constexpr std::uint32_t BMF_TOPDOWN = 0x1;

// Drawing calls a surface hooks (the driver's entry point is called instead of the engine's).
inline constexpr std::uint32_t HOOK_BITBLT = 0x1;
inline constexpr std::uint32_t HOOK_STRETCHBLT = 0x2;
inline constexpr std::uint32_t HOOK_STROKEANDFILLPATH = 0x80;
inline constexpr std::uint32_t HOOK_STRETCHBLTROP = 0x2000;

// Palette kinds.
inline constexpr std::uint32_t PAL_INDEXED = 0x1;
inline constexpr std::uint32_t PAL_RGB = 0x4;

// Graphics capabilities and dither formats of DEVINFO.
inline constexpr std::uint32_t GCAPS_HALFTONE = 0x10;
inline constexpr std::uint32_t GCAPS_COLOR_DITHER = 0x20;
inline constexpr std::uint32_t GCAPS_MONO_DITHER = 0x400;

// Stretch modes and dither answers.
inline constexpr std::uint32_t COLORONCOLOR = 3;
inline constexpr std::uint32_t HALFTONE = 4;
inline constexpr std::uint32_t DCR_SOLID = 0;
inline constexpr std::uint32_t DCR_HALFTONE = 2;

// Raster operations the engine's blits know (the low byte of a rop4 for both halves).
inline constexpr std::uint32_t ROP4_SRCCOPY = 0xCCCC;
inline constexpr std::uint32_t ROP4_SRCAND = 0x8888;
inline constexpr std::uint32_t ROP4_PATCOPY = 0xF0F0;
inline constexpr std::uint32_t ROP4_BLACKNESS = 0x0000;
inline constexpr std::uint32_t ROP4_WHITENESS = 0xFFFF;

// Errors the engine keeps per thread.
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;

// The driver's view of a surface. Pixels are top-down rows of lDelta bytes; 32-bit pixels
// hold red, green, blue and one unused byte, in that order.
struct SURFOBJ {
  void* dhsurf = nullptr;
  HSURF hsurf = nullptr;
  DHPDEV dhpdev = nullptr;  // the driver's device record once the surface is associated
  HDEV hdev = nullptr;
  SIZEL sizlBitmap;
  std::uint32_t cjBits = 0;
  void* pvBits = nullptr;
  void* pvScan0 = nullptr;
  std::int32_t lDelta = 0;
  std::uint32_t iUniq = 0;
  std::uint32_t iBitmapFormat = 0;
  std::uint16_t iType = 0;
  std::uint16_t fjBitmap = 0;
};

// Chromaticity (x, y) and luminance Y in units of 0.0001.
struct CIECHROMA {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t Y = 0;
};
struct COLORINFO {
  CIECHROMA Red, Green, Blue, Cyan, Magenta, Yellow, AlignmentWhite;
  std::int32_t RedGamma = 0, GreenGamma = 0, BlueGamma = 0;
  std::int32_t MagentaInCyanDye = 0, YellowInCyanDye = 0, CyanInMagentaDye = 0;
  std::int32_t YellowInMagentaDye = 0, CyanInYellowDye = 0, MagentaInYellowDye = 0;
};

// What the device is: sizes in millimetres, resolutions in pixels and dots per inch.
struct GDIINFO {
  std::uint32_t ulVersion = 0;
  std::uint32_t ulTechnology = 0;
  std::uint32_t ulHorzSize = 0;
  std::uint32_t ulVertSize = 0;
  std::uint32_t ulHorzRes = 0;
  std::uint32_t ulVertRes = 0;
  std::uint32_t cBitsPixel = 0;
  std::uint32_t cPlanes = 0;
  std::uint32_t ulNumColors = 0;
  std::uint32_t flRaster = 0;
  std::uint32_t ulLogPixelsX = 0;
  std::uint32_t ulLogPixelsY = 0;
  std::uint32_t flTextCaps = 0;
  std::uint32_t ulAspectX = 0;
  std::uint32_t ulAspectY = 0;
  std::uint32_t ulAspectXY = 0;
  std::int32_t xStyleStep = 0;
  std::int32_t yStyleStep = 0;
  std::int32_t denStyleStep = 0;
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  COLORINFO ciDevice;
  std::uint32_t ulHTPatternSize = 0;
  std::uint32_t ulHTOutputFormat = 0;
  std::uint32_t flHTFlags = 0;
};

struct DEVINFO {
  std::uint32_t flGraphicsCaps = 0;
  std::uint32_t iDitherFormat = 0;
  HPALETTE hpalDefault = nullptr;
};

// Clipping: DC_TRIVIAL draws anywhere on the surface, DC_RECT inside rclBounds.
inline constexpr std::uint8_t DC_TRIVIAL = 0;
inline constexpr std::uint8_t DC_RECT = 1;
struct CLIPOBJ {
  RECTL rclBounds;
  std::uint8_t iDComplexity = DC_TRIVIAL;
};

// Colour translation from a source surface's indexes to the target's colours.
struct XLATEOBJ {
  std::uint32_t cEntries = 0;
  const std::uint32_t* pulXlate = nullptr;
};

// A brush: a solid colour (0x00BBGGRR) or, when iSolidColor is 0xFFFFFFFF, a pattern that
// the driver realizes on demand (DrvRealizeBrush). Engine brushes carry more (engine::Brush).
struct BRUSHOBJ {
  std::uint32_t iSolidColor = 0xFFFFFFFF;
  void* pvRbrush = nullptr;
  std::uint32_t flColorType = 0;
};

// A closed polygon path, in device pixels.
struct PATHOBJ {
  const POINTL* points = nullptr;
  std::uint32_t count = 0;
};

// Text and font objects: the stand-in draws no glyphs of its own (page sources rasterise
// text), so these carry only what a driver may pass along.
struct STROBJ {
  std::uint32_t cGlyphs = 0;
  RECTL rclBkGround;
};
struct FONTOBJ {
  std::uint32_t iUniq = 0;
};
struct XFORMOBJ {
  std::uint32_t iUniq = 0;
};
struct LINEATTRS {
  std::uint32_t fl = 0;
  std::uint32_t elWidth = 1;
};
struct COLORADJUSTMENT {
  std::uint16_t caSize = 0;
};

// The driver function table that DrvEnableDriver fills.
struct DRVFN {
  std::uint32_t iFunc = 0;
  void* pfn = nullptr;
};
struct DRVENABLEDATA {
  std::uint32_t iDriverVersion = 0;
  std::uint32_t c = 0;
  const DRVFN* pdrvfn = nullptr;
};

// Indexes of the driver function table.
enum DriverIndex : std::uint32_t {
  INDEX_DrvEnablePDEV = 0,
  INDEX_DrvCompletePDEV = 1,
  INDEX_DrvDisablePDEV = 2,
  INDEX_DrvEnableSurface = 3,
  INDEX_DrvDisableSurface = 4,
  INDEX_DrvResetPDEV = 7,
  INDEX_DrvDisableDriver = 8,
  INDEX_DrvRealizeBrush = 12,
  INDEX_DrvDitherColor = 13,
  INDEX_DrvStrokePath = 14,
  INDEX_DrvFillPath = 15,
  INDEX_DrvStrokeAndFillPath = 16,
  INDEX_DrvBitBlt = 18,
  INDEX_DrvCopyBits = 19,
  INDEX_DrvStretchBlt = 20,
  INDEX_DrvTextOut = 23,
  INDEX_DrvEscape = 24,
  INDEX_DrvDrawEscape = 25,
  INDEX_DrvLineTo = 31,
  INDEX_DrvSendPage = 32,
  INDEX_DrvStartPage = 33,
  INDEX_DrvEndDoc = 34,
  INDEX_DrvStartDoc = 35,
  INDEX_DrvStartBanding = 57,
  INDEX_DrvNextBand = 58,
  INDEX_DrvStretchBltROP = 69,
};

}  // namespace vtx52::engine
