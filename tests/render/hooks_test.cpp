// Drawing hooks: pattern phase across bands, brush realization, stretch mode override and the
// refusal to draw without pixels.
#include <gtest/gtest.h>

#include "driver_fixture.h"

namespace vtx52::render::testing {
namespace {

using HooksTest = DriverTest;
using engine::Brush;

// A 1-pixel-wide pattern of `rows` distinct grey rows.
struct Pattern {
  // The bitmap is 1 pixel wide with a 4-byte stride, and the first three bytes of row y are set to
  // 40 x y, so rows 0 to 4 read 0, 40, 80, 120 and 160 and any sampled row names itself by its
  // first byte.
  explicit Pattern(std::int32_t rows) {
    surface =
        engine::EngCreateBitmap({1, rows}, 4, engine::BMF_32BPP, engine::BMF_TOPDOWN, nullptr);
    so = engine::EngLockSurface(surface);
    for (std::int32_t y = 0; y < rows; ++y)
      std::memset(static_cast<std::uint8_t*>(so->pvBits) + 4 * y, 40 * y, 3);
  }
  // Deleting the surface here means `so` must not be used once the Pattern is gone.
  ~Pattern() { engine::EngDeleteSurface(surface); }
  HSURF surface;
  SURFOBJ* so;
};

// ASSERT_EQ inside a void helper only returns from the helper, so a failed blit is reported but
// the calling test keeps running.
void FillBand(SURFOBJ* so, BRUSHOBJ* brush) {
  RECTL all{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
  POINTL origin{0, 0};
  ASSERT_EQ(DrvBitBlt(so, nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr, brush,
                      &origin, engine::ROP4_PATCOPY),
            1);
}

TEST_F(HooksTest, PatternStaysInPhaseAcrossBands) {
  ASSERT_TRUE(Enable());
  // 114 mod 5 = 4, so consecutive bands start at different rows of the pattern; a fill that
  // restarted the pattern at each band would break the y % 5 check below.
  Pattern pattern(5);  // 114 is not a multiple of 5
  auto brush = Brush::Pattern(pattern.so, &engine_device);
  ASSERT_EQ(DrvStartDoc(so, u"doc", 1), 1);
  ASSERT_EQ(DrvStartPage(so), 1);
  POINTL o;
  ASSERT_EQ(DrvStartBanding(so, &o), 1);
  // DrvNextBand writes x = -1 once no band is left.
  while (o.x != -1) {
    FillBand(so, &brush);
    ASSERT_EQ(DrvNextBand(so, &o), 1);
  }
  ASSERT_EQ(world.pages.size(), 1u);
  const auto& page = world.pages[0];
  // Column 0 of every row of the rebuilt page must show pattern row y % 5, including the rows on
  // either side of each band join.
  for (std::int32_t y = 0; y < world.page_height; ++y)
    ASSERT_EQ(page[4 * static_cast<std::size_t>(y) * world.page_width], 40 * (y % 5))
        << "row " << y;
  // The realization the driver made: hatch, pattern width and height.
  ASSERT_NE(brush.pvRbrush, nullptr);
  const auto* real = static_cast<const std::uint8_t*>(brush.pvRbrush);
  // Width 1 and height 5 match the Pattern bitmap the brush was made from.
  EXPECT_EQ(LoadLe32(real + 4), 1u);
  EXPECT_EQ(LoadLe32(real + 8), 5u);
}

TEST_F(HooksTest, FlippedOriginFollowsTheBandFormula) {
  // rotate180 in the settings, set before Enable, is what makes the record report brushFlip 1.
  Settings().set_rotate180(1);
  ASSERT_TRUE(Enable());
  EXPECT_EQ(Record().brushFlip(), 1);
  Pattern pattern(5);
  auto brush = Brush::Pattern(pattern.so, &engine_device);
  // Band 2 of 31 (114 rows): a = 228 mod 5 = 3, y = 3 - 5 = -2: the first row shows row 2.
  Record().set_bandNumber(2);
  FillBand(so, &brush);
  // 80 is pattern row 2.
  EXPECT_EQ(static_cast<std::uint8_t*>(so->pvBits)[0], 80);
  // Last band (30): a = 3420 mod 5 = 0, y = -5, then (-5 + 3528 - 31 x 114) mod 5 = -1.
  Record().set_bandNumber(30);
  FillBand(so, &brush);
  // 40 is pattern row 1.
  EXPECT_EQ(static_cast<std::uint8_t*>(so->pvBits)[0], 40);
}

TEST_F(HooksTest, EmptyPatternAndSolidBrushesDraw) {
  ASSERT_TRUE(Enable());
  Record().set_bandNumber(3);
  Pattern pattern(2);
  auto brush = Brush::Pattern(pattern.so, &engine_device);
  // Twenty zero bytes claim hatch 0 and a 0 x 0 pattern; FillBand still requires the blit to
  // return 1.
  std::uint8_t real[20] = {};  // a realization claiming a 0 x 0 pattern
  brush.pvRbrush = real;
  FillBand(so, &brush);
  brush.pvRbrush = nullptr;
  auto solid = Brush::Solid(0x0000FF);  // red
  // The solid fill over the same band must leave byte 0 at 0xFF and byte 1 at 0, whatever the
  // empty pattern did.
  FillBand(so, &solid);
  const auto* px = static_cast<const std::uint8_t*>(so->pvBits);
  EXPECT_EQ(px[0], 0xFF);
  EXPECT_EQ(px[1], 0x00);
}

// No Enable: realizing a brush here needs no device.
TEST_F(HooksTest, RealizeBrushTranslatesColours) {
  Pattern pattern(3);
  const std::uint32_t colours[2] = {0x111111, 0x222222};
  engine::XLATEOBJ xlate{2, colours};
  Brush brush;
  ASSERT_EQ(DrvRealizeBrush(&brush, nullptr, pattern.so, nullptr, &xlate, 7), 1);
  const auto* real = static_cast<const std::uint8_t*>(brush.pvRbrush);
  // Offset 0 keeps the hatch passed in (7), and offsets 12 and 16 hold the translation table's two
  // colours in reverse order.
  EXPECT_EQ(LoadLe32(real), 7u);
  EXPECT_EQ(LoadLe32(real + 12), 0x222222u);
  EXPECT_EQ(LoadLe32(real + 16), 0x111111u);
  Brush none;
  // A null pattern surface makes realization fail with 0.
  EXPECT_EQ(DrvRealizeBrush(&none, nullptr, nullptr, nullptr, nullptr, 0), 0);
}

// Stretches a black-and-white pair of pixels over four and returns the red values.
std::vector<int> Stretch(SURFOBJ* so, std::uint32_t mode) {
  // Black then white, each with alpha 0xFF; stretched from 2 to 4 pixels wide, each source pixel
  // covers two destination pixels.
  std::uint8_t pixels[8] = {0, 0, 0, 0xFF, 255, 255, 255, 0xFF};
  HSURF s = engine::EngCreateBitmap({2, 1}, 8, engine::BMF_32BPP, 0, pixels);
  RECTL dest{0, 0, 4, 1}, source{0, 0, 2, 1};
  EXPECT_EQ(DrvStretchBlt(so, engine::EngLockSurface(s), nullptr, nullptr, nullptr, nullptr,
                          nullptr, &dest, &source, nullptr, mode),
            1);
  engine::EngDeleteSurface(s);
  const auto* px = static_cast<const std::uint8_t*>(so->pvBits);
  // Byte 0 of each 4-byte destination pixel is returned.
  return {px[0], px[4], px[8], px[12]};
}

TEST_F(HooksTest, StretchModeIgnoreFlagForcesHalftone) {
  ASSERT_TRUE(Enable());
  // COLORONCOLOR replicates pixels with no blending: 0, 0, 255, 255.
  EXPECT_EQ(Stretch(so, engine::COLORONCOLOR), (std::vector<int>{0, 0, 255, 255}));
  // The device is released and enabled again so the dword set next is in place when the new device
  // is made.
  Release();
  world.dwords["APGI_BSTRETCHMODEIGNOREFLAG"] = 1;
  ASSERT_TRUE(Enable());
  const auto smooth = Stretch(so, engine::COLORONCOLOR);
  // With the flag set, COLORONCOLOR is overridden by halftoning, so the two inner pixels blend
  // between black and white.
  EXPECT_GT(smooth[1], 0);
  EXPECT_LT(smooth[2], 255);
}

TEST_F(HooksTest, BlitsNeedPixels) {
  ASSERT_TRUE(Enable());
  SURFOBJ empty;
  RECTL r{0, 0, 1, 1};
  POINTL p{0, 0};
  // Each blit with a pixel-less surface as destination or source must return 0.
  EXPECT_EQ(DrvBitBlt(&empty, so, nullptr, nullptr, nullptr, &r, &p, nullptr, nullptr, nullptr,
                      engine::ROP4_SRCCOPY),
            0);
  EXPECT_EQ(DrvStretchBlt(so, &empty, nullptr, nullptr, nullptr, nullptr, nullptr, &r, &r, nullptr,
                          engine::HALFTONE),
            0);
  EXPECT_EQ(DrvStrokeAndFillPath(&empty, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, 0, 0),
            0);
  // Stroking onto a surface with pixels returns 1 even with every other argument null.
  EXPECT_EQ(DrvStrokePath(so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 1);
}

}  // namespace
}  // namespace vtx52::render::testing
