// Renders a test chart through libvtx52cc and simulates the printed dots, for reviewing the
// colour tables by eye. Usage: vtx52_cc_proof OUT.png — the top half of each band is the chart,
// the bottom half the print (ink dots averaged over 4 × 4).
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "plot.h"
#include "vtx52/mcc4.h"

namespace {

using vtx52::cc::gen::Canvas;
using vtx52::cc::gen::Colour;

constexpr int kWidth = 1024, kBand = 64, kBands = 5;

Colour Hue(int x) {
  const int h = x * 1530 / kWidth, f = h % 255;
  switch (h / 255) {
    case 0:
      return {255, std::uint8_t(f), 0};
    case 1:
      return {std::uint8_t(255 - f), 255, 0};
    case 2:
      return {0, 255, std::uint8_t(f)};
    case 3:
      return {0, std::uint8_t(255 - f), 255};
    case 4:
      return {std::uint8_t(f), 0, 255};
    default:
      return {255, 0, std::uint8_t(255 - f)};
  }
}

// Bands: hues, hues towards white, hues towards black, a grey ramp, skin and label colours.
Colour Chart(int x, int band) {
  const Colour h = Hue(x);
  auto mix = [](Colour a, Colour b, int t) {
    Colour o;
    for (int c = 0; c < 3; ++c) o[c] = std::uint8_t((a[c] * (255 - t) + b[c] * t) / 255);
    return o;
  };
  const auto g = static_cast<std::uint8_t>(x * 255 / (kWidth - 1));
  static const Colour kPatches[8] = {{233, 190, 160}, {198, 134, 100}, {141, 85, 60},
                                     {200, 30, 40},   {20, 90, 170},   {250, 210, 0},
                                     {0, 150, 70},    {120, 120, 120}};
  switch (band) {
    case 0:
      return h;
    case 1:
      return mix(h, {255, 255, 255}, 150);
    case 2:
      return mix(h, {0, 0, 0}, 130);
    case 3:
      return {g, g, g};
    default:
      return kPatches[x * 8 / kWidth];
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
    return 2;
  }
  std::array<std::uint8_t, vtx52::mcc4::kParamsSize> rec{};
  vtx52::mcc4::ParamsView p(rec.data());
  p.set_planeCount(4), p.set_gammaSelect(2), p.set_halftoneMethod(3), p.set_mediaCode(0x01010001);
  p.set_matchingVariant(1), p.set_width(kWidth), p.set_inputFormat(vtx52::mcc4::kInputRgb);
  Mcc4Context* ctx = MCC4Init(rec.data());
  if (!ctx) return 1;
  Canvas out(kWidth / 4, kBands * kBand / 2, {255, 255, 255});
  // Printed ink colours on white stock, as fractions of the light they let through.
  static const double kInk[4][3] = {
      {0.0, 0.68, 0.94}, {0.93, 0.0, 0.55}, {1.0, 0.95, 0.0}, {0.14, 0.12, 0.13}};
  std::vector<double> acc(kWidth / 4 * 3);
  const std::size_t rowBytes = (kWidth + 7) / 8;
  std::uint32_t line = 0;
  for (int band = 0; band < kBands; ++band)
    for (int y = 0; y < kBand; ++y, ++line) {
      std::vector<std::uint8_t> src(kWidth * 3), dst(4 * rowBytes, 0);
      for (int x = 0; x < kWidth; ++x) {
        const Colour c = Chart(x, band);
        for (int k = 0; k < 3; ++k) src[3 * x + k] = c[k];
      }
      p.set_lineNumber(line);
      if (MCC4Execution(ctx, src.data(), dst.data()) != 1) return 1;
      if (y % 4 == 0) std::fill(acc.begin(), acc.end(), 0.0);
      for (int x = 0; x < kWidth; ++x) {
        double light[3] = {1, 1, 1};
        for (int k = 0; k < 4; ++k)
          if ((dst[k * rowBytes + x / 8] >> (7 - x % 8)) & 1)
            for (int c = 0; c < 3; ++c) light[c] *= kInk[k][c];
        for (int c = 0; c < 3; ++c) acc[(x / 4) * 3 + c] += light[c] / 16;
      }
      if (y % 4 != 3) continue;
      const int oy = band * kBand / 2 + y / 4;
      for (int x = 0; x < kWidth / 4; ++x) {
        Colour print;
        for (int c = 0; c < 3; ++c) print[c] = std::uint8_t(std::min(255.0, acc[x * 3 + c] * 255));
        out.Set(x, oy, Chart(x * 4, band));
        out.Set(x, oy + kBand / 4, print);
      }
    }
  MCC4Close(ctx);
  return out.WritePng(argv[1]) ? 0 : 1;
}
