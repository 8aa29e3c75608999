// Separation of chosen pixels into inks and duty: standard, replacement-aware, black-only,
// palette and ink input.
#include <gtest/gtest.h>

#include <functional>

#include "open.h"
#include "open_tables.h"
#include "params.h"
#include "separation.h"

namespace vtx52::cc::testing {
namespace {

using Inks = std::array<int, 4>;

Inks InksOf(const InkPixel& p) {
  return {p.ink[0], p.ink[1], p.ink[2], p.ink[3]};
}

// A setup with simple tables so that the arithmetic can be followed by hand: identity tone
// curves, constant under-colour additions `uc` and the given black generation.
struct SimpleSetup {
  Table identity{}, ucTable{}, bgTable{};
  std::uint8_t density[4][256]{};
  InkSetup k{};
  SimpleSetup(int uc, std::function<int(int)> bg) {
    for (int i = 0; i < 256; ++i) {
      identity[i] = static_cast<std::uint8_t>(i);
      ucTable[i] = static_cast<std::uint8_t>(uc);
      bgTable[i] = static_cast<std::uint8_t>(bg(i));
    }
    k.underColour = true;
    k.inkLimit = true;
    k.uc = k.um = k.uy = ucTable.data();
    k.bg = bgTable.data();
    for (int i = 0; i < 4; ++i) k.tone[i] = identity.data(), k.density[i] = identity.data();
    k.pureBlack = 255;
  }
};

TEST(StandardSeparation, WhiteBlackAndPrimaries) {
  SimpleSetup s(0, [](int) { return 0; });
  EXPECT_EQ(InksOf(SeparatePixel(s.k, 255, 255, 255)), (Inks{0, 0, 0, 0}));
  EXPECT_EQ(SeparatePixel(s.k, 255, 255, 255).duty, kNoDuty);
  EXPECT_EQ(InksOf(SeparatePixel(s.k, 0, 0, 0)), (Inks{0, 0, 0, 255}));
  EXPECT_EQ(SeparatePixel(s.k, 0, 0, 0).duty, kBlackDuty);
  // Red: the chroma-weighted form adds nothing at K = 0; the inks sum to exactly 510.
  EXPECT_EQ(InksOf(SeparatePixel(s.k, 255, 0, 0)), (Inks{0, 255, 255, 0}));
  EXPECT_EQ(SeparatePixel(s.k, 255, 0, 0).duty, kMixedDuty);
  EXPECT_EQ(InksOf(SeparatePixel(s.k, 0, 255, 255)), (Inks{255, 0, 0, 0}));
  EXPECT_EQ(SeparatePixel(s.k, 0, 255, 255).duty, kSingleDuty);
}

TEST(StandardSeparation, InkLimitScalesOnlyAbove510) {
  SimpleSetup over(0, [](int k) { return k + 1; });  // red then carries black 1: sum 511
  over.k.plainAlways = true;
  EXPECT_EQ(InksOf(SeparatePixel(over.k, 255, 0, 0)), (Inks{0, 254, 254, 0}));
  over.k.inkLimit = false;  // processFlags bit 1
  EXPECT_EQ(InksOf(SeparatePixel(over.k, 255, 0, 0)), (Inks{0, 255, 255, 1}));
}

TEST(StandardSeparation, GreyTakesThePlainFormAndColourTheWeightedOne) {
  SimpleSetup s(10, [](int) { return 0; });
  // Grey 100: K = 155 and no colour; plain addition of 10 each, black generation 0.
  EXPECT_EQ(InksOf(SeparatePixel(s.k, 100, 100, 100)), (Inks{10, 10, 10, 0}));
  // (50, 100, 200): K = 55, cyan 150, magenta 100, yellow 0; s = 150/255, f = 1.
  // cyan = 150 + trunc(55 s) + 10 = 192; magenta = 100 + trunc(2/3 × 55 s) + 10 (1 − s/3)
  // = 129; yellow = 10 (1 − s) = 4; black = trunc(55 s) = 32.
  EXPECT_EQ(InksOf(SeparatePixel(s.k, 50, 100, 200)), (Inks{192, 129, 4, 32}));
  s.k.plainAlways = true;
  EXPECT_EQ(InksOf(SeparatePixel(s.k, 50, 100, 200)), (Inks{160, 110, 10, 0}));
  s.k.underColour = false;  // deviceFlags 0x20
  EXPECT_EQ(InksOf(SeparatePixel(s.k, 50, 100, 200)), (Inks{150, 100, 0, 55}));
}

TEST(StandardSeparation, ContrastAndDensityBeforeTheGreyComponent) {
  SimpleSetup s(0, [](int k) { return k; });
  s.k.underColour = false;
  s.k.contrast = true;
  for (int v = 0; v < 256; ++v) s.k.contrastTable[v] = static_cast<std::uint8_t>(v / 2);
  EXPECT_EQ(InksOf(SeparatePixel(s.k, 200, 100, 100)), (Inks{0, 50, 50, 155}));
  s.k.contrast = false;
  const Table half = DensityTable(-50);
  s.k.anyDensity = true;
  s.k.density[1] = half.data();
  EXPECT_EQ(InksOf(SeparatePixel(s.k, 200, 100, 100)), (Inks{0, 50, 100, 55}));
}

// Whole lines through a context of the library's own tables.
class LineSeparation : public ::testing::Test {
 protected:
  std::unique_ptr<Mcc4Context> Open(std::function<void(mcc4::ParamsView&)> change) {
    rec_ = DefaultRecord(6);
    mcc4::ParamsView p(rec_.data());
    p.set_matchingMode(6);
    SetDuty(rec_, 200, 100);
    change(p);
    return OpenContext(rec_.data());
  }
  void Run(Mcc4Context& c, std::initializer_list<std::array<std::uint8_t, 3>> px) {
    std::size_t x = 0;
    for (const auto& p : px) {
      for (int k = 0; k < 3; ++k) c.rgb[k * c.capacity + x] = p[k];
      ++x;
    }
    c.inksUsed = 0;
    ASSERT_TRUE(SeparateLine(c, ReadLineSetup(mcc4::ParamsView(rec_.data()))));
  }
  static int Ink(const Mcc4Context& c, int plane, int x) {
    return c.separated[plane * c.capacity + x];
  }
  static int Duty(const Mcc4Context& c, int plane, int x) { return c.duty[plane * c.capacity + x]; }
  Record rec_;
};

TEST_F(LineSeparation, DutyAndInksUsed) {
  auto c = Open([](mcc4::ParamsView&) {});
  Run(*c,
      {{255, 255, 255}, {0, 255, 255}, {255, 0, 0}, {0, 0, 0}, {255, 255, 255}, {255, 255, 255}});
  EXPECT_EQ(c->inksUsed, 1u | 2u | 4u | 8u);
  EXPECT_EQ(Duty(*c, 0, 0), 0);    // white: duty untouched
  EXPECT_EQ(Duty(*c, 0, 1), 200);  // cyan alone: single duty
  EXPECT_EQ(Duty(*c, 1, 2), 100);  // red: magenta and yellow, mixed duty
  EXPECT_EQ(Duty(*c, 3, 3), 200);  // black
  EXPECT_EQ(Ink(*c, 3, 3), 255);
  Run(*c, {{255, 255, 255},
           {255, 255, 255},
           {255, 255, 255},
           {255, 255, 255},
           {255, 255, 255},
           {255, 255, 255}});
  EXPECT_EQ(c->inksUsed, 0u);
}

TEST_F(LineSeparation, ReplacementAwareKeepsMarkedDuty) {
  static const std::uint8_t list[] = {0x13, 0, 255, 255, 0, 255, 255, 0};
  auto c = Open([](mcc4::ParamsView& p) {
    p.set_replaceMode(1), p.set_replaceCount(1), p.set_replaceList(list);
  });
  Run(*c,
      {{0, 255, 255}, {255, 0, 0}, {0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}});
  EXPECT_EQ(Duty(*c, 0, 0), 165);  // replaced and marked
  EXPECT_EQ(Duty(*c, 3, 0), 165);
  EXPECT_EQ(Duty(*c, 1, 1), 100);
  EXPECT_EQ(c->replaced, 1);
}

TEST_F(LineSeparation, BlackOnlyUsesLuminanceGammaDensityAndTone) {
  auto c = Open([](mcc4::ParamsView& p) { p.set_planeCount(1), p.set_densityBlack(-20); });
  Run(*c, {{255, 255, 255},
           {0, 0, 0},
           {128, 128, 128},
           {255, 255, 255},
           {255, 255, 255},
           {255, 255, 255}});
  EXPECT_EQ(Ink(*c, 0, 0), 0);
  EXPECT_EQ(Ink(*c, 0, 1), 204);  // density table entry 255
  const int k = c->trc[768 + c->density[3][255 - c->gamma[128]]];
  EXPECT_EQ(Ink(*c, 0, 2), k);
  EXPECT_EQ(Duty(*c, 0, 2), 200);
  EXPECT_EQ(c->inksUsed, 1u);
}

TEST_F(LineSeparation, PaletteExactColours) {
  // Exactly 0x100, so the duty comes from the table of media type 1 (mixed 127).
  auto c = Open([](mcc4::ParamsView& p) { p.set_deviceFlags(0x100); });
  ASSERT_EQ(c->separation, Separation::kPalette);
  Run(*c, {{2, 255, 255}, {1, 1, 1}, {0, 0, 255}, {3, 3, 3}, {255, 255, 2}, {255, 255, 255}});
  const int expect[6][4] = {{255, 0, 0, 255}, {255, 255, 255, 255}, {255, 255, 0, 0},
                            {0, 0, 0, 0},     {0, 0, 255, 255},     {0, 0, 0, 0}};
  for (int x = 0; x < 6; ++x)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Ink(*c, k, x), expect[x][k]) << x << " plane " << k;
  EXPECT_EQ(Duty(*c, 0, 0), 127);  // two inks: mixed duty, so the inks print
  EXPECT_EQ(Duty(*c, 0, 3), 0);
}

TEST_F(LineSeparation, InkInputScalesByDutyOnce) {
  auto c = Open([](mcc4::ParamsView& p) { p.set_inputFormat(mcc4::kInputInkInterleaved); });
  const std::uint8_t src[6 * 4] = {255, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0,
                                   51,  0, 0, 0, 0,   0,   0, 0, 0, 0, 0, 0};
  c->inksUsed = 0;
  SeparateInkInput(*c, ReadLineSetup(mcc4::ParamsView(rec_.data())), src);
  EXPECT_EQ(Ink(*c, 0, 0), 200);
  EXPECT_EQ(Ink(*c, 0, 1), 100);
  EXPECT_EQ(Ink(*c, 1, 1), 100);
  EXPECT_EQ(Ink(*c, 0, 3), 40);
  EXPECT_EQ(Duty(*c, 0, 0), 255);
  EXPECT_EQ(c->inksUsed, 3u);
}

}  // namespace
}  // namespace vtx52::cc::testing
