// The page setup and setting builders: every field of the two parameter blocks.
#include <gtest/gtest.h>

#include "esc_fixture.h"
#include "vtx52/difm_esc.h"
#include "vtx52/records.h"

namespace vtx52::esc_test {
namespace {

using V = std::vector<std::uint8_t>;

struct Paper {
  std::uint32_t kind, width, length, pw, pl, top, bottom, left, right, gap, left_gap, right_gap;
};

struct Settings {
  Paper paper;
  std::int16_t dpi = 1200;
  std::uint32_t media = 1;
  std::int16_t source = 7;
  std::uint32_t planes = 4;
  std::uint32_t rotate = 0;
  std::uint32_t page_end_control = 0, page_end_flags = 3;
  std::int32_t page_end_value = 1, page_end_interval = 1;
  std::int32_t page_level = 15, job_end = 0;
  std::uint32_t borderless = 0;
  std::uint16_t extra = 0;
};

// Builds a zero-filled record of kDevmodeSize with the driver-extra size and the signature
// written, so the builders compute the page setup block from the fields below. An unsigned record
// is treated differently, as SendsACallerPreparedBlockWithEightZeroBytes shows: its first 32 bytes
// are sent as they stand.
V Devmode(const Settings& s) {
  V rec(kDevmodeSize, 0);
  DevmodeView d(rec.data());
  d.set_dmDriverExtra(kDevmodePrivateSize);
  d.WriteSignature();
  // The dpi goes into both print quality and Y resolution. The expected blocks carry it at bytes
  // 30-31 (0x04B0 for 1200, 0x0258 for 600) and again at 32-33.
  d.set_dmPrintQuality(s.dpi);
  d.set_dmYResolution(s.dpi);
  d.set_dmDefaultSource(s.source);
  d.set_mediaCode(s.media);
  d.set_planeCount(s.planes);
  d.set_rotate180(s.rotate);
  d.set_pageEndControl(s.page_end_control);
  d.set_pageEndFlags(s.page_end_flags);
  d.set_pageEndValue(s.page_end_value);
  d.set_pageEndInterval(s.page_end_interval);
  d.set_pageLevel(s.page_level);
  d.set_jobEndValue(s.job_end);
  d.set_pageExtra(s.extra);
  // The view is const, but its setters still write into rec's bytes, so the paper fields land in
  // the returned record.
  const PaperView p = d.paper();
  const Paper& g = s.paper;
  p.set_kind(g.kind);
  p.set_width(g.width);
  p.set_length(g.length);
  p.set_printable_width(g.pw);
  p.set_printable_length(g.pl);
  p.set_top(g.top);
  p.set_bottom(g.bottom);
  p.set_left(g.left);
  p.set_right(g.right);
  p.set_gap(g.gap);
  p.set_left_gap(g.left_gap);
  p.set_right_gap(g.right_gap);
  // Borderless is a Settings field rather than a Paper field, but it is written through the paper
  // view.
  p.set_borderless(s.borderless);
  return rec;
}

// The 0xEE fill makes any byte the builder leaves unwritten show up as 0xEE in the comparison. The
// temporary record from Devmode lives until the end of the full expression, so its pointer stays
// valid for the call.
V Block(const Settings& s) {
  V block(40, 0xEE);
  EXPECT_EQ(DifmPageSetupBlock(Devmode(s).data(), block.data()), 1);
  return block;
}

// Bytes 32-39 at 1200 dpi: the Y resolution, the two fixed 1200s and zero.
const V kTail1200 = {0x04, 0xB0, 0x04, 0xB0, 0x04, 0xB0, 0, 0};

struct PageCase {
  const char* name;
  Settings settings;
  V block;
};

// Worked out by hand from the formulas of the page setup block.
TEST(PageSetup, ComputesEveryFieldForEachKindOfPaper) {
  // Roll departs from the defaults in every optional field. The kind code lands at byte 0, the
  // media code at byte 20, and extra 0x0102 at bytes 26-27.
  Settings roll{.paper = {1, 1000, 1500, 946, 1470, 15, 15, 27, 27, 30, 0, 0}};
  roll.media = 0x1020002;  // replaced for the job, folded back to 258
  roll.rotate = 1;
  roll.page_end_control = 1;
  roll.page_end_flags = 0x20;
  roll.page_level = -1;
  roll.job_end = 0x1234;
  roll.borderless = 1;
  roll.extra = 0x0102;
  Settings label{.paper = {8, 500, 300, 470, 270, 15, 15, 15, 15, 30, 0, 20}, .dpi = 600};
  label.media = 261;
  label.source = 4;
  label.planes = 1;
  // A plain sheet of kind 0 with nonzero gaps on both sides. Every other field keeps the Settings
  // defaults.
  Settings sheet{.paper = {0, 600, 400, 570, 370, 15, 15, 15, 15, 20, 10, 10}};

  const PageCase cases[] = {
      {"kind 1 at 1200 dpi", roll,
       devinfo::test::Cat(V{1,    3,    0x1B, 0xAE, 0x12, 0x74, 0x00, 0x48, 0x1B, 0x20, 0x00,
                            0x80, 0x11, 0x74, 0,    0,    0x00, 0x8D, 0x02, 0x30, 4,    0x12,
                            0,    0x34, 1,    0,    0x01, 0x02, 0,    0,    0x04, 0xB0},
                          kTail1200)},
      // Kind 8: label gap at 14-15, and a left gap of 0 gives a left offset of 0, not -18.
      {"kind 8 at 600 dpi", label,
       V{0,    3,    0x02, 0xC4, 0x04, 0xCC, 0x00, 0x0C, 0x02, 0x95, 0x00, 0x00, 0x04, 0x7B,
         0x00, 0x46, 0,    0,    0x00, 0x90, 22,   8,    15,   0,    0,    0,    0,    0,
         0,    0,    0x02, 0x58, 0x02, 0x58, 0x04, 0xB0, 0x04, 0xB0, 0,    0}},
      {"kind 0 at 1200 dpi", sheet,
       devinfo::test::Cat(V{0,    3,    0x07, 0x60, 0x0B, 0x70, 0x00, 0x48, 0x06, 0xD3, 0x00,
                            0x76, 0x0A, 0x84, 0x00, 0x5D, 0,    0,    0x01, 0x58, 1,    0,
                            15,   0,    0,    0,    0,    0,    0,    0,    0x04, 0xB0},
                          kTail1200)},
  };
  Templates t;
  // Each case is checked twice. First the bare block, then the same block wrapped by DifmGetEsc_p,
  // which must be exactly 44 bytes: ESC 'p', the length 40 as a little-endian pair (40, 0), and
  // then the 40 block bytes unchanged.
  for (const auto& c : cases) {
    EXPECT_EQ(Block(c.settings), c.block) << c.name;
    V buf(64, 0xEE);
    std::uint32_t length = 0;
    ASSERT_EQ(DifmGetEsc_p(t.handle(), 64, buf.data(), &length, Devmode(c.settings).data()), 1);
    ASSERT_EQ(length, 44u);
    EXPECT_EQ(V(buf.begin(), buf.begin() + 4), (V{0x1B, 'p', 40, 0})) << c.name;
    EXPECT_EQ(V(buf.begin() + 4, buf.begin() + 44), c.block) << c.name;
  }
}

// Byte 0 is the folded kind code. Several kinds share a code: 2 and 7 give 2; 3, 9 and 18 give 3;
// 132 gives 130; 0 and 5 give 0. Byte 25 is 1 only for kind 18 among these.
TEST(PageSetup, FoldsKindsAndMediaClasses) {
  struct KindCase {
    std::uint32_t kind;
    std::uint8_t code;
    std::uint8_t byte25;
  };
  const KindCase kinds[] = {{1, 1, 0},     {2, 2, 0},     {7, 2, 0},     {3, 3, 0},
                            {9, 3, 0},     {18, 3, 1},    {16, 16, 0},   {17, 17, 0},
                            {19, 19, 0},   {128, 128, 0}, {129, 129, 0}, {130, 130, 0},
                            {132, 130, 0}, {131, 131, 0}, {0, 0, 0},     {5, 0, 0}};
  for (const auto& k : kinds) {
    Settings s{.paper = {k.kind, 1000, 1000, 900, 900, 15, 15, 27, 27, 0, 0, 0}};
    const V b = Block(s);
    EXPECT_EQ(b[0], k.code) << k.kind;
    EXPECT_EQ(b[25], k.byte25) << k.kind;
  }
  struct MediaCase {
    std::uint32_t kind;
    std::uint32_t media;
    std::uint8_t code;
  };
  // Byte 20 depends on the kind as well as the media. Media 261 with kind 2 gives 4, but media 3
  // with kind 2 gives 0. Media 1 gives 1 for kind 18 and 0 for kind 16.
  const MediaCase media[] = {{1, 0x1010001, 4}, {2, 261, 4}, {2, 3, 0},  {3, 2, 2},
                             {9, 0x1010005, 6}, {7, 258, 2}, {18, 1, 1}, {16, 1, 0},
                             {0, 0x1020001, 1}, {17, 2, 0}};
  for (const auto& m : media) {
    Settings s{.paper = {m.kind, 1000, 1000, 900, 900, 15, 15, 27, 27, 0, 0, 0}};
    s.media = m.media;
    EXPECT_EQ(Block(s)[20], m.code) << m.kind << " " << m.media;
  }
}

// From the table, bit 16 of byte 21 is set only when the control is 1 and the flags are 0x1, 0x2,
// 0x10 or 0x20. With 0x20 it also needs a nonzero interval, even when the value is 0. Flag 0x100
// and control 0 leave it clear.
TEST(PageSetup, SetsPageEndControlOnlyForTheFlagsThatUseIt) {
  struct FlagCase {
    std::uint32_t control, flags;
    std::int32_t value, interval;
    std::uint8_t bit;
  };
  const FlagCase cases[] = {{1, 0x1, 1, 1, 16},  {1, 0x2, 1, 1, 16}, {1, 0x10, 1, 1, 16},
                            {1, 0x20, 0, 1, 16}, {1, 0x20, 0, 0, 0}, {1, 0x100, 1, 1, 0},
                            {0, 0x13, 1, 1, 0}};
  for (const auto& c : cases) {
    Settings s{.paper = {1, 1000, 1000, 900, 900, 15, 15, 27, 27, 0, 0, 0}};
    s.page_end_control = c.control;
    s.page_end_flags = c.flags;
    s.page_end_value = c.value;
    s.page_end_interval = c.interval;
    // The other bits of byte 21 are masked off, so only the page-end bit is compared.
    EXPECT_EQ(Block(s)[21] & 16, c.bit) << c.flags;
  }
}

// The record has no signature, so the builder copies its first 32 bytes and appends eight zeros.
// None of the 0x55 filler past byte 31 may appear. The prepared variant, given only those 32
// bytes, must produce the same 44-byte command.
TEST(PageSetup, SendsACallerPreparedBlockWithEightZeroBytes) {
  Templates t;
  V record(kDevmodeSize, 0x55);  // no signature
  for (int i = 0; i < 32; ++i) record[i] = static_cast<std::uint8_t>(i + 1);
  V expected{0x1B, 'p', 40, 0};
  for (int i = 0; i < 32; ++i) expected.push_back(static_cast<std::uint8_t>(i + 1));
  expected.resize(44, 0);
  V buf(64);
  std::uint32_t length = 0;
  ASSERT_EQ(DifmGetEsc_p(t.handle(), 64, buf.data(), &length, record.data()), 1);
  EXPECT_EQ(V(buf.begin(), buf.begin() + length), expected);
  const V block32(record.begin(), record.begin() + 32);
  ASSERT_EQ(DifmGetEsc_pPrepared(t.handle(), 64, buf.data(), &length, block32.data()), 1);
  EXPECT_EQ(V(buf.begin(), buf.begin() + length), expected);
}

// Makes a 128-byte zero block. It stores each word little-endian at its offset, then sets the
// single bytes, so a byte entry overwrites part of a word at the same place. Word 0 is the count
// that the builder copies into the ESC 'm' header.
V SettingBlock(std::initializer_list<std::pair<std::size_t, std::uint32_t>> words,
               std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes = {}) {
  V b(128, 0);
  for (const auto& [off, v] : words) StoreLe32(b.data() + off, v);
  for (const auto& [off, v] : bytes) b[off] = v;
  return b;
}

// 70000 bytes covers the largest dot-count command that can be built: 4 + 2 + 2 + 24 × 2730 + 4 =
// 65532. Failure gives nullopt; success gives the bytes trimmed to the reported length.
std::optional<V> Setting(DifmHandle h, const V& block) {
  V buf(70000, 0xEE);
  std::uint32_t length = 0;
  if (!DifmGetEsc_m(h, static_cast<std::uint32_t>(buf.size()), buf.data(), &length, block.data()))
    return std::nullopt;
  buf.resize(length);
  return buf;
}

// Each sub-command is 0x71, its code, a big-endian two-byte length, and its data. They are emitted
// in a fixed order that does not follow the block's offsets.
TEST(Setting, EmitsEachSubCommandInThePrintersOrder) {
  Templates t;
  std::vector<std::uint32_t> values(6 * 2);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = 0x01000000u + static_cast<std::uint32_t>(i);
  V all = SettingBlock({{0, 16},
                        {4, 1},
                        {8, 60},
                        {12, 1},
                        {48, 1},
                        {56, 1},
                        {88, 1},
                        {96, 1},
                        {104, 37},
                        {112, 43},
                        {116, 9}},
                       {{36, 2},
                        {38, 2},
                        {52, 5},
                        {100, 3},
                        {101, 4},
                        {120, 1},
                        {121, 6},
                        {122, 1},
                        {123, 1},
                        {124, 1},
                        {125, 2},
                        {126, 1}});
  // Bytes 16-35 are sent verbatim as the 20 data bytes of sub-command 0x01.
  for (int i = 0; i < 20; ++i) all[16 + i] = static_cast<std::uint8_t>(0xA0 + i);
  StoreLe16(all.data() + 92, 0x0507);
  // Stored little-endian as 1B 72, the value comes out high byte first as 72 1B. So the builder
  // reads offset 94 as a 16-bit number.
  StoreLe16(all.data() + 94, 0x721B);
  StoreLe16(all.data() + 108, 0x0A0B);
  const std::uint32_t* p = values.data();
  // The block carries the address of the dot-count table rather than the values. So values must
  // outlive the call, and byte 38 (n = 2) tells the builder to read 6 × 2 words from it.
  std::memcpy(all.data() + 40, &p, sizeof p);

  V expected{0x1B, 'm', 16, 0};
  // This helper writes a one-byte length, which is only right for data under 256 bytes. The long
  // 0x04 sub-command is therefore appended by hand.
  auto sub = [&](std::uint8_t code, V data) {
    expected.insert(expected.end(), {0x71, code, 0, static_cast<std::uint8_t>(data.size())});
    expected.insert(expected.end(), data.begin(), data.end());
  };
  sub(0x13, V(8, 0));             // 7019
  sub(0x16, {1, 0, 0, 0});        // 7022
  sub(0x19, {2, 0, 0, 0});        // 7025 with value 2
  sub(0x1A, {3, 0, 0, 0});        // 7026
  sub(0x17, {0, 0});              // 7023
  sub(0x18, {1, 3, 0, 0});        // 7024
  sub(0x10, {2, 1, 0x0A, 0x0B});  // 7016, selector 37
  sub(0x00, {60, 0, 0, 0});       // 7000, little-endian
  V reg;
  for (int i = 0; i < 20; ++i) reg.push_back(static_cast<std::uint8_t>(0xA0 + i));
  sub(0x01, reg);                                              // 7001
  // For n = 2 the length is 24 × 2 + 4 = 52: two bytes of n, twelve big-endian 4-byte values, then
  // two zero bytes.
  expected.insert(expected.end(), {0x71, 0x04, 0, 52, 0, 2});  // 7004: 24 n + 4, n
  for (std::uint32_t v : values)
    expected.insert(expected.end(), {1, 0, 0, static_cast<std::uint8_t>(v)});
  expected.insert(expected.end(), {0, 0});
  sub(0x06, {5, 6, 0, 0});                              // 7006
  sub(0x12, {9, 0, 0, 0});                              // 7018
  sub(0x07, {3, 4, 0, 0});                              // 7007
  sub(0x0E, {});                                        // 7014
  sub(0x05, {0x07, 0x05, 0, 0});                        // 7005, little-endian
  expected.insert(expected.end(), {0x72, 0x1B, 0, 0});  // the bare code
  EXPECT_EQ(Setting(t.handle(), all), expected);
}

// The block word at 104 selects the tear-off sub-command: 36 gives 0x10 carrying the 16-bit value
// at 108, 41 gives 0x0F, 35 gives 0x11, and 34 adds nothing. Word 112 = 42 gives 0x15. Word 4 = 1
// with word 8 = 255 gives the power-off 0x0D. A zero count at word 0 makes the builder fail.
TEST(Setting, BuildsTheSmallJobsOfTheMaintenancePages) {
  Templates t;
  struct SettingCase {
    const char* name;
    V block;
    std::optional<V> bytes;
  };
  V bare = SettingBlock({{0, 1}});
  StoreLe16(bare.data() + 94, 0x7201);
  V tear = SettingBlock({{0, 1}, {104, 36}});
  StoreLe16(tear.data() + 108, 0x0102);
  const SettingCase cases[] = {
      {"bare code", bare, V{0x1B, 'm', 1, 0, 0x72, 0x01, 0x00, 0x00}},
      {"power off", SettingBlock({{0, 1}, {4, 1}, {8, 255}}), V{0x1B, 'm', 1, 0, 0x71, 0x0D, 0, 0}},
      {"tear-off 1", tear, V{0x1B, 'm', 1, 0, 0x71, 0x10, 0, 4, 1, 1, 1, 2}},
      {"tear-off 0", SettingBlock({{0, 1}, {104, 41}}),
       V{0x1B, 'm', 1, 0, 0x71, 0x0F, 0, 4, 0, 0, 0, 0}},
      {"tear-off query", SettingBlock({{0, 1}, {104, 35}}), V{0x1B, 'm', 1, 0, 0x71, 0x11, 0, 0}},
      {"tear-off record", SettingBlock({{0, 1}, {112, 42}}), V{0x1B, 'm', 1, 0, 0x71, 0x15, 0, 0}},
      {"option switch 2", SettingBlock({{0, 1}}, {{122, 2}}),
       V{0x1B, 'm', 1, 0, 0x71, 0x16, 0, 4, 0, 0, 0, 0}},
      {"option set 2, 1", SettingBlock({{0, 1}}, {{125, 1}}),
       V{0x1B, 'm', 1, 0, 0x71, 0x19, 0, 4, 2, 1, 0, 0}},
      {"carried bytes only", SettingBlock({{0, 3}, {56, 1}}, {{64, 7}, {65, 7}}),
       V{0x1B, 'm', 3, 0, 0x71, 0x0E, 0, 0}},
      {"count 0", SettingBlock({{56, 1}}), std::nullopt},
      {"unknown selector", SettingBlock({{0, 1}, {104, 34}, {56, 1}}),
       V{0x1B, 'm', 1, 0, 0x71, 0x0E, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(Setting(t.handle(), c.block), c.bytes) << c.name;
  // A null block fails and resets the length to 0, even though the length started at 9.
  V buf(16);
  std::uint32_t length = 9;
  EXPECT_EQ(DifmGetEsc_m(t.handle(), 16, buf.data(), &length, nullptr), 0);
  EXPECT_EQ(length, 0u);
}

// Only the shape is checked: the sub-command header (0x71, 0x03, 0, 12) followed by twelve ASCII
// digits. The digits are not compared with the clock.
TEST(Setting, StampsTheDateSubCommand) {
  Templates t;
  const auto m = Setting(t.handle(), SettingBlock({{0, 1}, {60, 1}}));
  ASSERT_TRUE(m);
  ASSERT_EQ(m->size(), 4u + 4 + 12);
  EXPECT_EQ(V(m->begin() + 4, m->begin() + 8), (V{0x71, 0x03, 0, 12}));
  for (std::size_t i = 8; i < m->size(); ++i) EXPECT_TRUE((*m)[i] >= '0' && (*m)[i] <= '9');
}

// The length field is 16 bits. At n = 2730 it holds 24 × 2730 + 4 = 65524, but at n = 2731 it
// would need 65548, so the builder refuses. A null table is refused when n is 1 but accepted when
// n is 0. The table holds 6 × 2731 words so the 2731 case has readable memory.
TEST(Setting, KeepsTheDotCountTableWithinItsLengthField) {
  Templates t;
  std::vector<std::uint32_t> values(6 * 2731, 7);
  const std::uint32_t* p = values.data();
  auto table = [&](std::uint16_t n, const std::uint32_t* ptr) {
    V b = SettingBlock({{0, 1}}, {{36, 1}});
    StoreLe16(b.data() + 38, n);
    std::memcpy(b.data() + 40, &ptr, sizeof ptr);
    return b;
  };
  const auto ok = Setting(t.handle(), table(2730, p));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 4u + 2 + 2 + 24 * 2730 + 4);
  EXPECT_EQ(LoadBe16(ok->data() + 6), 24 * 2730 + 4);
  EXPECT_EQ(Setting(t.handle(), table(2731, p)), std::nullopt);
  EXPECT_EQ(Setting(t.handle(), table(1, nullptr)), std::nullopt);
  const auto empty = Setting(t.handle(), table(0, nullptr));
  EXPECT_EQ(empty, (V{0x1B, 'm', 1, 0, 0x71, 0x02, 0, 4, 0, 0, 0, 0}));
}

// When the capacity is one byte short, the call must fail, write nothing, and report at least the
// exact size. For "options" the reported size is the exact 54. For "carried" it is the estimate,
// 22, which exceeds the exact 8.
TEST(Setting, ReportsAtLeastTheEstimateAndAtLeastTheExactSize) {
  Templates t;
  struct SizeCase {
    const char* name;
    V block;
    std::uint32_t exact;
    std::uint32_t reported;
  };
  const SizeCase cases[] = {
      // The estimate counts 28 for these, the command takes 54.
      {"options",
       SettingBlock({{0, 6}}, {{120, 1}, {122, 1}, {123, 1}, {124, 1}, {125, 1}, {126, 1}}), 54,
       54},
      // The carried bytes count in the estimate though they are never sent.
      {"carried", SettingBlock({{0, 1}, {56, 1}}, {{64, 1}, {65, 1}}), 8, 2 + 4 + 8 + 8},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Setting(t.handle(), c.block)->size(), c.exact) << c.name;
    V buf(c.exact, 0xEE);
    std::uint32_t length = 0;
    EXPECT_EQ(DifmGetEsc_m(t.handle(), c.exact - 1, buf.data(), &length, c.block.data()), 0);
    EXPECT_EQ(length, c.reported) << c.name;
    EXPECT_EQ(buf, V(c.exact, 0xEE)) << c.name;
  }
}

}  // namespace
}  // namespace vtx52::esc_test
