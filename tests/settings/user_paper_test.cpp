// The user-defined size: every limit of every paper kind, against a stored user size.
#include "settings_fixture.h"

namespace vtx52::settings {
namespace {

using testing::SettingsTest;
using vtx52::testing::MakePaper;

// The stored user size that replaces values out of range.
constexpr std::uint32_t kW = 900, kL = 1100, kTop = 20, kBottom = 20, kLeft = 30, kRight = 30;
// These are the stored user size's gaps, taken whenever a case's gap is replaced.
constexpr std::uint32_t kGap = 40, kLeftGap = 35, kRightGap = 35;

// Signed 64-bit fields let the expected printable width and length be computed from the
// expectations without unsigned wrap.
struct Sizes {
  std::int64_t width, length, top, bottom, left, right, gap, left_gap, right_gap;
};

// A row gives a kind, flags, the values written in and what NormalizeUserPaper must leave. A
// replaced value takes the stored user size's value. For example, width 1000 with margins 27 and
// 944 leaves 29 tenths, under 3 mm, so only the right margin becomes kRight. Length 1500 with 15
// and 1456 resets only the bottom.
struct Case {
  const char* what;
  // The rows pin the width limits: kind 2 keeps 1000 but not 240 or 1300, kind 7 takes 1200, kind
  // 19 refuses 1201, and kind 0 takes 240 and 1190 but not 1191. The gap limits run the same way,
  // with 29 too small for kind 1, 100 kept for kind 3 and 101 refused for kind 17.
  std::uint32_t kind, flags;
  // For kind 8, the public width and length include the gaps: 560 = 500 + 30 + 30 and 830 = 800 +
  // 30, so the paper afterwards reads 500 x 800.
  Sizes in;    // width and length as the public fields hold them
  // Side-gap rows: a left gap of 12 with a left margin of 15 sums to 27 and is kept, while 11 + 15
  // = 26 is replaced. 1190 + 20 + 20 = 1230 exceeds 120 mm, so both side gaps are reset.
  Sizes want;  // the paper afterwards
};

// This is the flag word of the side-gap and label rows; the plain gap rows use 0x800 instead.
constexpr std::uint32_t kGapFlags = 0x3800;

// clang-format off
const Case kCases[] = {
  {"kind 2 well formed is kept", 2, 0, {1000, 1500, 15, 15, 27, 27, 0, 0, 0}, {1000, 1500, 15, 15, 27, 27, 0, 0, 0}},
  {"kind 2 too wide", 2, 0, {1300, 1500, 15, 15, 27, 27, 0, 0, 0}, {kW, 1500, 15, 15, 27, 27, 0, 0, 0}},
  {"kind 2 too narrow", 2, 0, {240, 1500, 15, 15, 27, 27, 0, 0, 0}, {kW, 1500, 15, 15, 27, 27, 0, 0, 0}},
  {"kind 2 margins below minimum", 2, 0, {1000, 1500, 14, 14, 26, 26, 0, 0, 0}, {1000, 1500, kTop, kBottom, kLeft, kRight, 0, 0, 0}},
  {"kind 2 margins leave under 3 mm", 2, 0, {1000, 1500, 15, 1456, 27, 944, 0, 0, 0}, {1000, 1500, 15, kBottom, 27, kRight, 0, 0, 0}},
  {"kind 2 limits that would wrap", 2, 0, {250, 1500, 15, 15, 240, 300, 0, 0, 0}, {250, 1500, 15, 15, kLeft, kRight, 0, 0, 0}},
  {"kind 2 too short", 2, 0, {1000, 59, 15, 15, 27, 27, 0, 0, 0}, {1000, kL, 15, 15, 27, 27, 0, 0, 0}},
  {"kind 2 too long", 2, 0, {1000, 4001, 15, 15, 27, 27, 0, 0, 0}, {1000, kL, 15, 15, 27, 27, 0, 0, 0}},
  {"kind 2 has no gap rule", 2, kGapFlags, {1000, 1500, 15, 15, 27, 27, 500, 0, 0}, {1000, 1500, 15, 15, 27, 27, 500, 0, 0}},
  {"kind 7 widest", 7, 0, {1200, 60, 15, 15, 27, 27, 0, 0, 0}, {1200, 60, 15, 15, 27, 27, 0, 0, 0}},
  {"kind 1 gap too small", 1, 0x800, {1000, 1500, 15, 15, 27, 27, 29, 0, 0}, {1000, 1500, 15, 15, 27, 27, kGap, 0, 0}},
  {"kind 1 gap without its flag", 1, 0, {1000, 1500, 15, 15, 27, 27, 29, 0, 0}, {1000, 1500, 15, 15, 27, 27, 29, 0, 0}},
  {"kind 3 gap at its limits", 3, 0x800, {1000, 1500, 15, 15, 27, 27, 100, 0, 0}, {1000, 1500, 15, 15, 27, 27, 100, 0, 0}},
  {"kind 17 gap too large", 17, 0x800, {1000, 1500, 15, 15, 27, 27, 101, 0, 0}, {1000, 1500, 15, 15, 27, 27, kGap, 0, 0}},
  {"kind 19 too wide", 19, 0, {1201, 1500, 15, 15, 27, 27, 0, 0, 0}, {kW, 1500, 15, 15, 27, 27, 0, 0, 0}},
  {"kind 0 narrowest, small margins", 0, 0x800, {240, 1500, 15, 15, 15, 15, 25, 0, 0}, {240, 1500, 15, 15, 15, 15, 25, 0, 0}},
  {"kind 0 too wide", 0, 0, {1191, 1500, 15, 15, 15, 15, 0, 0, 0}, {kW, 1500, 15, 15, 15, 15, 0, 0, 0}},
  {"kind 0 gap too large", 0, 0x800, {1000, 1500, 15, 15, 15, 15, 96, 0, 0}, {1000, 1500, 15, 15, 15, 15, kGap, 0, 0}},
  {"kind 16 side gaps kept", 16, kGapFlags, {1000, 1500, 15, 15, 15, 15, 30, 12, 50}, {1000, 1500, 15, 15, 15, 15, 30, 12, 50}},
  {"kind 16 left gap under 2.7 mm with margin", 16, kGapFlags, {1000, 1500, 15, 15, 15, 15, 30, 11, 50}, {1000, 1500, 15, 15, 15, 15, 30, kLeftGap, 50}},
  {"kind 0 left gap over 5 mm", 0, kGapFlags, {1000, 1500, 15, 15, 15, 15, 30, 51, 50}, {1000, 1500, 15, 15, 15, 15, 30, kLeftGap, 50}},
  {"kind 0 right gap over 95.5 mm", 0, kGapFlags, {240, 1500, 15, 15, 15, 15, 30, 12, 956}, {240, 1500, 15, 15, 15, 15, 30, 12, kRightGap}},
  {"kind 0 width with gaps over 120 mm", 0, kGapFlags, {1190, 1500, 15, 15, 15, 15, 30, 20, 20}, {1190, 1500, 15, 15, 15, 15, 30, kLeftGap, kRightGap}},
  {"kind 8 label, gaps in the public size", 8, kGapFlags, {560, 830, 0, 0, 0, 0, 30, 30, 30}, {500, 800, 0, 0, 0, 0, 30, 30, 30}},
  {"kind 8 any margin is replaced", 8, kGapFlags, {560, 830, 1, 0, 0, 2, 30, 30, 30}, {500, 800, kTop, 0, 0, kRight, 30, 30, 30}},
  {"kind 8 too wide", 8, kGapFlags, {1129, 830, 0, 0, 0, 0, 30, 30, 30}, {kW, 800, 0, 0, 0, 0, 30, 30, 30}},
  {"kind 8 gap too small", 8, kGapFlags, {560, 824, 0, 0, 0, 0, 24, 30, 30}, {500, 800, 0, 0, 0, 0, kGap, 30, 30}},
  {"kind 9 small margins", 9, 0x800, {1000, 1500, 8, 8, 5, 5, 30, 0, 0}, {1000, 1500, 8, 8, 5, 5, 30, 0, 0}},
  {"kind 9 margins below minimum", 9, 0x800, {1000, 1500, 7, 7, 4, 4, 30, 0, 0}, {1000, 1500, kTop, kBottom, kLeft, kRight, 30, 0, 0}},
  {"other kind: sizes reset", 130, 0, {500, 500, 0, 0, 0, 0, 0, 0, 0}, {kW, kL, 0, 0, 0, 0, 0, 0, 0}},
  {"other kind: zero sizes kept", 130, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
};
// clang-format on

class UserPaperTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    auto stored = MakePaper(
        {256, 2, "User size", kW, kL, kTop, kBottom, kLeft, kRight, kGap, kLeftGap, kRightGap, 0});
    StoreLe32(stored.data(), 0x5A5A);  // the reserved word travels with the stored record
    // The stored list holds only the first standard paper and the user size, so the user-size
    // lookup under key 256 can find only one record.
    std::vector<PaperRecord> papers = {fixture_.papers[0], stored};
    ASSERT_TRUE(WritePaperList(*printer_, papers));
  }
};

TEST_F(UserPaperTest, EachKindKeepsItsLimits) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each row starts from a zeroed record, so only the fields the row sets are nonzero.
    std::array<std::uint8_t, kDevmodeSize> record{};
    const DevmodeView v(record.data());
    // Paper number 256 makes the record use the user size.
    v.set_dmPaperSize(256);
    v.set_dmPaperWidth(static_cast<std::int16_t>(c.in.width));
    v.set_dmPaperLength(static_cast<std::int16_t>(c.in.length));
    // p views the record's bytes, so after the call it reads the values NormalizeUserPaper left
    // there.
    const PaperView p = v.paper();
    p.set_kind(c.kind);
    p.set_flags(c.flags);
    p.set_top(static_cast<std::uint32_t>(c.in.top));
    p.set_bottom(static_cast<std::uint32_t>(c.in.bottom));
    p.set_left(static_cast<std::uint32_t>(c.in.left));
    p.set_right(static_cast<std::uint32_t>(c.in.right));
    p.set_gap(static_cast<std::uint32_t>(c.in.gap));
    p.set_left_gap(static_cast<std::uint32_t>(c.in.left_gap));
    p.set_right_gap(static_cast<std::uint32_t>(c.in.right_gap));

    EXPECT_TRUE(NormalizeUserPaper(record, *printer_));
    const Sizes got{p.width(), p.length(), p.top(),      p.bottom(),   p.left(),
                    p.right(), p.gap(),    p.left_gap(), p.right_gap()};
    EXPECT_EQ(got.width, c.want.width);
    EXPECT_EQ(got.length, c.want.length);
    EXPECT_EQ(got.top, c.want.top);
    EXPECT_EQ(got.bottom, c.want.bottom);
    EXPECT_EQ(got.left, c.want.left);
    EXPECT_EQ(got.right, c.want.right);
    EXPECT_EQ(got.gap, c.want.gap);
    EXPECT_EQ(got.left_gap, c.want.left_gap);
    EXPECT_EQ(got.right_gap, c.want.right_gap);
    // Printable sizes must follow the normalized values: width less both side margins, and length
    // less top and bottom.
    EXPECT_EQ(p.printable_width(), c.want.width - c.want.left - c.want.right);
    EXPECT_EQ(p.printable_length(), c.want.length - c.want.top - c.want.bottom);
    // Key, reserved word and name come from the stored user record, and the form name follows the
    // paper name.
    EXPECT_EQ(p.key(), 256u);
    EXPECT_EQ(p.reserved0(), 0x5A5Au);
    EXPECT_EQ(p.name(), "User size");
    EXPECT_EQ(v.dmFormName(), "User size");
  }
}

TEST_F(UserPaperTest, WithoutAStoredUserSizeValuesOutOfRangeBecomeZero) {
  // With only paper 1 stored there is no user size to fall back on, so the out-of-range width of
  // 5000 becomes 0.
  std::vector<PaperRecord> papers = {fixture_.papers[0]};
  ASSERT_TRUE(WritePaperList(*printer_, papers));
  std::array<std::uint8_t, kDevmodeSize> record{};
  const DevmodeView v(record.data());
  v.set_dmPaperSize(256);
  v.set_dmPaperWidth(5000);
  v.set_dmPaperLength(1000);
  v.paper().set_kind(2);
  v.paper().set_left(27);
  v.paper().set_right(27);
  v.paper().set_top(15);
  v.paper().set_bottom(15);
  EXPECT_TRUE(NormalizeUserPaper(record, *printer_));
  EXPECT_EQ(v.paper().width(), 0u);
  EXPECT_EQ(v.paper().printable_width(), 0u);  // never a negative width
}

}  // namespace
}  // namespace vtx52::settings
