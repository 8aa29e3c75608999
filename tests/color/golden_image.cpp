// The golden test image: a small RGB picture made by a fixed rule and kept as a PPM file.
#include "golden_image.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vtx52::cc::testing {
namespace {

constexpr int kWidth = 93;  // not a multiple of 8, so the spare bits are exercised
constexpr int kHeight = 48;

using Px = std::array<int, 3>;

Px Hue(int x, int width) {
  const int h = x * 1530 / width;  // six sectors of 255
  const int f = h % 255;
  switch (h / 255) {
    case 0:
      return {255, f, 0};
    case 1:
      return {255 - f, 255, 0};
    case 2:
      return {0, 255, f};
    case 3:
      return {0, 255 - f, 255};
    case 4:
      return {f, 0, 255};
    default:
      return {255, 0, 255 - f};
  }
}

Px Pixel(int x, int y, std::uint32_t& seed) {
  auto noise = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 24) % 17) - 8;
  };
  if (y < 8) {  // hue sweep, darker and lighter rows
    const Px h = Hue(x, kWidth);
    const int shade = y * 32;
    Px p;
    for (int c = 0; c < 3; ++c)
      p[c] = y < 4 ? h[c] * (255 - shade) / 255 : h[c] + (255 - h[c]) * (shade - 128) / 255;
    return p;
  }
  if (y < 12) {  // grey ramp, then corner cases of the matching table
    static const Px kSpecial[] = {{255, 255, 254}, {0, 0, 0},   {136, 136, 136}, {255, 0, 0},
                                  {0, 255, 0},     {0, 0, 255}, {254, 255, 255}, {17, 34, 51}};
    if (y == 11 && x < 8) return kSpecial[x];
    const int g = x * 255 / (kWidth - 1);
    return {g, g, g};
  }
  if (y < 32) {  // photographic: smooth gradients with noise
    const int r = x * 255 / (kWidth - 1), g = (y - 12) * 255 / 19, b = (x * 3 + y * 5) % 256;
    return {r + noise(), g + noise(), b + noise()};
  }
  if (y < 40) {  // flat label colours with black strokes
    static const Px kFlat[] = {{200, 30, 40}, {255, 255, 255}, {20, 90, 170}, {250, 210, 0}};
    if (x % 23 == 5 || (y == 35 && x > 40 && x < 70)) return {0, 0, 0};
    return kFlat[(x / 23) % 4];
  }
  if (y == 40 || y == 41) return {255, 255, 255};
  // Palette colours and the colours of the replacement list, in runs of three.
  static const Px kExact[] = {{0, 255, 255}, {255, 0, 255},  {255, 255, 0},  {0, 0, 0},
                              {0, 0, 255},   {0, 255, 0},    {255, 0, 0},    {2, 255, 255},
                              {255, 2, 255}, {255, 255, 2},  {2, 2, 2},      {1, 1, 1},
                              {10, 20, 30},  {250, 100, 50}, {255, 255, 255}};
  return kExact[(x / 3 + y) % 15];
}

}  // namespace

RgbImage MakeGoldenImage() {
  RgbImage im{kWidth, kHeight, {}};
  std::uint32_t seed = 12345;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int v : Pixel(x, y, seed))
        im.rgb.push_back(static_cast<std::uint8_t>(std::clamp(v, 0, 255)));
  return im;
}

std::optional<RgbImage> ReadPpm(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  if (!(f >> magic >> w >> h >> max) || magic != "P6" || max != 255 || w < 1 || h < 1 || w > 4096 ||
      h > 4096)
    return std::nullopt;
  f.get();
  RgbImage im{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
  if (!f.read(reinterpret_cast<char*>(im.rgb.data()), static_cast<std::streamsize>(im.rgb.size())))
    return std::nullopt;
  return im;
}

bool WritePpm(const std::string& path, const RgbImage& im) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << "P6\n" << im.width << " " << im.height << "\n255\n";
  f.write(reinterpret_cast<const char*>(im.rgb.data()),
          static_cast<std::streamsize>(im.rgb.size()));
  return static_cast<bool>(f.flush());
}

}  // namespace vtx52::cc::testing
