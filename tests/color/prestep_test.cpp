// Chroma boost, grey with tint and sharpening with its one-line delay.
#include <gtest/gtest.h>

#include "open.h"
#include "params.h"
#include "prestep.h"

namespace vtx52::cc::testing {
namespace {

TEST(ChromaBoost, PixelCases) {
  const struct {
    int in[3], out[3];
  } kCases[] = {
      {{255, 255, 255}, {255, 255, 255}}, {{0, 0, 0}, {0, 0, 0}},
      {{100, 100, 100}, {100, 100, 100}},                              // grey stays grey
      {{200, 100, 50}, {217, 97, 37}},    {{255, 0, 0}, {255, 0, 0}},  // capped at 255 and 0
      {{110, 100, 100}, {115, 98, 98}},                                // small chroma, gain 170 %
  };
  for (const auto& c : kCases) {
    const Rgb o = BoostPixel(c.in[0], c.in[1], c.in[2]);
    EXPECT_EQ((std::array<int, 3>{o.r, o.g, o.b}),
              (std::array<int, 3>{c.out[0], c.out[1], c.out[2]}))
        << c.in[0] << "," << c.in[1] << "," << c.in[2];
  }
}

TEST(GreyWithTint, TintsGreyButNotWhite) {
  std::uint8_t r[3] = {255, 100, 200}, g[3] = {255, 100, 10}, b[3] = {255, 100, 250};
  const std::int8_t tint[3] = {30, -30, -30};
  GreyTintLine(r, g, b, 3, tint);
  EXPECT_EQ((std::array<int, 3>{r[0], g[0], b[0]}), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ((std::array<int, 3>{r[1], g[1], b[1]}), (std::array<int, 3>{130, 70, 70}));
  // Y of (200, 10, 250) = (245000 + 24040 + 116750) >> 12 = 94.
  EXPECT_EQ((std::array<int, 3>{r[2], g[2], b[2]}), (std::array<int, 3>{124, 64, 64}));
}

// Runs lines of a constant grey through the sharpening of level 1, width 4.
std::vector<std::array<int, 4>> SharpenGreyLines(std::initializer_list<int> greys) {
  Record rec = DefaultRecord(4);
  mcc4::ParamsView(rec.data()).set_sharpness(1);
  auto ctx = OpenContext(rec.data());
  std::vector<std::array<int, 4>> out;
  std::uint32_t line = 0;
  for (int grey : greys) {
    for (int p = 0; p < 3; ++p)
      for (int x = 0; x < 4; ++x) ctx->rgb[p * ctx->capacity + x] = static_cast<std::uint8_t>(grey);
    EXPECT_TRUE(SharpenLine(*ctx, 4, line++, 1));
    out.push_back({ctx->rgb[0], ctx->rgb[1], ctx->rgb[2], ctx->rgb[3]});
  }
  return out;
}

TEST(Sharpening, OutputLagsOneLineAndStartsBelowWhite) {
  // Line 0 passes; the next call gives line 0 sharpened against the white line above it
  // ((13 × 100 − 3 × 255 − 2 × 100 − 3 × 50) / 5 = 37); then line 1 sharpened. Edge pixels
  // keep their value.
  const auto out = SharpenGreyLines({100, 50, 50});
  EXPECT_EQ(out[0], (std::array<int, 4>{100, 100, 100, 100}));
  EXPECT_EQ(out[1], (std::array<int, 4>{100, 37, 37, 100}));
  EXPECT_EQ(out[2], (std::array<int, 4>{50, 20, 20, 50}));
}

TEST(Sharpening, RefusesUnknownLevelOrMissingBuffers) {
  Record rec = DefaultRecord(4);
  mcc4::ParamsView(rec.data()).set_sharpness(1);
  auto ctx = OpenContext(rec.data());
  EXPECT_FALSE(SharpenLine(*ctx, 4, 0, 4));
  Record plain = DefaultRecord(4);
  auto none = OpenContext(plain.data());
  EXPECT_FALSE(SharpenLine(*none, 4, 0, 1));
}

}  // namespace
}  // namespace vtx52::cc::testing
