// The golden test image: a small RGB picture made by a fixed rule and kept as a PPM file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vtx52::cc::testing {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows without padding
};

// Hue sweeps, grey ramps, a noisy photographic gradient, flat label colours with strokes,
// white lines and the exact palette and replacement colours.
RgbImage MakeGoldenImage();
std::optional<RgbImage> ReadPpm(const std::string& path);
bool WritePpm(const std::string& path, const RgbImage& image);

}  // namespace vtx52::cc::testing
