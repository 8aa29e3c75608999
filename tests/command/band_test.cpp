// Raster band encoding: margins and feeds, white band skip, empty blocks, monochrome and
// landscape line reading, compression and dot counting, checked by decoding the stream.
#include <algorithm>
#include <array>

#include "band_lines.h"
#include "transform_fixture.h"

namespace vtx52::command::testing {
namespace {

using BandTest = TransformTest;

// The white test over bands of paper with one odd word placed before, inside and after the
// stretches it skips quickly, and in a tail shorter than a block.
TEST(WhiteBandTest, OneNonWhiteWordAnywhereIsFound) {
  struct Case {
    std::uint32_t word;
    bool monochrome;
    bool white;
  };
  const Case cases[] = {
      {0x00FFFFFF, false, true},                              // fourth byte 0x00 is still paper
      {0x7FFFFFFF, false, false},                             // any other fourth byte is not
      {0xFFFFFFFE, false, false}, {0x00FFFFFF, true, false},  // 8 pixels of a 1-bit band
      {0xFFFFFFFF, true, true},
  };
  const std::size_t sizes[] = {4, 60, 64, 1000, 4100};
  for (const auto& c : cases)
    for (const std::size_t size : sizes)
      for (const std::size_t at : {std::size_t{0}, size / 2 / 4 * 4, size - 4}) {
        std::vector<std::uint8_t> band(size, 0xFF);
        StoreLe32(band.data() + at, c.word);
        EXPECT_EQ(IsWhiteBand(band, c.monochrome), c.white)
            << std::hex << c.word << std::dec << " at " << at << " of " << size;
      }
}

std::vector<const stream::Command*> PageCommands(const stream::DecodeResult& r) {
  std::vector<const stream::Command*> page;
  bool in = false;
  for (const auto& c : r.commands) {
    if (c.letter == 'p') in = true;
    if (in && c.letter != 'p' && c.letter != 'n') page.push_back(&c);
    if (c.end && c.end->type == 1) in = false;
  }
  return page;
}

std::string Letters(const std::vector<const stream::Command*>& cmds) {
  std::string s;
  for (const auto* c : cmds) s += c->letter;
  return s;
}

// Checks every printer line of the decoded page's black plane against `image`; `first` is the
// decoded line of printer line 0 (after the top margin feed).
void ExpectMonoPage(const stream::DecodedPage& page, const PageImage& image,
                    std::uint32_t lineWidth, std::uint32_t first, std::uint32_t lines) {
  std::vector<std::uint8_t> row(page.line_bytes);
  for (std::uint32_t y = 0; y < lines; ++y) {
    page.Row(0, first + y, row);
    ASSERT_EQ(row, InkLine(image, y, lineWidth)) << "printer line " << y;
  }
}

// 600 dpi, top margin 3 mm: T = 600 × 119 / 1000 − 36 = 35 lines; bottom 3 mm: B = 600 × 118 /
// 1000 − 35 = 35.
constexpr std::uint32_t kTop600 = 35;
constexpr std::uint32_t kBottom600 = 35;

TEST_F(BandTest, AllWhitePageSendsHeadersOfFirstAndLastBandWithOneFeed) {
  JobShape shape;
  shape.extent = 40;  // bands of 16, 16 and 8 lines
  MakeDevice(shape);
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(PrintJob({White}));
  const auto r = Decode();
  ASSERT_FALSE(r.fault) << r.fault->reason;
  const auto cmds = PageCommands(r);
  // top: u e; first band: u; last band: u and the whole page's feed; bottom: u e; m s.
  EXPECT_EQ(Letters(cmds), "ueuueuems");
  const std::uint32_t bp = 256 / 8;
  EXPECT_EQ(cmds[0]->header->byte_count, bp * kTop600);
  EXPECT_EQ(cmds[1]->count, kTop600);
  EXPECT_EQ(cmds[2]->header->byte_count, bp * 16);
  EXPECT_EQ(cmds[3]->header->byte_count, bp * 8);
  EXPECT_EQ(cmds[4]->count, 40u);
  EXPECT_EQ(cmds[5]->header->byte_count, bp * kBottom600);
  EXPECT_EQ(cmds[6]->count, kBottom600);
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(r.pages[0].height, kTop600 + 40 + kBottom600);
}

TEST_F(BandTest, SmallMarginsSendNoMarginFeeds) {
  JobShape shape;
  shape.top = 15;
  shape.bottom = 15;
  shape.extent = 16;
  MakeDevice(shape);
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(PrintJob({White}));
  const auto r = Decode();
  ASSERT_FALSE(r.fault) << r.fault->reason;
  EXPECT_EQ(Letters(PageCommands(r)), "uems");
}

// A monochrome label in both orientations, with an extent that leaves a short last band: the
// decoded black plane is the page, line for line.
struct MonoCase {
  bool portrait;
  std::uint32_t lineWidth, bandLines, extent;
};

class MonoPageTest : public TransformTest, public ::testing::WithParamInterface<MonoCase> {};

TEST_P(MonoPageTest, DecodesToThePageDrawn) {
  const auto& c = GetParam();
  JobShape shape;
  shape.mono = true;
  shape.planeCount = 1;
  shape.portrait = c.portrait;
  shape.lineWidth = c.lineWidth;
  shape.bandLines = c.bandLines;
  shape.extent = c.extent;
  MakeDevice(shape);
  ASSERT_NE(Open(), nullptr);
  const PageImage image = [&](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
    return (x * 7 + y * 3) % 11 < 3 || y == 0 || x == y ? 1 : 0;
  };
  ASSERT_TRUE(PrintJob({image}));
  const auto r = Decode();
  ASSERT_FALSE(r.fault) << r.fault->reason << " at " << r.fault->offset;
  ASSERT_EQ(r.pages.size(), 1u);
  const auto& page = r.pages[0];
  EXPECT_EQ(page.plane_text, "K");
  EXPECT_EQ(page.line_bytes, (c.lineWidth + 63) / 64 * 8);
  ExpectMonoPage(page, image, c.lineWidth, kTop600, c.extent);
}

INSTANTIATE_TEST_SUITE_P(Cases, MonoPageTest,
                         ::testing::Values(MonoCase{true, 200, 16, 40},
                                           MonoCase{false, 200, 16, 40},
                                           MonoCase{false, 130, 24, 24},
                                           MonoCase{false, 64, 10, 95}));

// Feeds and blank counts are 16-bit: a longer white stretch goes out as several feeds.
TEST_F(BandTest, LongWhitePageFeedIsSplit) {
  JobShape shape;
  shape.mono = true;
  shape.planeCount = 1;
  shape.lineWidth = 64;
  shape.bandLines = 1000;
  shape.extent = 70000;
  shape.printableLength = 26000;  // 2.6 m of paper, near the longest a page setup can name
  MakeDevice(shape);
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(PrintJob({[](std::uint32_t, std::uint32_t) -> std::uint32_t { return 0; }}));
  const auto r = Decode();
  ASSERT_FALSE(r.fault) << r.fault->reason;
  std::vector<std::uint32_t> feeds;
  for (const auto* c : PageCommands(r))
    if (c->letter == 'e') feeds.push_back(*c->count);
  EXPECT_EQ(feeds, (std::vector<std::uint32_t>{kTop600, 65535, 4465, kBottom600}));
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(r.pages[0].height, kTop600 + 70000 + kBottom600);
}

// A block that does not compress below 64 KiB is sent with F, and still decodes to the page.
TEST_F(BandTest, LargeBlocksUseTheLongDataCommand) {
  JobShape shape;
  shape.mono = true;
  shape.planeCount = 1;
  shape.lineWidth = 4096;
  shape.bandLines = 200;
  shape.extent = 200;
  MakeDevice(shape);
  ASSERT_NE(Open(), nullptr);
  const PageImage noise = [](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
    std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    return (h >> 13) & 1;
  };
  ASSERT_TRUE(PrintJob({noise}));
  const auto r = Decode();
  ASSERT_FALSE(r.fault) << r.fault->reason;
  EXPECT_NE(Letters(PageCommands(r)).find('F'), std::string::npos);
  ASSERT_EQ(r.pages.size(), 1u);
  ExpectMonoPage(r.pages[0], noise, shape.lineWidth, kTop600, shape.extent);
}

// Random monochrome geometries and contents, with white bands and white stretches inside
// bands: every page decodes strictly to the page drawn.
TEST_F(BandTest, RandomMonochromePagesDecodeToThePageDrawn) {
  std::uint32_t seed = 12345;
  const auto next = [&](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 24; ++round) {
    JobShape shape;
    shape.mono = true;
    shape.planeCount = 1;
    shape.portrait = next(2) == 0;
    shape.lineWidth = 1 + next(300);
    shape.bandLines = 1 + next(20);
    shape.extent = 1 + next(90);
    shape.top = next(60);
    MakeDevice(shape);
    ASSERT_NE(Open(), nullptr);
    const std::uint32_t salt = next(1000), white = next(4);
    const PageImage image = [&](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
      if ((y / shape.bandLines) % 4 == white) return 0;
      return ((x * 31 + y * 17 + salt) % 13) < 2 ? 1 : 0;
    };
    ASSERT_TRUE(PrintJob({image}));
    const auto r = Decode();
    ASSERT_FALSE(r.fault) << "round " << round << ": " << r.fault->reason;
    ASSERT_EQ(r.pages.size(), 1u);
    const std::int64_t t = 600 * ((std::int64_t{shape.top} * 1000 + 253) / 254) / 1000 - 36;
    const std::uint32_t first = shape.top > 15 && t > 0 ? static_cast<std::uint32_t>(t) : 0;
    ExpectMonoPage(r.pages[0], image, shape.lineWidth, first, shape.extent);
    if (HasFatalFailure()) FAIL() << "round " << round;
    ASSERT_EQ(CloseCommandTransform(context_), 1);
    context_ = nullptr;
    out_.clear();
  }
}

// On the 1-bit surface a word is 32 pixels: a rule at x = 24..31 makes every word 0x00FFFFFF,
// which is not white.
TEST_F(BandTest, MonochromeRuleInTheTopByteIsNotWhite) {
  JobShape shape;
  shape.mono = true;
  shape.planeCount = 1;
  shape.lineWidth = 64;
  shape.extent = 16;
  MakeDevice(shape);
  ASSERT_NE(Open(), nullptr);
  const PageImage rule = [](std::uint32_t x, std::uint32_t) -> std::uint32_t {
    return x >= 24 && x < 32 ? 1 : 0;
  };
  ASSERT_TRUE(PrintJob({rule}));
  const auto r = Decode();
  ASSERT_FALSE(r.fault) << r.fault->reason;
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(r.pages[0].dots[0], 8u * 16u);
}

// monochrome 1 means one plane even when the colour settings ask for four: black ink only,
// raster type 1, no solid planes of other inks.
TEST_F(BandTest, MonochromeWithFourPlaneSettingsPrintsOnePlane) {
  JobShape shape;
  shape.mono = true;
  shape.planeCount = 4;
  shape.lineWidth = 64;
  shape.extent = 16;
  MakeDevice(shape);
  ASSERT_NE(Open(), nullptr);
  const PageImage dot = [](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
    return x == 5 && y == 5 ? 1 : 0;
  };
  ASSERT_TRUE(PrintJob({dot}));
  const auto r = Decode();
  ASSERT_FALSE(r.fault) << r.fault->reason;
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(r.pages[0].plane_text, "K");
  EXPECT_EQ(r.pages[0].dots[0], 1u);
}

// Compression: a block is PackBits padded with 0x80 to a multiple of 4.
struct PackCase {
  std::uint32_t lineWidth;
  std::uint32_t blockSkip;
  PageImage image;
  std::vector<std::uint8_t> data;  // of the band's only block
};

class PackTest : public TransformTest, public ::testing::WithParamInterface<PackCase> {};

TEST_P(PackTest, BlockDataIsPaddedPackBits) {
  const auto& c = GetParam();
  SetDword("APGD_BBLOCKSKIPFLAG", c.blockSkip);
  SetDword("APGD_BRASTERSKIPFLAG", 0);
  JobShape shape;
  shape.mono = true;
  shape.planeCount = 1;
  shape.lineWidth = c.lineWidth;
  shape.bandLines = 1;
  shape.extent = 1;
  MakeDevice(shape);
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(PrintJob({c.image}));
  const auto r = Decode();
  ASSERT_FALSE(r.fault) << r.fault->reason;
  const stream::Command* block = nullptr;
  for (const auto& cmd : r.commands)
    if (cmd.letter == 'f') block = &cmd;
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->raster->encoded_size, c.data.size());
  const auto start = out_.begin() + static_cast<std::ptrdiff_t>(block->offset + 4);
  EXPECT_EQ(std::vector<std::uint8_t>(start, start + static_cast<std::ptrdiff_t>(c.data.size())),
            c.data);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackTest,
    ::testing::Values(
        // 8 zero bytes, sent because empty blocks are not skipped: a run of 8 and two pads.
        PackCase{64,
                 0,
                 [](std::uint32_t, std::uint32_t) -> std::uint32_t { return 0; },
                 {0xF9, 0x00, 0x80, 0x80}},
        // 136 bytes of ink: runs of 128 and 8.
        PackCase{1088,
                 1,
                 [](std::uint32_t, std::uint32_t) -> std::uint32_t { return 1; },
                 {0x81, 0xFF, 0xF9, 0xFF}},
        // 0x00 0x00 0x00 0x11 0x22 and three zeros: run, literal, run, padded.
        PackCase{64,
                 1,
                 [](std::uint32_t x, std::uint32_t) -> std::uint32_t {
                   return x == 27 || x == 31 || x == 34 || x == 38 ? 1 : 0;
                 },
                 {0xFE, 0x00, 0x01, 0x11, 0x22, 0xFE, 0x00, 0x80}}));

// Empty plane blocks of a colour band are announced with E, and the last band's last plane
// always flushes the count; the decoded planes stay in place.
TEST_F(BandTest, EmptyBlocksAreCountedAndFlushed) {
  JobShape shape;
  shape.lineWidth = 64;
  shape.extent = 16;
  MakeDevice(shape);
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(PrintJob({[](std::uint32_t x, std::uint32_t) -> std::uint32_t {
    return x < 8 ? 0x00FFFF : 0xFFFFFF;  // cyan only
  }}));
  const auto r = Decode();
  ASSERT_FALSE(r.fault) << r.fault->reason;
  const auto cmds = PageCommands(r);
  EXPECT_EQ(Letters(cmds), "ueufEuems");
  EXPECT_EQ(cmds[4]->count, 3u);
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_GT(r.pages[0].dots[0], 0u);
  EXPECT_EQ(r.pages[0].dots[1] + r.pages[0].dots[2] + r.pages[0].dots[3], 0u);
}

// The feed of white bands goes out when the next inked band starts, and the blank blocks of
// the band before it when that band's first inked plane is sent, in this order.
TEST_F(BandTest, FeedOfWhiteBandsPrecedesPendingBlankBlocks) {
  JobShape shape;
  shape.lineWidth = 64;
  shape.extent = 64;  // four bands of 16 lines; the second is white
  MakeDevice(shape);
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(PrintJob({[](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
    return x < 8 && (y < 16 || y >= 32) ? 0x00FFFF : 0xFFFFFF;
  }}));
  const auto r = stream::DecodeAll(out_);  // not strict: see the report on feed order
  const auto cmds = PageCommands(r);
  EXPECT_EQ(Letters(cmds), "ueufeEfEufEuems");
  ASSERT_EQ(cmds.size(), 15u);
  EXPECT_EQ(cmds[4]->count, 16u);
  EXPECT_EQ(cmds[5]->count, 3u);
}

TEST_F(BandTest, WithoutBlockSkipEveryPlaneIsSent) {
  SetDword("APGD_BBLOCKSKIPFLAG", 0);
  JobShape shape;
  shape.lineWidth = 64;
  shape.extent = 16;
  MakeDevice(shape);
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(PrintJob({[](std::uint32_t x, std::uint32_t) -> std::uint32_t {
    return x < 8 ? 0x00FFFF : 0xFFFFFF;
  }}));
  const auto r = Decode();
  ASSERT_FALSE(r.fault) << r.fault->reason;
  EXPECT_EQ(Letters(PageCommands(r)), "ueuffffuems");
}

// Colour pages in both orientations decode to what colour correction makes of each printer
// line, converted here line by line in the printer's order.
struct ColourCase {
  bool portrait;
  std::uint32_t lineWidth, bandLines, extent;
};

class ColourPageTest : public TransformTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourPageTest, PlanesAreColourCorrectedLinesInPrinterOrder) {
  const auto& c = GetParam();
  SetDword("APGD_BRASTERSKIPFLAG", 0);
  SetDword("APGD_BBLOCKSKIPFLAG", 0);
  JobShape shape;
  shape.portrait = c.portrait;
  shape.lineWidth = c.lineWidth;
  shape.bandLines = c.bandLines;
  shape.extent = c.extent;
  MakeDevice(shape);
  ASSERT_NE(Open(), nullptr);
  const PageImage image = [](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
    static constexpr std::uint32_t kColours[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                                 0xFFFFFF, 0x808080, 0x20C0A0};
    return kColours[(x / 5 + y / 3) % 7];
  };
  ASSERT_TRUE(PrintJob({image}));
  const auto r = Decode();
  ASSERT_FALSE(r.fault) << r.fault->reason;
  ASSERT_EQ(r.pages.size(), 1u);
  const auto& page = r.pages[0];
  ASSERT_EQ(page.plane_text, "CMYK");

  // Reference: the same parameter record, a fresh context, the page's lines in order.
  std::array<std::uint8_t, mcc4::kParamsSize> params{};
  std::copy(context_->color.params().begin(), context_->color.params().end(), params.begin());
  mcc4::ParamsView(params.data()).set_lineNumber(0);
  Mcc4Context* ref = MCC4Init(params.data());
  ASSERT_NE(ref, nullptr);
  const std::uint32_t rowBytes = (c.lineWidth + 7) / 8;
  std::vector<std::uint8_t> in(4 * std::size_t{c.lineWidth}), out(4 * rowBytes),
      row(page.line_bytes);
  for (std::uint32_t y = 0; y < c.extent; ++y) {
    for (std::uint32_t x = 0; x < c.lineWidth; ++x) {
      const std::uint32_t v = image(x, y);
      in[4 * x] = static_cast<std::uint8_t>(v >> 16);
      in[4 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      in[4 * x + 2] = static_cast<std::uint8_t>(v);
      in[4 * x + 3] = 0;
    }
    std::fill(out.begin(), out.end(), 0);
    ASSERT_EQ(MCC4Execution(ref, in.data(), out.data()), 1);
    mcc4::ParamsView(params.data()).set_lineNumber(y + 1);
    for (int plane = 0; plane < 4; ++plane) {
      page.Row(plane, kTop600 + y, row);
      ASSERT_TRUE(std::equal(out.begin() + plane * rowBytes, out.begin() + (plane + 1) * rowBytes,
                             row.begin()))
          << "plane " << plane << " line " << y;
    }
  }
  MCC4Close(ref);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColourPageTest,
                         ::testing::Values(ColourCase{true, 100, 8, 20},
                                           ColourCase{false, 100, 8, 20},
                                           ColourCase{false, 70, 16, 16}));

}  // namespace
}  // namespace vtx52::command::testing
