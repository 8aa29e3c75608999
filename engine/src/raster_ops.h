// Row-level pixel work shared by the engine's blits and drawing calls.
#pragma once

#include <cstdint>
#include <optional>

#include "vtx52/engine/gdi.h"

namespace vtx52::engine::detail {

// How an operand combines with the target.
enum class Mix { kCopy, kAnd, kOr, kBlack, kWhite };
enum class Operand { kNone, kSource, kPattern };
struct RopPlan {
  Mix mix;
  Operand operand;
};
// The raster operations the engine knows; nullopt for any other.
std::optional<RopPlan> DecodeRop(std::uint32_t rop4);

// Clips `r` to the surface and the clip object; false when nothing is left.
bool ClipRect(const SURFOBJ* so, const CLIPOBJ* clip, RECTL& r);

// Reads `n` pixels of row `y` from column `x` as red, green, blue, 0xFF.
void ReadRow(const SURFOBJ* so, const XLATEOBJ* xlate, std::int32_t x, std::int32_t y,
             std::int32_t n, std::uint8_t* out);
// One pixel of colour `rgb` (0x00BBGGRR), or of a 1-bit surface's index.
void SolidPixels(std::uint32_t color, bool indexed, std::int32_t n, std::uint8_t* out);
// `n` pixels of a brush for target row `y` from column `x`; false when it cannot be drawn.
bool BrushRow(BRUSHOBJ* brush, const POINTL* origin, bool indexed_target, std::int32_t x,
              std::int32_t y, std::int32_t n, std::uint8_t* out);
// Stores `n` pixels (red, green, blue, x) into row `y` of the target from column `x`.
// A 1-bit target is halftoned, anchored to the page through the surface's band origin.
void WriteRow(SURFOBJ* trg, std::int32_t x, std::int32_t y, std::int32_t n,
              const std::uint8_t* rgbx, Mix mix);

// Copies the pixels of `r` in a 32-bit target from a 32-bit source whose matching pixel of
// r's top-left corner is `from`; both already clipped.
void CopyRows32(SURFOBJ* trg, const SURFOBJ* src, const RECTL& r, POINTL from);

// Halftone threshold of page position (x, y), 0..254.
std::uint8_t HalftoneThreshold(std::int32_t x, std::int32_t y);

}  // namespace vtx52::engine::detail
