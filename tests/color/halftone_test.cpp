// Halftoning of hand-made separated lines: the dither, both error diffusions, in both scan
// directions, with the spare bits of the last byte left at 0.
#include <gtest/gtest.h>

#include <bitset>

#include "diffusion.h"
#include "halftone.h"
#include "open.h"
#include "params.h"
#include "quad_diffusion.h"

namespace vtx52::cc::testing {
namespace {

class Halftoning : public ::testing::Test {
 protected:
  void Open(std::uint32_t method, std::uint32_t width, std::uint32_t planes = 4) {
    rec_ = DefaultRecord(width);
    mcc4::ParamsView p(rec_.data());
    p.set_halftoneMethod(method), p.set_planeCount(planes), p.set_matchingMode(6);
    ctx_ = OpenContext(rec_.data());
    ASSERT_TRUE(ctx_);
    width_ = width;
  }
  // Sets plane k's inks and a duty for every pixel of it.
  void Plane(int k, std::vector<int> inks, int duty = 255) {
    for (std::size_t x = 0; x < inks.size(); ++x) {
      ctx_->separated[k * ctx_->capacity + x] = static_cast<std::uint8_t>(inks[x]);
      ctx_->duty[k * ctx_->capacity + x] = static_cast<std::uint8_t>(duty);
    }
    ctx_->inksUsed |= 1u << k;
  }
  // Halftones line `line` into a destination prefilled with 0xEE; returns it.
  std::vector<std::uint8_t> Run(std::uint32_t line) {
    mcc4::ParamsView(rec_.data()).set_lineNumber(line);
    std::vector<std::uint8_t> dst(4 * ((width_ + 7) / 8), 0xEE);
    HalftoneLine(*ctx_, ReadLineSetup(mcc4::ParamsView(rec_.data())), dst.data());
    return dst;
  }
  std::uint8_t Row(const std::vector<std::uint8_t>& d, int k, int byte = 0) const {
    return d[k * ((width_ + 7) / 8) + byte];
  }
  std::int32_t Entry(int k, std::size_t i) { return ErrorRowEntry(*ctx_, k, i); }
  // Every entry of plane k's error row.
  std::vector<std::int32_t> Entries(int k) {
    std::vector<std::int32_t> v(ctx_->rowStride);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = Entry(k, i);
    return v;
  }
  enum class Content { kInked, kMostlyWhite, kRuns };
  struct FourPlaneLine {
    std::vector<int> ink[4], duty[4];
    std::uint32_t used = 0;  // planes with ink in the line; the others have none
  };
  void CheckFourPlanesAgainstTheLiteralReading(Content content);
  // Halftones one line of the open context and expects the dots and every row entry of the
  // literal reading, which `rows` (the row entries before the line) follow.
  void ExpectTheLiteralReading(std::uint32_t method, std::uint32_t line, const FourPlaneLine& in,
                               std::vector<std::int32_t> (&rows)[4]);
  Record rec_;
  std::unique_ptr<Mcc4Context> ctx_;
  std::uint32_t width_ = 0;
};

TEST_F(Halftoning, DitherPutsHalfTheTileAtInk128AndAllAtFullInk) {
  Open(1, 16);
  Plane(0, std::vector<int>(16, 128));
  Plane(1, std::vector<int>(16, 255));
  Plane(2, std::vector<int>(16, 255), 0);  // duty 0: nothing whatever the ink
  Plane(3, std::vector<int>(16, 128));
  int cyan = 0, black = 0;
  for (std::uint32_t line = 0; line < 16; ++line) {
    const auto d = Run(line);
    cyan +=
        static_cast<int>(std::bitset<8>(Row(d, 0)).count() + std::bitset<8>(Row(d, 0, 1)).count());
    black +=
        static_cast<int>(std::bitset<8>(Row(d, 3)).count() + std::bitset<8>(Row(d, 3, 1)).count());
    EXPECT_EQ(Row(d, 1), 0xFF);
    EXPECT_EQ(Row(d, 2), 0x00);
  }
  EXPECT_EQ(cyan, 128);
  EXPECT_EQ(black, 128);  // matrix 255 − D lies below 128 where D is 128 or more
  // Row 0 of D: 192 144 208 80 200 152 216 88 → dots where the entry is below 128.
  EXPECT_EQ(Run(0)[0], 0b00010001);
}

TEST_F(Halftoning, DitherOnlyProcessesPlanesWithInk) {
  Open(1, 5);
  Plane(2, {255, 255, 255, 255, 255});
  const auto d = Run(3);
  EXPECT_EQ(Row(d, 0), 0xEE);  // not written
  EXPECT_EQ(Row(d, 2), 0xF8);  // spare bits 0
}

TEST_F(Halftoning, DiffusionLeftToRightThenRightToLeft) {
  Open(2, 3);
  Plane(0, {128, 0, 200});
  // Line 0: 128 prints (error -127, whole part -126: next -63), 0 does not (-63), and 200
  // receives -31 and prints.
  const auto d0 = Run(0);
  EXPECT_EQ(Row(d0, 0), 0b10100000);
  EXPECT_EQ(Row(d0, 1), 0xEE);
  EXPECT_EQ(Entry(0, 2), -48 * 4096);  // 277 of pixel 0, 145 of pixel 1, 78 of pixel 2
  EXPECT_EQ(Entry(0, 3), -29 * 4096);
  EXPECT_EQ(Entry(0, 4), -23 * 4096);
  // Line 1 runs right to left: 200 - 23 prints, 0 - 38 - 29 does not, 128 - 33 - 48 does not.
  EXPECT_EQ(Row(Run(1), 0), 0b00100000);
}

TEST_F(Halftoning, FullInkPrintsEveryPixelAndSpareBitsStayClear) {
  for (std::uint32_t method : {1u, 2u, 3u}) {
    Open(method, 11);
    for (int k = 0; k < 4; ++k) Plane(k, std::vector<int>(11, 255));
    for (std::uint32_t line : {0u, 1u, 2u}) {
      const auto d = Run(line);
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Row(d, k, 0), 0xFF) << method << " line " << line;
        EXPECT_EQ(Row(d, k, 1), 0xE0) << method << " line " << line;
      }
    }
  }
}

// The four-lane pass after a wider line: what the wider line left past the new width must not
// reach the spare bits.
TEST_F(Halftoning, NarrowerLineAfterAWideOneKeepsSpareBitsClear) {
  for (std::uint32_t method : {2u, 3u}) {
    Open(method, 16);
    for (int k = 0; k < 2; ++k) Plane(k, std::vector<int>(16, 255));
    Run(0);
    mcc4::ParamsView(rec_.data()).set_width(3);
    width_ = 3;
    for (int k = 0; k < 2; ++k) Plane(k, std::vector<int>(3, 255));
    const auto d = Run(1);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(Row(d, k), 0xE0) << method << " plane " << k;
  }
}

TEST_F(Halftoning, DutyZeroPrintsNothing) {
  for (std::uint32_t method : {1u, 2u, 3u}) {
    Open(method, 8);
    for (int k = 0; k < 4; ++k) Plane(k, std::vector<int>(8, 255), 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Row(Run(0), k), 0) << method;
  }
}

TEST_F(Halftoning, JointDiffusionSharesOneDotBetweenCyanAndMagenta) {
  const struct {
    int cyan, magenta;
    std::uint8_t c, m;
  } kCases[] = {
      {100, 100, 0x00, 0x80},  // sum 200: one dot, magenta (cyan ≤ magenta, cyan below 128)
      {150, 150, 0x80, 0x00},  // sum 300: one dot, cyan
      {192, 192, 0x80, 0x80},  // sum 384: both
      {200, 50, 0x80, 0x00},   // cyan above magenta, magenta below 128: cyan
      {60, 60, 0x00, 0x00},    // sum 120: none
  };
  for (const auto& c : kCases) {
    Open(3, 1);
    Plane(0, {c.cyan});
    Plane(1, {c.magenta});
    const auto d = Run(0);
    EXPECT_EQ(Row(d, 0), c.c) << c.cyan << "/" << c.magenta;
    EXPECT_EQ(Row(d, 1), c.m) << c.cyan << "/" << c.magenta;
  }
}

TEST_F(Halftoning, JointDiffusionSpreadsPercentagesOfTheWholeError) {
  Open(3, 2);
  Plane(0, {100, 0});
  Plane(1, {0, 0});
  Run(0);
  // Cyan 100 without a dot: 49 to the next pixel (tC = 49 there, no dot), 28 below.
  const std::int32_t e0 = 100 * 4096, e1 = e0 * 49 / 100;
  EXPECT_EQ(Entry(0, 2), e0 * 28 / 100 + e1 * 14 / 100);
  EXPECT_EQ(Entry(0, 3), e1 * 28 / 100);
}

TEST_F(Halftoning, PlaneWithoutInkKeepsItsRowAndOutput) {
  Open(2, 4);
  Plane(3, {100, 100, 100, 100});
  Run(0);
  const std::vector<std::int32_t> before = Entries(3);
  ctx_->inksUsed = 0;
  Plane(0, {255, 0, 0, 0});
  const auto d = Run(1);
  EXPECT_EQ(Row(d, 3), 0xEE);
  EXPECT_EQ(Entries(3), before);
}

TEST_F(Halftoning, NarrowLinesInBothDirections) {
  for (std::uint32_t w : {1u, 2u, 3u}) {
    Open(2, w, 1);
    Plane(0, std::vector<int>(w, 255));
    for (std::uint32_t line : {0u, 1u, 2u, 3u})
      EXPECT_EQ(Row(Run(line), 0), static_cast<std::uint8_t>(0xFF00 >> w)) << w;
  }
}

}  // namespace
}  // namespace vtx52::cc::testing

namespace vtx52::cc::testing {
namespace {

// The diffusion read literally, one pixel at a time, for comparison with the kernels.
void ReferenceDiffusion(const std::vector<int>& ink, std::vector<std::int32_t>& row, bool ltr,
                        const ErrorWeightTables& t, std::vector<int>& dots) {
  DiffuseLine(row.data(), ink.size(), ltr, [&](std::size_t x, std::int32_t in) {
    std::int32_t e = static_cast<std::int32_t>(ink[x] * 255u * 4096u / 255u) + in;
    dots[x] = e >= 128 * 4096;
    if (dots[x]) e -= 255 * 4096;
    return TableShares(t.whole, e);
  });
}

// Random lines, sparse (the quiet-run path) or dense on two planes (the paired pass), against
// the literal reading for every plane.
TEST_F(Halftoning, DiffusionMatchesTheLiteralReadingOnRandomLines) {
  std::uint32_t seed = 11;
  auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (std::uint32_t w : {1u, 3u, 64u, 301u}) {
    Open(2, w, 4);
    std::vector<std::vector<std::int32_t>> rows(4, std::vector<std::int32_t>(ctx_->rowStride, 0));
    for (std::uint32_t line = 0; line < 10; ++line) {
      ctx_->inksUsed = 0;
      std::vector<std::vector<int>> dots(4, std::vector<int>(w, 0));
      for (int k = 0; k < 4; ++k) {
        const bool dense = k < 2 || line % 3 == 0;
        std::vector<int> ink(w);
        for (auto& v : ink) v = dense || rnd() % 5 == 0 ? static_cast<int>(1 + rnd() % 255) : 0;
        Plane(k, ink);
        ReferenceDiffusion(ink, rows[k], line % 2 == 0, ctx_->errors, dots[k]);
      }
      const auto d = Run(line);
      const std::size_t rowBytes = (w + 7) / 8;
      for (int k = 0; k < 4; ++k)
        for (std::uint32_t x = 0; x < w; ++x)
          ASSERT_EQ((d[k * rowBytes + x / 8] >> (7 - x % 8)) & 1, dots[k][x])
              << "width " << w << " line " << line << " plane " << k << " x " << x;
    }
  }
}

// One inked plane, alone in a one-plane context or in a four-plane one (whose rows are
// interleaved), against the literal reading.
TEST_F(Halftoning, DiffusionMatchesTheLiteralReadingOnSparseRandomLines) {
  std::uint32_t seed = 7;
  auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (std::uint32_t planes : {1u, 4u})
    for (std::uint32_t w : {1u, 2u, 5u, 37u, 200u}) {
      Open(2, w, planes);
      const int k = planes == 4 ? 2 : 0;
      std::vector<std::int32_t> row(ctx_->rowStride, 0);
      for (std::uint32_t line = 0; line < 12; ++line) {
        std::vector<int> ink(w), dots(w, 0);
        for (auto& v : ink) v = rnd() % 4 == 0 ? static_cast<int>(rnd() % 256) : 0;
        ctx_->inksUsed = 0;
        Plane(k, ink);
        ReferenceDiffusion(ink, row, line % 2 == 0, ctx_->errors, dots);
        const auto d = Run(line);
        for (std::uint32_t x = 0; x < w; ++x)
          ASSERT_EQ((Row(d, k, x / 8) >> (7 - x % 8)) & 1, dots[x])
              << "planes " << planes << " width " << w << " line " << line << " x " << x;
        for (std::uint32_t i = 2; i < w + 2; ++i)
          ASSERT_EQ(Entry(k, i), row[i])
              << "planes " << planes << " width " << w << " line " << line << " entry " << i;
      }
    }
}

// Value of a pixel: ink scaled by duty, in 1/4096 units.
std::int32_t Value(int ink, int duty) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ink * duty) * 4096u / 255u);
}

// Cyan and magenta (entries 0 and 1 of each array) of the joint method read literally.
void ReferenceJoint(const std::vector<int>* ink, const std::vector<int>* duty,
                    std::vector<std::int32_t>* rows, bool ltr, std::vector<int>* dots) {
  const std::size_t n = ink[0].size();
  PlaneCarry cc(rows[0].data(), ltr), cm(rows[1].data(), ltr);
  auto shares = [](std::int32_t e) {
    return Shares{e * 49 / 100, e * 28 / 100, e * 14 / 100, e * 8 / 100, e % 4096};
  };
  for (std::size_t s = 0; s < n; ++s) {
    const std::size_t p = ltr ? s : n - 1 - s;
    std::int32_t tc = Value(ink[0][p], duty[0][p]) + cc.In(p);
    std::int32_t tm = Value(ink[1][p], duty[1][p]) + cm.In(p);
    const std::int32_t sum = tc + tm;
    bool dc = false, dm = false;
    if (sum >= 383 * 4096) {
      dc = dm = true;
    } else if (sum >= 128 * 4096) {
      if (tc <= tm)
        (tc < 128 * 4096 ? dm : dc) = true;
      else
        (tm < 128 * 4096 ? dc : dm) = true;
    }
    dots[0][p] = dc, dots[1][p] = dm;
    cc.Out(p, shares(dc ? tc - 255 * 4096 : tc));
    cm.Out(p, shares(dm ? tm - 255 * 4096 : tm));
  }
  if (n == 0) return;
  cc.Finish(n);
  cm.Finish(n);
}

// All four planes at once with any set of inked planes, random duties and error rows that
// reach every table index, against the literal reading: dots, every row entry, and planes
// without ink left alone. Three kinds of line: inked throughout; mostly without ink in any
// plane, where the large rows give some ink-free pixels a dot all the same; and runs where
// most pixels repeat the inks and duties of the pixel before them, at times with one plane's
// duty changed. Both builds of the four-lane pass: the processor's best and the SSE2 baseline.
TEST_F(Halftoning, FourPlanesMatchTheLiteralReadingWithAnyInkedPlanes) {
  for (QuadIsa isa : {QuadIsa::kBest, QuadIsa::kBaseline}) {
    SCOPED_TRACE(isa == QuadIsa::kBest ? (QuadHasAvx2() ? "AVX2" : "SSE2") : "SSE2 baseline");
    SetQuadIsa(isa);
    for (Content content : {Content::kInked, Content::kMostlyWhite, Content::kRuns}) {
      SCOPED_TRACE(content == Content::kInked         ? "inked"
                   : content == Content::kMostlyWhite ? "mostly white"
                                                      : "runs");
      CheckFourPlanesAgainstTheLiteralReading(content);
    }
  }
  SetQuadIsa(QuadIsa::kBest);
}

void Halftoning::CheckFourPlanesAgainstTheLiteralReading(Content content) {
  std::uint32_t seed = 5;
  auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (std::uint32_t method : {2u, 3u})
    for (std::uint32_t w : {1u, 2u, 7u, 8u, 9u, 16u, 25u, 32u, 131u}) {
      Open(method, w, 4);
      for (auto& e : ctx_->halftoneRows)
        e = static_cast<std::int32_t>(rnd() % (300 * 4096)) - 150 * 4096;
      std::vector<std::int32_t> rows[4];
      for (int k = 0; k < 4; ++k) rows[k] = Entries(k);
      for (std::uint32_t line = 0; line < 16; ++line) {
        FourPlaneLine in;
        in.used = line == 0 ? 15u : rnd() % 16;
        // Per pixel: 0 new values, 1 those of the pixel before, 2 + k those with plane k's duty
        // new.
        std::vector<std::uint32_t> kind(w, 0);
        std::vector<bool> white(w);
        for (std::uint32_t x = 0; x < w; ++x) {
          white[x] = content == Content::kMostlyWhite && rnd() % 4 != 0;
          const std::uint32_t r = rnd() % 32;
          if (content == Content::kRuns && x > 0) kind[x] = r < 28 ? 1 : r < 30 ? 2 + r % 4 : 0;
        }
        for (int k = 0; k < 4; ++k) {
          in.ink[k].assign(w, 0), in.duty[k].assign(w, 0);
          if (!(in.used & (1u << k))) continue;  // a plane without ink in the line has none
          for (std::uint32_t x = 0; x < w; ++x) {
            const bool sameDuty =
                kind[x] == 1 || (kind[x] >= 2 && kind[x] - 2 != static_cast<std::uint32_t>(k));
            const int newInk = white[x] || rnd() % 3 == 0 ? 0 : static_cast<int>(rnd() % 256);
            const int newDuty = rnd() % 8 == 0 ? 0 : static_cast<int>(rnd() % 256);
            in.ink[k][x] = kind[x] != 0 ? in.ink[k][x - 1] : newInk;
            in.duty[k][x] = sameDuty ? in.duty[k][x - 1] : newDuty;
          }
        }
        ExpectTheLiteralReading(method, line, in, rows);
        if (HasFatalFailure()) return;
      }
    }
}

void Halftoning::ExpectTheLiteralReading(std::uint32_t method, std::uint32_t line,
                                         const FourPlaneLine& in,
                                         std::vector<std::int32_t> (&rows)[4]) {
  const std::uint32_t w = width_;
  const bool ltr = line % 2 == 0;
  ctx_->inksUsed = 0;
  for (int k = 0; k < 4; ++k) {
    if (!(in.used & (1u << k))) {
      std::fill_n(&ctx_->separated[k * ctx_->capacity], w, 0);
      continue;
    }
    Plane(k, in.ink[k]);
    for (std::uint32_t x = 0; x < w; ++x)
      ctx_->duty[k * ctx_->capacity + x] = static_cast<std::uint8_t>(in.duty[k][x]);
  }
  std::vector<int> dots[4];
  for (auto& d : dots) d.assign(w, 0);
  if (method == 3 && (in.used & 3u)) ReferenceJoint(in.ink, in.duty, rows, ltr, dots);
  for (int k = method == 3 ? 2 : 0; k < 4; ++k) {
    if (!(in.used & (1u << k))) continue;
    DiffuseLine(rows[k].data(), w, ltr, [&](std::size_t x, std::int32_t carried) {
      std::int32_t e = Value(in.ink[k][x], in.duty[k][x]) + carried;
      dots[k][x] = e >= 128 * 4096;
      if (dots[k][x]) e -= 255 * 4096;
      return TableShares(ctx_->errors.whole, e);
    });
  }
  const auto d = Run(line);
  const std::size_t rowBytes = (w + 7) / 8;
  const bool jointWritten = method == 3 && (in.used & 3u);
  for (int k = 0; k < 4; ++k) {
    const bool written = (in.used & (1u << k)) || (jointWritten && k < 2);
    for (std::uint32_t x = 0; x < w; ++x)
      ASSERT_EQ((d[k * rowBytes + x / 8] >> (7 - x % 8)) & 1,
                written ? dots[k][x] : (0xEE >> (7 - x % 8)) & 1)
          << "method " << method << " width " << w << " line " << line << " plane " << k << " x "
          << x;
    for (std::size_t i = 0; i < ctx_->rowStride; ++i)
      ASSERT_EQ(Entry(k, i), rows[k][i]) << "method " << method << " width " << w << " line "
                                         << line << " plane " << k << " entry " << i;
  }
}

// Lines without ink whose carried errors sit at the edges of the pass's shortcuts for such
// pixels: a plain error of up to 2 units leaves no next-pixel share and one of up to 4 units no
// shares to the coming line, a unit more leaves one; cyan and magenta summing to just below
// half give no dot, to half one. One error a plane at the middle pixel, both directions, both
// methods, both builds, against the literal reading.
TEST_F(Halftoning, CarriedErrorsAtTheEdgesOfTheInkFreeShortcuts) {
  constexpr std::int32_t kHalf = 128 * 4096;
  struct Case {
    const char* name;
    std::int32_t entry[4];  // cyan, magenta, yellow, black
  };
  const Case cases[] = {
      {"no next share", {8191, -8192, 8191, -8192}},
      {"a next share", {8192, -8193, 8192, -8193}},
      {"no row shares", {16383, -16384, 16383, -16384}},
      {"row shares", {16384, -16385, 16384, -16385}},
      {"cyan and magenta below half", {kHalf - 300001, 300000, 100, -100}},
      {"cyan and magenta at half", {kHalf - 300000, 300000, 100, -100}},
  };
  constexpr std::uint32_t kWidth = 11, kMiddle = 5;
  for (QuadIsa isa : {QuadIsa::kBest, QuadIsa::kBaseline}) {
    SetQuadIsa(isa);
    for (const Case& c : cases)
      for (std::uint32_t method : {2u, 3u})
        for (std::uint32_t line : {0u, 1u}) {
          SCOPED_TRACE(std::string(c.name) + (isa == QuadIsa::kBest ? ", best" : ", baseline"));
          Open(method, kWidth, 4);
          FourPlaneLine in;
          in.used = 15;
          for (int k = 0; k < 4; ++k) in.ink[k].assign(kWidth, 0), in.duty[k].assign(kWidth, 255);
          std::vector<std::int32_t> rows[4];
          for (int k = 0; k < 4; ++k) {
            ErrorRowEntry(*ctx_, k, kMiddle + 2) = c.entry[k];
            rows[k] = Entries(k);
          }
          ExpectTheLiteralReading(method, line, in, rows);
          if (HasFatalFailure()) break;
        }
  }
  SetQuadIsa(QuadIsa::kBest);
}

}  // namespace
}  // namespace vtx52::cc::testing
