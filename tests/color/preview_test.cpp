// MCC4Preview: result codes and the adjustments on small bitmaps.
#include <gtest/gtest.h>

#include "open_tables.h"
#include "params.h"
#include "tables.h"

namespace vtx52::cc::testing {
namespace {

using Preview = std::array<std::uint8_t, mcc4::kPreviewParamsSize>;

// A packed bitmap of w × h pixels, all (blue, green, red) = px.
std::vector<std::uint8_t> Bitmap(std::int32_t w, std::int32_t h, std::array<std::uint8_t, 3> px) {
  // Each row is 3 bytes a pixel rounded up to a multiple of 4 (width 3 → 12). A negative width
  // counts as 0 and a negative height (top-down) by its size, so broken headers can still be
  // built.
  const std::size_t stride = (static_cast<std::size_t>(w > 0 ? w : 0) * 3 + 3) & ~std::size_t{3};
  // A 40-byte info header followed directly by the pixels, with no file header in front.
  std::vector<std::uint8_t> b(40 + stride * static_cast<std::size_t>(h < 0 ? -h : h), 0);
  StoreLe32(&b[0], 40);
  StoreLe32(&b[4], static_cast<std::uint32_t>(w));
  StoreLe32(&b[8], static_cast<std::uint32_t>(h));
  StoreLe16(&b[12], 1);
  // Bit count 24 at offset 14; compression at 16 stays 0, which the packed case below changes.
  StoreLe16(&b[14], 24);
  for (std::size_t y = 0; y < static_cast<std::size_t>(h < 0 ? -h : h); ++y)
    for (std::int32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) b[40 + y * stride + 3 * x + c] = px[c];
  return b;
}

// Offsets into the preview block are the colour record's offsets minus 8, as in Set below.
Preview Params(std::int32_t gamma) {
  Preview p{};
  StoreLe32(&p[mcc4::ParamsView::k_gammaSelect - 8], static_cast<std::uint32_t>(gamma));
  return p;
}

void Set(Preview& p, std::size_t recordOffset, std::int32_t v) {
  StoreLe32(&p[recordOffset - 8], static_cast<std::uint32_t>(v));
}

// 0 for any null pointer, −1 for 8 bits, −2 for compression, −3 for gamma 4, −4 when source and
// destination are the same buffer (left unchanged), and 1 on success.
TEST(Preview, ResultCodes) {
  const auto good = Bitmap(2, 2, {1, 2, 3});
  std::vector<std::uint8_t> dst(good.size());
  const Preview p = Params(2);
  EXPECT_EQ(MCC4Preview(nullptr, dst.data(), p.data()), 0);
  EXPECT_EQ(MCC4Preview(good.data(), nullptr, p.data()), 0);
  EXPECT_EQ(MCC4Preview(good.data(), dst.data(), nullptr), 0);
  auto bits8 = good;
  StoreLe16(&bits8[14], 8);
  EXPECT_EQ(MCC4Preview(bits8.data(), dst.data(), p.data()), -1);
  auto packed = good;
  StoreLe32(&packed[16], 1);
  EXPECT_EQ(MCC4Preview(packed.data(), dst.data(), p.data()), -2);
  EXPECT_EQ(MCC4Preview(good.data(), dst.data(), Params(4).data()), -3);
  auto same = good;
  EXPECT_EQ(MCC4Preview(same.data(), same.data(), p.data()), -4);
  EXPECT_EQ(same, good);  // untouched
  EXPECT_EQ(MCC4Preview(good.data(), dst.data(), p.data()), 1);
}

TEST(Preview, RefusesNonsenseHeaders) {
  const Preview p = Params(1);
  std::vector<std::uint8_t> dst(4096);
  // Zero or negative widths, zero heights, and a dimension of 70000 in either direction (top-down
  // included) all give −5, as does a header size of 12.
  for (auto [w, h] : {std::pair{0, 2}, {-3, 2}, {2, 0}, {70000, 1}, {1, -70000}}) {
    auto b = Bitmap(1, 1, {0, 0, 0});
    StoreLe32(&b[4], static_cast<std::uint32_t>(w));
    StoreLe32(&b[8], static_cast<std::uint32_t>(h));
    EXPECT_EQ(MCC4Preview(b.data(), dst.data(), p.data()), -5) << w << "x" << h;
  }
  auto b = Bitmap(1, 1, {0, 0, 0});
  StoreLe32(&b[0], 12);
  EXPECT_EQ(MCC4Preview(b.data(), dst.data(), p.data()), -5);
}

TEST(Preview, GammaDensityInkGammaAndContrastPerChannel) {
  // Gamma select 2 reads the GAMMA resource 128 and select 1 reads 127. Pixels are blue, green,
  // red, so dst[40] is blue and dst[42] is red.
  const auto gamma = FindResource("GAMMA", 128);
  const auto src = Bitmap(1, -1, {100, 150, 200});
  std::vector<std::uint8_t> dst(src.size());
  Preview p = Params(2);
  ASSERT_EQ(MCC4Preview(src.data(), dst.data(), p.data()), 1);
  EXPECT_EQ(dst[40], gamma[100]);
  EXPECT_EQ(dst[42], gamma[200]);
  // Cyan density 30 and black 30 are limited to 50: red loses half its distance to white.
  Set(p, mcc4::ParamsView::k_densityCyan, 30);
  Set(p, mcc4::ParamsView::k_densityBlack, 30);
  ASSERT_EQ(MCC4Preview(src.data(), dst.data(), p.data()), 1);
  EXPECT_EQ(dst[42], gamma[200] - 50 * (255 - gamma[200]) / 100);
  // Blue only gets black's 30, since its own ink density is 0.
  EXPECT_EQ(dst[40], std::max(0, gamma[100] - 30 * (255 - gamma[100]) / 100));  // limited at 0
}

TEST(Preview, InkGammaKeepsWhiteWhite) {
  const auto src = Bitmap(1, 1, {255, 255, 255});
  std::vector<std::uint8_t> dst(src.size());
  // Both the neutral 100 and a raised 150 leave a white pixel at 255.
  for (std::int32_t g : {100, 150}) {
    Preview p = Params(1);
    Set(p, mcc4::ParamsView::k_inkGamma, g);
    ASSERT_EQ(MCC4Preview(src.data(), dst.data(), p.data()), 1);
    EXPECT_EQ(dst[40], 255) << g;
  }
}

TEST(Preview, SharpeningLeavesTheBorderAndTintSkipsWhite) {
  // 3 × 3 pixels of 200 make rows of 9 bytes padded to 12. The centre pixel starts at 40 + 12 + 3.
  auto src = Bitmap(3, 3, {200, 200, 200});
  src[40 + 12 + 3] = 100;  // centre pixel, blue (rows of 12 bytes)
  std::vector<std::uint8_t> dst(src.size());
  Preview p = Params(1);
  Set(p, mcc4::ParamsView::k_sharpness, 3);
  // Level 3 leaves the border pixels at their input and drives the centre below zero, where it is
  // held at 0 before gamma.
  ASSERT_EQ(MCC4Preview(src.data(), dst.data(), p.data()), 1);
  const auto gamma = FindResource("GAMMA", 127);
  EXPECT_EQ(dst[40], gamma[200]);
  EXPECT_EQ(dst[40 + 12 + 3], gamma[0]);  // 9 × 100 − 8 × 200 < 0
  const auto white = Bitmap(1, 1, {255, 255, 255});
  Preview t = Params(1);
  // Mono tint with tint select 2 still leaves white at 255 in all three channels.
  Set(t, mcc4::ParamsView::k_monoTint, 1);
  Set(t, mcc4::ParamsView::k_tintSelect, 2);
  std::vector<std::uint8_t> out(white.size());
  ASSERT_EQ(MCC4Preview(white.data(), out.data(), t.data()), 1);
  EXPECT_EQ(out[40] & out[41] & out[42], 255);
}

}  // namespace
}  // namespace vtx52::cc::testing
