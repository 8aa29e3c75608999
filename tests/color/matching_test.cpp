// Tetrahedral interpolation in the matching table, colour replacement and node snapping.
#include <gtest/gtest.h>

#include "matching.h"
#include "open.h"
#include "params.h"
#include "tables.h"

namespace vtx52::cc::testing {
namespace {

// The interpolation read literally from the unpadded table: the tetrahedron of the cell by
// the order of the fractions, vertices of weight 0 never read.
std::array<int, 3> Reference(const std::uint8_t* lut, const std::uint8_t* gamma, int r, int g,
                             int b) {
  if (r == 255 && g == 255 && b == 255) return {255, 255, 255};
  const int i = r / 17, j = g / 17, k = b / 17, x = r % 17, y = g % 17, z = b % 17;
  struct V {
    int di, dj, dk, w;
  };
  V v[4];
  if (y < x && z < y)
    v[0] = {0, 0, 0, 17 - x}, v[1] = {1, 0, 0, x - y}, v[2] = {1, 1, 0, y - z}, v[3] = {1, 1, 1, z};
  else if (y < x && x < z)
    v[0] = {0, 0, 0, 17 - z}, v[1] = {0, 0, 1, z - x}, v[2] = {1, 0, 1, x - y}, v[3] = {1, 1, 1, y};
  else if (y < x)
    v[0] = {0, 0, 0, 17 - x}, v[1] = {1, 0, 0, x - z}, v[2] = {1, 0, 1, z - y}, v[3] = {1, 1, 1, y};
  else if (z < x)
    v[0] = {0, 0, 0, 17 - y}, v[1] = {0, 1, 0, y - x}, v[2] = {1, 1, 0, x - z}, v[3] = {1, 1, 1, z};
  else if (y < z)
    v[0] = {0, 0, 0, 17 - z}, v[1] = {0, 0, 1, z - y}, v[2] = {0, 1, 1, y - x}, v[3] = {1, 1, 1, x};
  else
    v[0] = {0, 0, 0, 17 - y}, v[1] = {0, 1, 0, y - z}, v[2] = {0, 1, 1, z - x}, v[3] = {1, 1, 1, x};
  std::array<int, 3> sum{};
  for (const V& n : v) {
    if (n.w == 0) continue;
    const std::uint8_t* node = lut + (((k + n.dk) * 16 + j + n.dj) * 16 + i + n.di) * 3;
    for (int c = 0; c < 3; ++c) sum[c] += n.w * node[c];
  }
  return {gamma[sum[0] / 17], gamma[sum[1] / 17], gamma[sum[2] / 17]};
}

class Matching : public ::testing::Test {
 protected:
  void SetUp() override {
    rec_ = DefaultRecord(8);
    ctx_ = OpenContext(rec_.data());
    ASSERT_TRUE(ctx_);
  }
  std::array<int, 3> Match(int r, int g, int b) const {
    const Rgb o = Interpolate(ctx_->padded.nodes.data(), ctx_->gamma, r, g, b);
    return {o.r, o.g, o.b};
  }
  Record rec_;
  std::unique_ptr<Mcc4Context> ctx_;
};

TEST_F(Matching, CellCornersGiveTheirNodesThroughGamma) {
  const std::uint8_t* gm = ctx_->gamma;
  EXPECT_EQ(Match(0, 0, 0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(Match(255, 0, 0), (std::array<int, 3>{gm[255], gm[0], gm[36]}));
  EXPECT_EQ(Match(0, 255, 0), (std::array<int, 3>{gm[102], gm[255], gm[36]}));
  EXPECT_EQ(Match(136, 136, 136), (std::array<int, 3>{gm[182], gm[186], gm[189]}));
  EXPECT_EQ(Match(255, 255, 255), (std::array<int, 3>{255, 255, 255}));
}

TEST_F(Matching, TopCellReadsNoNodeOutsideTheTable) {
  // (255, 255, 254): weight 1 on node (15, 15, 14) and 16 on (15, 15, 15).
  const std::uint8_t* n = ctx_->lut + ((14 * 16 + 15) * 16 + 15) * 3;
  const std::uint8_t* gm = ctx_->gamma;
  EXPECT_EQ(Match(255, 255, 254),
            (std::array<int, 3>{gm[(n[0] + 16 * 255) / 17], gm[(n[1] + 16 * 255) / 17],
                                gm[(n[2] + 16 * 255) / 17]}));
  EXPECT_EQ(Match(255, 255, 254), Reference(ctx_->lut, gm, 255, 255, 254));
}

TEST_F(Matching, AllSixTetrahedraAgreeWithTheLiteralReading) {
  const int vals[] = {0, 1, 16, 17, 18, 100, 136, 200, 238, 239, 254, 255};
  for (int r : vals)
    for (int g : vals)
      for (int b : vals)
        ASSERT_EQ(Match(r, g, b), Reference(ctx_->lut, ctx_->gamma, r, g, b))
            << r << "," << g << "," << b;
}

TEST_F(Matching, ReplacementTakesTheFirstActiveEntry) {
  const std::uint8_t list[] = {0x01, 9, 9, 9, 1,  1,  1,  0,   // inactive
                               0x13, 9, 9, 9, 0,  0,  0,  0,   // active, duty 165
                               0x11, 9, 9, 9, 50, 50, 50, 0};  // later match never used
  mcc4::ParamsView p(rec_.data());
  p.set_replaceMode(1), p.set_replaceCount(3), p.set_replaceList(list);
  const LineSetup s = ReadLineSetup(p);
  std::uint8_t r = 9, g = 9, b = 9;
  EXPECT_TRUE(ReplacePixel(*ctx_, s, 2, r, g, b));
  EXPECT_EQ(r + g + b, 0);
  EXPECT_EQ(ctx_->replaced, 1);
  EXPECT_EQ(ctx_->lastReplaceIndex, 1);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ctx_->duty[k * ctx_->capacity + 2], 165);
  r = g = b = 8;
  EXPECT_FALSE(ReplacePixel(*ctx_, s, 3, r, g, b));
}

// Node snapping of a two-pixel line of grey 93 (between nodes 85 and 102, below the half):
// the first pixel of the scan snaps down to 85 and passes half its error on, so the second
// snaps up to 102. Even lines run right to left.
TEST(NodeSnapping, DirectionFollowsTheLineNumber) {
  for (std::uint32_t line : {0u, 1u}) {
    Record rec = DefaultRecord(2);
    mcc4::ParamsView p(rec.data());
    p.set_processFlags(1);
    p.set_lineNumber(line);
    auto ctx = OpenContext(rec.data());
    for (int pl = 0; pl < 3; ++pl)
      ctx->rgb[pl * ctx->capacity] = ctx->rgb[pl * ctx->capacity + 1] = 93;
    SnapLine(*ctx, ReadLineSetup(p));
    const auto node = [&](int n) { return ctx->gamma[ctx->lut[((n * 16 + n) * 16 + n) * 3]]; };
    const int first = line == 0 ? 1 : 0;
    EXPECT_EQ(ctx->rgb[first], node(5)) << line;
    EXPECT_EQ(ctx->rgb[1 - first], node(6)) << line;
  }
}

TEST(NodeSnapping, ExactSharesGoToTheRowStore) {
  // One pixel of 100 snaps to 102: error -2 units, index 254, whole part -1 (a negative
  // whole error loses one unit), no remainder.
  Record rec = DefaultRecord(1);
  mcc4::ParamsView p(rec.data());
  p.set_processFlags(1);
  auto ctx = OpenContext(rec.data());
  for (int pl = 0; pl < 3; ++pl) ctx->rgb[pl * ctx->capacity] = 100;
  SnapLine(*ctx, ReadLineSetup(p));
  const std::int32_t* row = ctx->snapRows.data();
  EXPECT_EQ(row[2], -1136);  // below
  EXPECT_EQ(row[3], -592);   // below, one back (right to left: pixel 1)
  EXPECT_EQ(row[4], -320);   // below, two back
}

}  // namespace
}  // namespace vtx52::cc::testing
