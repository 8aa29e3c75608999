// Conversion of one raster line through every step of an open context.
#include "execute.h"

#include <cstring>

#include "fast_path.h"
#include "halftone.h"
#include "line_log.h"
#include "line_setup.h"
#include "matching.h"
#include "prestep.h"
#include "separation.h"

namespace vtx52::cc {
namespace {

bool IsInkInput(std::uint32_t f) {
  return f == mcc4::kInputInkInterleaved || f == mcc4::kInputInkPlanar;
}

bool IsRgbInput(std::uint32_t f) {
  return f == mcc4::kInputRgbx || f == mcc4::kInputRgb || f == mcc4::kInputPlanar ||
         f == mcc4::kInputPlanarAlt;
}

// Source line into the planar RGB work line.
void CopyInput(Mcc4Context& c, const LineSetup& s, const std::uint8_t* src) {
  std::uint8_t* red = c.rgb.data();
  std::uint8_t* green = red + c.capacity;
  std::uint8_t* blue = green + c.capacity;
  const std::size_t n = s.width;
  if (s.inputFormat == mcc4::kInputPlanar || s.inputFormat == mcc4::kInputPlanarAlt) {
    std::memcpy(red, src, n);
    std::memcpy(green, src + n, n);
    std::memcpy(blue, src + 2 * n, n);
    return;
  }
  const std::size_t step = s.inputFormat == mcc4::kInputRgb ? 3 : 4;
  for (std::size_t x = 0; x < n; ++x, src += step)
    red[x] = src[0], green[x] = src[1], blue[x] = src[2];
}

bool SkipsMatching(const LineSetup& s) {
  return s.skipMatching || (s.deviceFlags & (mcc4::kDevNoMatching | mcc4::kDevPalette)) ||
         s.matchingMode == 6;
}

// Whether a step before matching changes the line or keeps a copy of it.
bool TouchesInput(const Mcc4Context& c, const LineSetup& s) {
  return (s.deviceFlags & (mcc4::kDevLogInput | mcc4::kDevDumpPlanes)) || s.sharpness != 0 ||
         (c.planes == 4 && (s.vivid == 1 || s.monoTint == 1));
}

// Steps from the caller's line to the separated line, through the work line when a step before
// matching needs it; false on a step that cannot run.
bool ConvertRgb(Mcc4Context& c, const LineSetup& s, const std::uint8_t* src) {
  const bool match = c.planes == 4 && !SkipsMatching(s);
  // Matching without its table fails the line (it was not asked for when the context opened).
  // Without steps before matching, the cache reads the caller's line where it is.
  if (!TouchesInput(c, s) && CanConvertCached(c, s)) {
    if (match && !c.lut) return false;
    ConvertCached(c, s, match, InputLine(s, src));  // writes every duty byte
    return true;
  }
  CopyInput(c, s, src);
  if (s.deviceFlags & mcc4::kDevLogInput) AppendLog(c, s, kLogInput);
  if (s.deviceFlags & mcc4::kDevDumpPlanes) DumpPlanes(c, s);
  std::uint8_t* red = c.rgb.data();
  std::uint8_t* green = red + c.capacity;
  std::uint8_t* blue = green + c.capacity;
  if (c.planes == 4 && s.vivid == 1) ChromaBoostLine(red, green, blue, s.width);
  if (c.planes == 4 && s.monoTint == 1) GreyTintLine(red, green, blue, s.width, c.tint);
  if (s.sharpness != 0 && !SharpenLine(c, s.width, s.lineNumber, s.sharpness)) return false;
  if (match && !c.lut) return false;  // after the logs and dumps of the steps before it
  if (CanConvertCached(c, s)) {
    ConvertCached(c, s, match, WorkLine(c));  // writes every duty byte
    return true;
  }
  for (int k = 0; k < 4; ++k) std::memset(&c.duty[k * c.capacity], 0, s.width);
  if (match) {
    if (s.processFlags & mcc4::ParamsView::kProcNodeSnap)
      SnapLine(c, s);
    else
      MatchLine(c, s);
  }
  if (s.deviceFlags & mcc4::kDevLogMatched) AppendLog(c, s, kLogMatched);
  return SeparateLine(c, s);
}

}  // namespace

int ExecuteLine(Mcc4Context& c, const std::uint8_t* src, std::uint8_t* dst) {
  const LineSetup s = ReadLineSetup(mcc4::ParamsView(c.params));
  if (s.width > c.capacity) return 0;
  c.inksUsed = 0;
  c.replaced = 0;
  // A line that would fail for want of the matching table is not taken for white.
  const bool tableMissing = c.planes == 4 && !SkipsMatching(s) && !c.lut;
  if (IsRgbInput(s.inputFormat) && !tableMissing && ConvertWhiteLine(c, s, src, dst)) return 1;
  if (IsInkInput(s.inputFormat)) {
    SeparateInkInput(c, s, src);
  } else if (!IsRgbInput(s.inputFormat) || !ConvertRgb(c, s, src)) {
    return 0;
  }
  if (s.deviceFlags & mcc4::kDevLogSeparated) AppendLog(c, s, kLogSeparated);
  if (s.deviceFlags == mcc4::kDevCopy8Bit) {
    for (int k = 0; k < c.planes; ++k)
      std::memcpy(dst + k * s.width, &c.separated[k * c.capacity], s.width);
    return 1;
  }
  HalftoneLine(c, s, dst);
  return 1;
}

}  // namespace vtx52::cc
