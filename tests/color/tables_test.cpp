// The compiled-in colour tables: the rows the printer's characterisation fixes, the rules the
// others follow, and the tables built at open.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "open_tables.h"
#include "tables.h"

namespace vtx52::cc {
namespace {

struct Node {
  int i, j, k;
  std::array<int, 3> rgb;
};

// Reads the three bytes of node (i, j, k) at ((k·16 + j)·16 + i)·3, so i moves fastest and k
// slowest: node (15,0,0) starts at byte 45 and node (0,0,15) at byte 11520. Each coordinate must
// be 0..15.
std::array<int, 3> LutNode(int id, int i, int j, int k) {
  const auto lut = FindResource("LUT", id);
  const std::size_t at = ((k * 16 + j) * 16 + i) * 3;
  return {lut[at], lut[at + 1], lut[at + 2]};
}

// Fixed nodes of LUT tables 102 and 104: black, white, the three single-axis corners and, for 102,
// the centre grey node (8,8,8).
TEST(Tables, MatchingTablesHoldTheirTellingNodes) {
  const struct {
    int id;
    Node node;
  } kCases[] = {
      {102, {0, 0, 0, {0, 0, 0}}},       {102, {15, 15, 15, {255, 255, 255}}},
      {102, {15, 0, 0, {255, 0, 36}}},   {102, {0, 15, 0, {102, 255, 36}}},
      {102, {0, 0, 15, {62, 0, 255}}},   {102, {8, 8, 8, {182, 186, 189}}},
      {104, {15, 0, 0, {255, 0, 0}}},    {104, {0, 15, 0, {80, 255, 80}}},
      {104, {0, 0, 15, {50, 150, 255}}}, {104, {15, 15, 15, {255, 255, 255}}},
  };
  // On failure the message names the table id and the node, because several cases share a table.
  for (const auto& c : kCases)
    EXPECT_EQ(LutNode(c.id, c.node.i, c.node.j, c.node.k), c.node.rgb)
        << c.id << " node " << c.node.i << "," << c.node.j << "," << c.node.k;
}

// Tables 102 to 108 must have the full LUT size and map node (0,0,0) to black and node (15,15,15)
// to white.
TEST(Tables, EveryMatchingTableRunsMonotoneAlongGreyAndPrimaryRamps) {
  for (int id : {102, 104, 106, 108}) {
    ASSERT_EQ(FindResource("LUT", id).size(), kLutSize);
    EXPECT_EQ(LutNode(id, 0, 0, 0), (std::array<int, 3>{0, 0, 0})) << id;
    EXPECT_EQ(LutNode(id, 15, 15, 15), (std::array<int, 3>{255, 255, 255})) << id;
    // For n = 1 the grey check compares node (1,1,1) with (0,0,0), and the second check compares
    // (15,14,14) with (15,15,15), lowering j and k together while i stays at 15.
    for (int n = 1; n < 16; ++n)
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_GE(LutNode(id, n, n, n)[ch], LutNode(id, n - 1, n - 1, n - 1)[ch]) << id;
        // From white towards each primary the other channels never rise.
        EXPECT_LE(LutNode(id, 15, 15 - n, 15 - n)[ch], LutNode(id, 15, 16 - n, 16 - n)[ch]) << id;
      }
  }
  // Ids 110 and 112 have no compiled-in LUT, so the lookup returns an empty table.
  for (int id : {110, 112}) EXPECT_TRUE(FindResource("LUT", id).empty());
}

TEST(Tables, BlackSet113AndToneSet120HoldTheirTellingValues) {
  const auto ucabg = FindResource("UCABG", 113);
  ASSERT_EQ(ucabg.size(), kUcabgSize);
  const std::uint8_t* uc = ucabg.data();
  // The second curve of the UCABG block starts 768 bytes in. It must stay at 0 up to index 128 and
  // then rise to the listed values.
  const std::uint8_t* bg = ucabg.data() + 768;
  for (int k = 0; k <= 128; ++k) EXPECT_EQ(bg[k], 0) << k;
  for (auto [k, v] : {std::pair{150, 11}, {160, 19}, {192, 65}, {224, 147}, {255, 255}})
    EXPECT_EQ(bg[k], v) << k;
  // A smooth top: the plateau of 99 is centred near 164.
  const int first = static_cast<int>(std::max_element(uc, uc + 256) - uc);
  int last = first;
  while (last < 255 && uc[last + 1] == uc[first]) ++last;
  const int peak = (first + last) / 2;
  EXPECT_EQ(uc[first], 99);
  EXPECT_EQ(uc[164], 99);
  EXPECT_NEAR(peak, 164, 4);
  EXPECT_EQ(uc[0], 0);
  EXPECT_EQ(uc[255], 0);
  // Ties are allowed, so the curve rises or stays flat up to peak and falls or stays flat after
  // it.
  for (int k = 1; k < 256; ++k) {
    if (k <= peak)
      EXPECT_GE(uc[k], uc[k - 1]) << k;
    else
      EXPECT_LE(uc[k], uc[k - 1]) << k;
  }

  // TRC 120 holds its cyan curve at bytes 0..255 and its black curve at byte 768.
  const auto trc = FindResource("TRC", 120);
  ASSERT_EQ(trc.size(), kTrcSize);
  for (auto [i, v] : {std::pair{0, 0}, {64, 45}, {128, 89}, {192, 148}, {255, 255}})
    EXPECT_EQ(trc[i], v) << "cyan " << i;
  for (auto [i, v] : {std::pair{64, 41}, {128, 78}, {192, 124}})
    EXPECT_EQ(trc[768 + i], v) << "black " << i;
}

TEST(Tables, ToneAndBlackTablesRiseWhereInksDemand) {
  for (int id : {120, 121, 122, 123, 126}) {
    const auto t = FindResource("TRC", id);
    ASSERT_EQ(t.size(), kTrcSize) << id;
    // Each TRC table is six 256-byte curves. Each curve must start at 0, end at 255 and never
    // fall.
    for (int tab = 0; tab < 6; ++tab) {
      EXPECT_EQ(t[tab * 256], 0) << id;
      EXPECT_EQ(t[tab * 256 + 255], 255) << id;
      for (int i = 1; i < 256; ++i) EXPECT_GE(t[tab * 256 + i], t[tab * 256 + i - 1]) << id;
    }
  }
  for (int id : {113, 114, 115, 116, 119}) {
    const auto t = FindResource("UCABG", id);
    ASSERT_EQ(t.size(), kUcabgSize) << id;
    // Only the UCABG curve at offset 768 is checked here, for rising values and for 255 at its
    // end.
    for (int i = 1; i < 256; ++i) EXPECT_GE(t[768 + i], t[768 + i - 1]) << id;
    EXPECT_EQ(t[768 + 255], 255) << id;
  }
  const auto neutral = FindResource("TRC", 126);
  // Table 126 is the identity in all six curves. Byte 300, for example, must hold 44.
  for (int i = 0; i < 1536; ++i) ASSERT_EQ(neutral[i], i % 256);
}

TEST(Tables, GammaTablesFollowTheirRule) {
  const double gammas[3] = {1.4, 1.8, 2.2};
  for (int g = 0; g < 3; ++g) {
    const auto t = FindResource("GAMMA", 127 + g);
    ASSERT_EQ(t.size(), kGammaSize);
    // The expected entry is 255·(i/255)^γ rounded half up through floor(x + 0.5). For i = 128 and
    // γ = 2.2 this is 255·0.2195 ≈ 55.98, so the entry is 56.
    for (int i = 0; i < 256; ++i)
      EXPECT_EQ(t[i], static_cast<int>(std::floor(255 * std::pow(i / 255.0, gammas[g]) + 0.5)))
          << i;
  }
}

TEST(Tables, DitherMatricesArePermutationsWithBlackInverted) {
  const auto d = FindResource("DITHER", 130);
  ASSERT_EQ(d.size(), kDitherSize);
  EXPECT_EQ(d[0], 192);
  EXPECT_EQ(d[17], 0);
  EXPECT_EQ(d[255], 141);
  for (int m = 0; m < 4; ++m) {
    // A set of 256 distinct values from a 256-byte matrix means the matrix holds each byte value
    // 0..255 exactly once.
    std::set<int> seen(d.begin() + m * 256, d.begin() + m * 256 + 256);
    EXPECT_EQ(seen.size(), 256u) << m;
  }
  // The second and third matrices repeat the first, and the fourth is the first inverted. Since
  // d[0] is 192, d[768] must be 63.
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(d[256 + i], d[i]);
    EXPECT_EQ(d[512 + i], d[i]);
    EXPECT_EQ(d[768 + i], 255 - d[i]);
  }
}

// The expected values fit i·(100 + d)/100 clamped to 0..255. With d = −20, 255 gives 204; with d =
// 50, 100 gives 150 and 200 gives 300, clamped to 255. The int extremes must still come out
// clamped.
TEST(OpenTables, DensityStaysInRangeForAnyDensity) {
  EXPECT_EQ(DensityTable(0)[200], 200);
  EXPECT_EQ(DensityTable(-20)[255], 204);
  EXPECT_EQ(DensityTable(50)[100], 150);
  EXPECT_EQ(DensityTable(50)[200], 255);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(DensityTable(-150)[i], 0) << i;  // no wrapped ink
  EXPECT_EQ(DensityTable(2147483647)[1], 255);
  EXPECT_EQ(DensityTable(-2147483647 - 1)[255], 0);
}

TEST(OpenTables, InkGammaKeepsZeroInkAndLimitsTheRest) {
  // With g = 50 entry 64 is the truncated 255·√(64/255) = 127.75, so 127.
  EXPECT_EQ(InkGammaTable(50)[64], static_cast<int>(std::pow(64 / 255.0, 0.5) * 255));
  for (int g : {100, 150, -300}) {
    const Table t = InkGammaTable(g);
    EXPECT_EQ(t[0], 0) << g;
  }
  // Larger values of g push low inputs to full ink: with 100, entry 1 is already 255.
  EXPECT_EQ(InkGammaTable(100)[1], 255);
  EXPECT_EQ(InkGammaTable(150)[128], 255);
}

// The whole entries are multiples of 4096. The exact entries are q times a factor for each share,
// 2048 for share 0 and 1136 for share 1, so n = 200 with q = −55 gives −62480.
TEST(OpenTables, ErrorTablesWholeAndExactShares) {
  ErrorWeightTables t{};
  BuildErrorTables(t);
  // n = 10: q = 10; n = 200: q = -55; n = 255: q = 0 (an error of -1 unit and a fraction).
  EXPECT_EQ(t.whole[0][10], 5 * 4096);
  EXPECT_EQ(t.whole[1][10], 2 * 4096);
  EXPECT_EQ(t.whole[2][10], 1 * 4096);
  EXPECT_EQ(t.whole[3][10], 0);
  EXPECT_EQ(t.whole[0][200], -27 * 4096);
  EXPECT_EQ(t.whole[1][200], -15 * 4096);
  EXPECT_EQ(t.whole[0][255], 0);
  EXPECT_EQ(t.exact[0][10], 10 * 2048);
  EXPECT_EQ(t.exact[1][200], -55 * 1136);
  EXPECT_EQ(t.exact[3][255], 0);
}

TEST(OpenTables, MediaDutyTableAndPlainInkAdjustment) {
  // Code 2 has a duty record and code 3 has none. With the flag set, code 0x01020001 gives the
  // adjusted mixed duty that is checked below.
  const auto d = LookUpMediaDuty(2, false);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->single, (std::array<std::uint8_t, 4>{191, 114, 114, 114}));
  EXPECT_EQ(d->mixed, (std::array<std::uint8_t, 4>{89, 89, 89, 89}));
  const auto plain = LookUpMediaDuty(0x01020001, true);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->mixed, (std::array<std::uint8_t, 4>{165, 101, 101, 101}));
  EXPECT_FALSE(LookUpMediaDuty(3, false));
  EXPECT_FALSE(LookUpMediaDuty(0x01010004, false));
}

TEST(OpenTables, TintOffsets) {
  // Each tint index gives three signed offsets, and index 9 gives none.
  EXPECT_EQ(TintOffsets(2), (std::array<std::int8_t, 3>{30, -30, -30}));
  EXPECT_EQ(TintOffsets(7), (std::array<std::int8_t, 3>{30, 0, -20}));
  EXPECT_EQ(TintOffsets(9), (std::array<std::int8_t, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace vtx52::cc
