// Separation of the matched RGB line into ink planes, with the duty of each pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "context.h"
#include "line_setup.h"

namespace vtx52::cc {

// What a pixel's duty bytes become.
enum DutyKind : std::uint8_t { kNoDuty = 0, kSingleDuty = 1, kMixedDuty = 2, kBlackDuty = 3 };

struct InkPixel {
  std::uint8_t ink[4];  // cyan, magenta, yellow, black
  DutyKind duty;
};

// Everything the standard separation of a pixel needs, gathered once per line.
struct InkSetup {
  const std::uint8_t* density[4];
  bool anyDensity;
  const std::uint8_t* inkGamma;  // null when inkGamma is 0
  bool contrast;
  std::int32_t contrastSource;  // the contrast setting the table was made from
  Table contrastTable;
  bool underColour;  // false with deviceFlags 0x20
  bool plainAlways;  // processFlags bit 1 or deviceFlags 0x2000
  bool inkLimit;
  const std::uint8_t *uc, *um, *uy, *bg;
  const std::uint8_t* tone[4];
  std::uint8_t pureBlack;
};

InkSetup MakeInkSetup(const Mcc4Context& c, const LineSetup& s);
// The standard separation of one matched pixel: white and black short cuts, contrast, grey
// component, density, ink gamma, under-colour addition, tone curves and the total ink limit.
InkPixel SeparatePixel(const InkSetup& k, int r, int g, int b);
// Under-colour addition and black generation, plain or chroma-weighted.
void UnderColour(const InkSetup& k, bool plain, int& c, int& m, int& y, int& black);

// Runs the context's separation over the line; fills the separated line, the duty line and
// inksUsed.
bool SeparateLine(Mcc4Context& c, const LineSetup& s);
// Ink input: each value scaled by its duty; the duty line is set to 255 so that the
// halftoning does not scale it a second time.
void SeparateInkInput(Mcc4Context& c, const LineSetup& s, const std::uint8_t* src);

}  // namespace vtx52::cc
