// Tables a context builds when it opens: duty, density, ink gamma, tint and error shares.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "context.h"

namespace vtx52::cc {

// Duty bytes of a media code, in the order black, cyan, magenta, yellow.
struct MediaDuty {
  std::array<std::uint8_t, 4> single;
  std::array<std::uint8_t, 4> mixed;
};
// The built-in duty of `mediaCode`, with 64 less mixed duty for the colour inks when
// `plainInk` (processFlags bit 1) is set. Nothing for a code missing from the table.
std::optional<MediaDuty> LookUpMediaDuty(std::uint32_t mediaCode, bool plainInk);

// min(255, max(0, (density + 100) × i / 100)), computed so that no density can overflow.
Table DensityTable(std::int32_t density);
// trunc(pow(i / 255, (100 − inkGamma) / 100) × 255), entry 0 kept at 0, limited to 0..255.
Table InkGammaTable(std::int32_t inkGamma);
// Signed additions to red, green, blue for tintSelect (no tint outside 1..7).
std::array<std::int8_t, 3> TintOffsets(std::uint32_t tintSelect);
void BuildErrorTables(ErrorWeightTables& t);
PaddedLut PadLut(const std::uint8_t* lut);

// Luminance of the grey steps: (1225 r + 2404 g + 467 b) >> 12.
inline int Luminance(int r, int g, int b) {
  return (1225 * r + 2404 * g + 467 * b) >> 12;
}

}  // namespace vtx52::cc
