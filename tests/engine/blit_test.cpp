// The engine's blits: clipping, raster operations, halftoning onto 1-bit surfaces, stretching
// and the drawing calls.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vtx52/engine/engine.h"

namespace vtx52::engine {
namespace {

// A surface that deletes itself.
struct Surf {
  // At 32 bpp the stride is 4 bytes per pixel. At 1 bpp a row's bytes are rounded up to a multiple
  // of 4: width 10 needs 2 bytes and gets 4, width 64 gets 8.
  Surf(std::int32_t w, std::int32_t h, std::uint32_t format = BMF_32BPP) {
    const std::int32_t stride = format == BMF_32BPP ? 4 * w : ((w + 7) / 8 + 3) / 4 * 4;
    handle = EngCreateBitmap({w, h}, stride, format, BMF_TOPDOWN, nullptr);
    so = EngLockSurface(handle);
  }
  ~Surf() { EngDeleteSurface(handle); }
  // This addresses pixel (x, y) on a 32-bit surface; the tests compare channel 0.
  std::uint8_t* Px(std::int32_t x, std::int32_t y) const {
    return static_cast<std::uint8_t*>(so->pvBits) + y * so->lDelta + 4 * x;
  }
  // Bits are packed most significant first: x = 13 is bit 2 of byte 1.
  bool Bit(std::int32_t x, std::int32_t y) const {
    const auto* row = static_cast<const std::uint8_t*>(so->pvBits) + y * so->lDelta;
    return (row[x / 8] >> (7 - x % 8)) & 1;
  }
  // Every byte is set, so all three channels and the fourth byte get the same value.
  void Fill(std::uint8_t grey) { std::memset(so->pvBits, grey, so->cjBits); }
  HSURF handle;
  SURFOBJ* so;
};

TEST(EngineSurface, RefusesImpossibleBitmaps) {
  EXPECT_EQ(EngCreateBitmap({0, 5}, 4, BMF_32BPP, 0, nullptr), nullptr);
  // Ten 32-bit pixels need 40 bytes per row.
  EXPECT_EQ(EngCreateBitmap({10, 5}, 39, BMF_32BPP, 0, nullptr), nullptr) << "stride too small";
  EXPECT_EQ(EngCreateBitmap({10, 5}, 40, 3, 0, nullptr), nullptr) << "unknown format";
  // A 4 MiB row times 4096 rows is 16 GiB.
  EXPECT_EQ(EngCreateBitmap({1 << 20, 1 << 12}, 4 << 20, BMF_32BPP, 0, nullptr), nullptr)
      << "over 2 GB";
}

TEST(EngineBlit, CopyIsClippedToTargetSourceAndClip) {
  Surf src(4, 4), dst(6, 6);
  src.Fill(0x10);
  dst.Fill(0xFF);
  // The target spans -2..10 with the source origin at -2, so dst x maps to src x. The 4 x 4 source
  // covers dst 0..4, the clip 1..5 and the surface 0..6, which leaves 1..4 on each axis.
  RECTL r{-2, -2, 10, 10};
  POINTL p{-2, -2};
  CLIPOBJ clip;
  clip.iDComplexity = DC_RECT;
  clip.rclBounds = {1, 1, 5, 5};
  ASSERT_EQ(EngBitBlt(dst.so, src.so, nullptr, &clip, nullptr, &r, &p, nullptr, nullptr, nullptr,
                      ROP4_SRCCOPY),
            1);
  for (std::int32_t y = 0; y < 6; ++y)
    for (std::int32_t x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && y >= 1 && x < 4 && y < 4;  // clip and the 4 x 4 source
      EXPECT_EQ(dst.Px(x, y)[0], inside ? 0x10 : 0xFF) << x << "," << y;
    }
}

TEST(EngineBlit, RopTable) {
  struct Case {
    std::uint32_t rop;
    std::uint8_t dst, src, expected;
  };
  // The expected values follow from the bytes: F0 & 3C = 30, and code EEEE gives F0 | 3C = FC.
  for (const Case c : {Case{ROP4_SRCCOPY, 0xF0, 0x3C, 0x3C}, Case{ROP4_SRCAND, 0xF0, 0x3C, 0x30},
                       Case{0xEEEE, 0xF0, 0x3C, 0xFC}, Case{ROP4_BLACKNESS, 0xF0, 0x3C, 0x00},
                       Case{ROP4_WHITENESS, 0xF0, 0x3C, 0xFF}}) {
    Surf src(1, 1), dst(1, 1);
    src.Fill(c.src);
    dst.Fill(c.dst);
    RECTL r{0, 0, 1, 1};
    POINTL p{0, 0};
    ASSERT_EQ(EngBitBlt(dst.so, src.so, nullptr, nullptr, nullptr, &r, &p, nullptr, nullptr,
                        nullptr, c.rop),
              1);
    EXPECT_EQ(dst.Px(0, 0)[0], c.expected) << std::hex << c.rop;
  }
  Surf dst(1, 1);
  RECTL r{0, 0, 1, 1};
  // No source is given, and 0x6666 is not an operation the engine accepts, so the call returns 0.
  EXPECT_EQ(EngBitBlt(dst.so, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr,
                      nullptr, 0x6666),
            0)
      << "an unknown operation is refused, not drawn as something else";
}

TEST(EngineHalftone, GreyLevelsBecomeTheirShareOfWhiteDots) {
  for (const int grey : {0, 64, 128, 192, 255}) {
    Surf src(64, 64), dst(64, 64, BMF_1BPP);
    src.Fill(static_cast<std::uint8_t>(grey));
    RECTL r{0, 0, 64, 64};
    POINTL p{0, 0};
    ASSERT_EQ(EngBitBlt(dst.so, src.so, nullptr, nullptr, nullptr, &r, &p, nullptr, nullptr,
                        nullptr, ROP4_SRCCOPY),
              1);
    int white = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) white += dst.Bit(x, y);
    // A 64 x 64 target has 4096 dots, so the allowed 0.02 is about 82 dots; grey 128 expects about
    // 2056 white dots.
    EXPECT_NEAR(white / 4096.0, grey / 255.0, 0.02) << "grey " << grey;
  }
}

TEST(EngineHalftone, BandsJoinWithoutSeams) {
  // One 32-row surface against two 16-row bands with their page origins.
  Surf src(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) std::memset(src.Px(x, y), 4 * (x + y), 3);
  Surf whole(32, 32, BMF_1BPP), band(32, 16, BMF_1BPP);
  RECTL r{0, 0, 32, 32};
  POINTL p{0, 0};
  ASSERT_EQ(EngBitBlt(whole.so, src.so, nullptr, nullptr, nullptr, &r, &p, nullptr, nullptr,
                      nullptr, ROP4_SRCCOPY),
            1);
  for (int b = 0; b < 2; ++b) {
    // With the band's page origin at row 16 * b, band row y must halftone exactly as page row y +
    // 16 * b. The source point bp gives src the same offset.
    SetBandOrigin(band.so, {0, 16 * b});
    RECTL br{0, 0, 32, 16};
    POINTL bp{0, 16 * b};
    ASSERT_EQ(EngBitBlt(band.so, src.so, nullptr, nullptr, nullptr, &br, &bp, nullptr, nullptr,
                        nullptr, ROP4_SRCCOPY),
              1);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x)
        ASSERT_EQ(band.Bit(x, y), whole.Bit(x, y + 16 * b)) << x << "," << y;
  }
}

TEST(EngineStretch, NearestAndSmoothSampling) {
  Surf src(2, 2), dst(1, 1), big(4, 1);
  std::memset(src.Px(0, 0), 0, 3);
  std::memset(src.Px(1, 0), 100, 3);
  std::memset(src.Px(0, 1), 200, 3);
  std::memset(src.Px(1, 1), 40, 3);
  RECTL d{0, 0, 1, 1}, s{0, 0, 2, 2};
  // Shrinking 2 x 2 to 1 x 1 in HALFTONE mode gives (0 + 100 + 200 + 40) / 4 = 85.
  ASSERT_EQ(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s,
                          nullptr, HALFTONE),
            1);
  EXPECT_EQ(dst.Px(0, 0)[0], 85) << "halftone reduction averages the four pixels";
  RECTL wide{-2, 0, 2, 1}, row{0, 0, 2, 1};
  // The two top-row source pixels spread over target x -2..2, two target pixels each. x -2 and -1
  // take 0 and fall off the surface, while x 0 and 1 take 100.
  ASSERT_EQ(EngStretchBlt(big.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &wide, &row,
                          nullptr, COLORONCOLOR),
            1);
  EXPECT_EQ(big.Px(0, 0)[0], 100) << "the left half lies outside the target";
  EXPECT_EQ(big.Px(1, 0)[0], 100);
  RECTL outside{0, 0, 3, 3};
  // A 3 x 3 source rectangle reaches past the 2 x 2 source.
  EXPECT_EQ(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &outside,
                          nullptr, HALFTONE),
            0)
      << "a source rectangle beyond the source is refused";
}

TEST(EngineDraw, PathsLinesAndTextBoxes) {
  Surf dst(10, 10);
  dst.Fill(0xFF);
  BRUSHOBJ black;
  black.iSolidColor = 0;
  const POINTL square[] = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
  PATHOBJ path{square, 4};
  // The fill covers x and y 2..5; the square's right and bottom edges are excluded.
  ASSERT_EQ(EngFillPath(dst.so, &path, nullptr, &black, nullptr, 0, FP_ALTERNATEMODE), 1);
  EXPECT_EQ(dst.Px(3, 3)[0], 0);
  EXPECT_EQ(dst.Px(6, 6)[0], 0xFF) << "the right and bottom edges are outside";
  ASSERT_EQ(EngLineTo(dst.so, nullptr, &black, 0, 9, 9, 9, nullptr, 0), 1);
  EXPECT_EQ(dst.Px(0, 9)[0], 0);
  EXPECT_EQ(dst.Px(9, 9)[0], 0xFF) << "the end point is not drawn";
  RECTL box{8, 0, 10, 2};
  // No string is given. box and black are passed where the opaque rectangle and its brush go, and
  // pixel (9, 1) lies inside box.
  ASSERT_EQ(
      EngTextOut(dst.so, nullptr, nullptr, nullptr, nullptr, &box, nullptr, &black, nullptr, 0), 1);
  EXPECT_EQ(dst.Px(9, 1)[0], 0);
}

}  // namespace
}  // namespace vtx52::engine
