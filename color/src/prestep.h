// Adjustments of the RGB work line before matching: chroma boost, grey with tint, sharpening.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "context.h"

namespace vtx52::cc {

struct Rgb {
  std::uint8_t r, g, b;
};

// Chroma boost of one pixel; pure white and pure black pass unchanged.
inline Rgb BoostPixel(int r, int g, int b) {
  if ((r & g & b) == 255 || (r | g | b) == 0)
    return {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
  const int dR = r - g, dB = b - g;
  const int s = std::abs(dR) + std::abs(dB);
  const int k = s < 36 ? 190 - 2 * s : 120;  // chroma gain in percent
  const int v = 200 * r + 300 * g + 200 * b;
  auto out = [](int num) { return std::uint8_t(num < 700 ? 0 : std::min(num / 700, 255)); };
  return {out(v - 2 * k * dB + 5 * k * dR), out(v - 2 * k * dB - 2 * k * dR),
          out(v - 2 * k * dR + 5 * k * dB)};
}

// Grey with tint of one pixel that is not pure white.
inline Rgb TintPixel(int y, const std::int8_t tint[3]) {
  auto ch = [&](int i) { return std::uint8_t(std::clamp(y + tint[i], 0, 255)); };
  return {ch(0), ch(1), ch(2)};
}

void ChromaBoostLine(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue, std::size_t n);
void GreyTintLine(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue, std::size_t n,
                  const std::int8_t tint[3]);

// Kernel of a sharpness level 1..3: weights of the 3 × 3 neighbourhood are -1 but the centre.
struct Kernel {
  int centre, divisor;
};
inline constexpr Kernel kKernels[4] = {{1, 1}, {13, 5}, {11, 3}, {9, 1}};

// Sharpening with its one-line delay; false when the level or the line buffers are missing.
bool SharpenLine(Mcc4Context& c, std::size_t n, std::uint32_t lineNumber, std::uint32_t level);

}  // namespace vtx52::cc
