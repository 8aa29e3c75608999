// Matching of the RGB work line to the printer's RGB through the matching table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "context.h"
#include "line_setup.h"
#include "prestep.h"

namespace vtx52::cc {

// The first active replacement entry that matches (r, g, b) replaces it; the context's marker
// and last index are set, and an entry with bit 0x02 gives pixel x duty 165 in all planes.
bool ReplacePixel(Mcc4Context& c, const LineSetup& s, std::size_t x, std::uint8_t& r,
                  std::uint8_t& g, std::uint8_t& b);

// Tetrahedral interpolation in the padded table, each channel then through the output gamma.
inline Rgb Interpolate(const std::uint64_t* nodes, const std::uint8_t* gamma, int r, int g, int b) {
  if ((r & g & b) == 255) return {255, 255, 255};
  const int x = r % 17, y = g % 17, z = b % 17;
  const std::uint64_t* n = nodes + ((b / 17) * 17 + g / 17) * 17 + r / 17;
  constexpr int I = 1, J = 17, K = 289;
  const std::uint64_t n000 = n[0], n111 = n[I + J + K];
  std::uint64_t sum;
  if (y < x) {
    if (z < y)
      sum = (17 - x) * n000 + (x - y) * n[I] + (y - z) * n[I + J] + z * n111;
    else if (x < z)
      sum = (17 - z) * n000 + (z - x) * n[K] + (x - y) * n[I + K] + y * n111;
    else
      sum = (17 - x) * n000 + (x - z) * n[I] + (z - y) * n[I + K] + y * n111;
  } else {
    if (z < x)
      sum = (17 - y) * n000 + (y - x) * n[J] + (x - z) * n[I + J] + z * n111;
    else if (y < z)
      sum = (17 - z) * n000 + (z - y) * n[K] + (y - x) * n[J + K] + x * n111;
    else
      sum = (17 - y) * n000 + (y - z) * n[J] + (z - x) * n[J + K] + x * n111;
  }
  return {gamma[(sum & 0xFFFF) / 17], gamma[((sum >> 16) & 0xFFFF) / 17],
          gamma[((sum >> 32) & 0xFFFF) / 17]};
}

// Matching by interpolation, after colour replacement when replaceMode bit 0 is set.
void MatchLine(Mcc4Context& c, const LineSetup& s);
// Matching by node snapping: replacement, diffusion of the three planes to the 16 node values,
// then the node lookup.
void SnapLine(Mcc4Context& c, const LineSetup& s);

}  // namespace vtx52::cc
