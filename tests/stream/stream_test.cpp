// The command stream decoder: page geometry, framing faults at their offsets, hostile input.
#include "vtx52/stream/decoder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <random>

#include "stream_fixture.h"
#include "vtx52/stream/format.h"
#include "vtx52/stream/png.h"

namespace vtx52::stream {
namespace {

using testing::StreamMaker;
using testing::V;

// Checks that DecodeAll rebuilds pages from hand-made streams, lists their commands, reports each
// framing fault at the offset where the faulty command starts, and resists hostile counts and
// random damage. It also checks that Decoder accepts one framed command at a time and that the PNG
// writers render planes and composite. Most tests share TwoBandPage, whose commands and offsets
// the expectations below are traced from. kPeakCode is the sub-command code whose data PeakData
// supplies.
constexpr std::uint16_t kPeakCode = 0x4450;

// Two leading bytes 00 01, six big-endian 4-byte values 10 to 15, then two zeros: 2 + 24 + 2 = 28
// bytes, the length that DescribeCommand is expected to show and the values expected in p.peaks.
V PeakData() {
  V d{0x00, 0x01};
  for (int row = 0; row < 6; ++row) {
    const V value{0, 0, 0, static_cast<std::uint8_t>(row + 10)};
    d.insert(d.end(), value.begin(), value.end());
  }
  d.push_back(0);
  d.push_back(0);
  return d;
}

// Two CMYK bands of two 16-dot lines, with blank blocks inside and across the bands, a feed,
// the dot-count table and the page end.
StreamMaker TwoBandPage() {
  StreamMaker s;
  // Page(2) gives 2-byte, 16-dot lines, and a 4-byte CMYK header makes each band two lines per
  // plane. The planes then run C, M, Y, K in turn, with each E count standing in for that many
  // blank planes.
  s.Cmd('K', {1, 2, 3}).Cmd('b', {1}).Page(2).Count('n', 2).Header("CMYK", 4);
  s.Block({0xFF, 0x00, 0x00, 0x01}).Count('E', 1).Block({0x80, 0, 0, 0});  // C, M blank, Y
  s.Count('E', 2);                                                         // K, next band's C
  s.Block({0, 0, 0x0F, 0}).Count('E', 1).Block({1, 2, 3, 4});              // M, Y blank, K
  // The feed of 5 lines follows the two bands, so the page is 2 + 2 + 5 = 9 lines high. End(1, 7,
  // 2) ends the page and End(2) ends the job.
  s.Count('e', 5).Setting(1, {{kPeakCode, PeakData()}}).End(1, 7, 2).End(2, 0, 0);
  return s;
}

V RowOf(const DecodedPage& page, int plane, std::uint32_t y) {
  V row(page.line_bytes);
  page.Row(plane, y, row);
  return row;
}

TEST(Decoder, RebuildsThePageFromBandsBlankBlocksAndFeeds) {
  const auto r = DecodeAll(TwoBandPage().bytes(), {.strict = true});
  ASSERT_FALSE(r.fault) << r.fault->offset << ": " << r.fault->reason;
  ASSERT_EQ(r.pages.size(), 1u);
  const DecodedPage& p = r.pages[0];
  EXPECT_EQ(p.width(), 16u);
  EXPECT_EQ(p.height, 9u);  // two bands of two lines, then five fed lines
  EXPECT_EQ(p.copies, 2);
  EXPECT_EQ(p.raster_type(), 3);
  EXPECT_EQ(RowOf(p, 0, 0), (V{0xFF, 0x00}));
  EXPECT_EQ(RowOf(p, 0, 1), (V{0x00, 0x01}));
  EXPECT_EQ(RowOf(p, 0, 2), (V{0, 0}));  // C of band 2 came in the blank count
  EXPECT_EQ(RowOf(p, 1, 0), (V{0, 0}));
  EXPECT_EQ(RowOf(p, 1, 3), (V{0x0F, 0}));
  EXPECT_EQ(RowOf(p, 2, 0), (V{0x80, 0}));
  EXPECT_EQ(RowOf(p, 3, 1), (V{0, 0}));  // K of band 1 came in the blank count
  EXPECT_EQ(RowOf(p, 3, 3), (V{3, 4}));
  EXPECT_EQ(RowOf(p, 3, 8), (V{0, 0}));
  // Dots are set bits: C holds FF 00 00 01 (8 + 1 = 9), M holds 0F (4), Y holds 80 (1), and K
  // holds 01 02 03 04 (1 + 1 + 2 + 1 = 5).
  EXPECT_EQ(p.dots[0], 9u);
  EXPECT_EQ(p.dots[1], 4u);
  EXPECT_EQ(p.dots[2], 1u);
  EXPECT_EQ(p.dots[3], 5u);
  EXPECT_EQ(p.ColumnCounts(0)[0], 1u);
  EXPECT_EQ(p.ColumnCounts(0)[15], 1u);
  ASSERT_TRUE(p.end);
  EXPECT_EQ(p.end->value, 7);
  EXPECT_EQ(p.end->flags, 2);
  ASSERT_TRUE(p.peaks);
  EXPECT_EQ(p.peaks->values, (std::vector<std::uint32_t>{10, 11, 12, 13, 14, 15}));
}

TEST(Decoder, ListsEveryCommandWithItsParameters) {
  const auto r = DecodeAll(TwoBandPage().bytes());
  ASSERT_FALSE(r.fault);
  // K, b, p, n, u, four f, three E, e, m and two s: 16 commands, so index 2 is the page setup, 3
  // is n, 4 is the header, 5 is the first f and 13 is m.
  ASSERT_EQ(r.commands.size(), 16u);
  const Command& f = r.commands[5];
  ASSERT_TRUE(f.raster);
  EXPECT_EQ(f.raster->plane, 0);
  EXPECT_EQ(f.raster->decoded_size, 4u);
  // Block pads the PackBits output to a multiple of 4.
  EXPECT_EQ(f.raster->encoded_size % 4, 0u);
  const Command& m = r.commands[13];
  EXPECT_NE(DescribeCommand(m).find("sub 0x4450 length=28"), std::string::npos);
  EXPECT_EQ(CommandToJson(r.commands[3])["copies"], 2);
  EXPECT_EQ(CommandToJson(r.commands[2])["pageSetup"]["lineBytes"], 2);
  EXPECT_EQ(CommandToJson(r.commands[4])["header"]["type"], 3);
}

struct FaultCase {
  const char* name;
  StreamMaker stream;
  std::size_t offset;
  const char* reason;
};

std::vector<FaultCase> FaultCases() {
  std::vector<FaultCase> cases;
  // Page(2) is 44 bytes (ESC, letter, length, 40 data bytes) and the K header 16, so the streams
  // built on this start their next command at offset 60.
  auto page = [] { return StreamMaker().Page(2).Header("K", 4); };
  auto add = [&](const char* name, StreamMaker s, std::size_t offset, const char* reason) {
    cases.push_back({name, std::move(s), offset, reason});
  };
  {
    StreamMaker s = page();
    const std::size_t at = s.size();
    // The copy gets a whole block, and two bytes are then cut off so the stream ends inside its
    // data; the fault is still placed at the block's start.
    V cut = StreamMaker(s).Block({1, 2, 3, 4}).bytes();
    cut.resize(cut.size() - 2);
    add("cut inside raster data", StreamMaker().Bytes(cut), at, "stream ends early");
  }
  {
    StreamMaker s = page();
    const std::size_t at = s.size();
    // The length bytes 00 01 read little-endian as 0x0100 = 256, while only four data bytes
    // follow.
    s.Bytes({0x1B, 'E', 0x00, 0x01, 0, 1, 0, 0});
    add("length past the end", s, at, "'E' command announces 256 data bytes, 4 remain");
  }
  {
    StreamMaker s = page();
    const std::size_t at = s.size();
    add("raster decodes short", s.Block({1, 2, 3}), at, "decodes to 3 bytes, header announces 4");
  }
  {
    StreamMaker s = page();
    const std::size_t at = s.size();
    // The excess is found inside the data, which starts 4 bytes after the command: ESC, letter and
    // two length bytes.
    add("raster decodes long", s.Block({1, 2, 3, 4, 5, 6}), at + 4, "more than the 4 bytes");
  }
  {
    StreamMaker s = page();
    const std::size_t at = s.size();
    add("raster with a cut run", s.Raw('f', {0xFD}), at + 4, "ends inside a PackBits run");
  }
  add("page setup of 39 bytes", StreamMaker().Cmd('p', V(39, 0)), 0, "39 data bytes, expected 40");
  add("unknown letter", StreamMaker().Cmd('Q', {}), 1, "unknown command letter 0x51");
  {
    StreamMaker s;
    // Two sub-commands are declared but only one is written, so the fault falls where the second
    // would begin, on the page end that follows.
    s.Setting(2, {{0x7014, {}}});
    const std::size_t at = s.size();
    add("sub-command count too high", s.End(2), at, "declares 2 sub-commands");
  }
  {
    // The feed comes after C's block, so the M block that follows belongs to a band the feed
    // interrupted.
    StreamMaker s = StreamMaker().Page(2).Header("CMYK", 4).Block({1, 1, 1, 1}).Count('e', 3);
    const std::size_t at = s.size();
    add("data after a feed inside a band", s.Block({1, 1, 1, 1}), at,
        "raster data for plane 2 of a band that a feed interrupted");
  }
  {
    // E 3 covers C, M and Y only, so the page ends before K, the fourth plane.
    StreamMaker s = StreamMaker().Page(2).Header("CMYK", 4).Count('E', 3);
    const std::size_t at = s.size();
    add("page end inside a band", s.End(1), at, "page end in the middle of a band: plane 4");
  }
  {
    StreamMaker s = page();
    const std::size_t at = s.size();
    add("junk between commands", s.Bytes({0x00, 0x1B}), at, "expected ESC (0x1B)");
  }
  {
    StreamMaker s = StreamMaker().Page(2);
    const std::size_t at = s.size();
    add("raster without header", s.Block({1, 2, 3, 4}), at, "without a raster block header");
  }
  {
    // Three-byte lines cannot divide a 4-byte block, so the header itself is refused.
    StreamMaker s = StreamMaker().Page(3);
    const std::size_t at = s.size();
    add("block not whole lines", s.Header("K", 4), at, "not a whole number of 3-byte lines");
  }
  {
    StreamMaker s = page();
    add("no page end", s, s.size(), "stream ends inside page 1");
  }
  {
    StreamMaker s = page();
    const std::size_t at = s.size();
    add("job end inside a page", s.End(2), at, "job ends inside page 1");
  }
  // Offset 48 is the first plane byte: 44 bytes of page setup, then ESC, letter and two length
  // bytes.
  add("unknown planes", StreamMaker().Page(2).Header("RGB", 4), 48, "unknown plane order \"RGB\"");
  add("n with 2 data bytes", StreamMaker().Cmd('n', {0, 1}), 0, "2 data bytes, expected 4");
  return cases;
}

TEST(Decoder, CheckReportsTheFirstFaultAtItsOffset) {
  for (const auto& c : FaultCases()) {
    const auto r = DecodeAll(c.stream.bytes(), {.strict = true});
    ASSERT_TRUE(r.fault) << c.name;
    EXPECT_EQ(r.fault->offset, c.offset) << c.name << ": " << r.fault->reason;
    EXPECT_NE(r.fault->reason.find(c.reason), std::string::npos)
        << c.name << ": " << r.fault->reason;
  }
}

// A band whose last planes are blank, then a white band fed over, then a band with ink: the
// blank count of the first band follows the feed.
TEST(Decoder, PlacesBandsAfterAFeedThatInterruptedBlankPlanes) {
  StreamMaker s;
  // The feed of 2 interrupts the first band after C; the E 3 after it still blanks that band's M,
  // Y and K.
  s.Page(2).Header("CMYK", 4).Block({0x80, 0, 0, 0}).Count('e', 2).Count('E', 3);
  s.Block({0x01, 0, 0, 0}).Count('E', 3).End(1);
  const auto r = DecodeAll(s.bytes(), {.strict = true});
  ASSERT_FALSE(r.fault) << r.fault->offset << ": " << r.fault->reason;
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(r.pages[0].height, 6u);
  EXPECT_EQ(RowOf(r.pages[0], 0, 0), (V{0x80, 0}));
  EXPECT_EQ(RowOf(r.pages[0], 0, 4), (V{0x01, 0}));  // two band lines and two fed lines above
}

TEST(Decoder, WithoutCheckReadsPastWhatItCan) {
  StreamMaker s;
  s.Page(2).Header("K", 4).Cmd('Q', {9}).Block({1, 2, 3}).Block({0xF0, 0, 0, 0}).End(1);
  const auto r = DecodeAll(s.bytes());
  EXPECT_FALSE(r.fault);
  EXPECT_EQ(r.warnings.size(), 2u);
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(r.pages[0].height, 4u);  // the bad block still took its place
  EXPECT_EQ(RowOf(r.pages[0], 0, 2), (V{0xF0, 0}));
}

TEST(Decoder, HostileCountsNeitherAllocateNorOverflow) {
  // A block announcing 4 GiB from 4 data bytes is refused before anything is allocated.
  StreamMaker huge = StreamMaker().Page(4).Header("K", 0xFFFFFFFC).Raw('f', {0x81, 0, 0x80, 0x80});
  auto r = DecodeAll(huge.bytes(), {.strict = true});
  ASSERT_TRUE(r.fault);
  EXPECT_NE(r.fault->reason.find("decodes to 128"), std::string::npos) << r.fault->reason;

  // Blank blocks of 65535 lines each soon pass 2^32 lines.
  StreamMaker tall = StreamMaker().Page(1).Header("K", 65535);
  // Page(1) makes each 65535-byte block 65535 lines. 65537 blocks come to 4,294,967,295 lines, one
  // short of 2^32, and the 65538th passes it.
  for (int i = 0; i < 65538; ++i) tall.Count('E', 1);
  r = DecodeAll(tall.bytes());
  ASSERT_TRUE(r.fault);
  EXPECT_NE(r.fault->reason.find("longer than 2^32 lines"), std::string::npos);

  // Feeds alone do the same.
  StreamMaker fed = StreamMaker().Page(1);
  for (int i = 0; i < 65538; ++i) fed.Count('e', 0xFFFF);
  r = DecodeAll(fed.bytes());
  ASSERT_TRUE(r.fault);
  EXPECT_NE(r.fault->reason.find("longer than 2^32 lines"), std::string::npos);

  // A page setup with no line length leaves nothing to place raster in.
  r = DecodeAll(StreamMaker().Page(0).Header("K", 4).Block({1, 2, 3, 4}).End(1).bytes());
  ASSERT_FALSE(r.fault);
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_TRUE(r.pages[0].blocks.empty());
  EXPECT_TRUE(r.pages[0].ColumnCounts(0).empty());

  // The memory bound stops keeping raster but goes on counting.
  StreamMaker many = StreamMaker().Page(1).Header("K", 64);
  for (int i = 0; i < 10; ++i) many.Block(V(64, 0xFF));
  // Each block is 64 bytes, so a 256-byte bound keeps four, while dots are still counted for all
  // ten: 10 × 64 × 8.
  r = DecodeAll(many.End(1).bytes(), {.max_raster_bytes = 256});
  ASSERT_FALSE(r.fault);
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(r.pages[0].blocks.size(), 4u);
  EXPECT_EQ(r.pages[0].dots[0], 10u * 64 * 8);
}

TEST(Decoder, SurvivesRandomDamage) {
  const V good = TwoBandPage().bytes();
  // The fixed seed makes the damage the same on every run; the loop checks only that decoding
  // returns, and that any fault offset lies within the damaged bytes.
  std::mt19937 rng(7700);
  for (int i = 0; i < 5000; ++i) {
    V bad = good;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) bad[rng() % bad.size()] = static_cast<std::uint8_t>(rng());
    // A third of the cases are also truncated, sometimes to nothing.
    if (rng() % 3 == 0) bad.resize(rng() % bad.size());
    const bool strict = (i % 2) != 0;
    const auto r = DecodeAll(bad, {.strict = strict});
    if (r.fault) {
      ASSERT_LE(r.fault->offset, bad.size());
    }
  }
}

TEST(Decoder, FeedsCommandsOneAtATime) {
  const V s = TwoBandPage().bytes();
  struct Pages : Listener {
    int pages = 0;
    void OnPage(DecodedPage&&) override { ++pages; }
  } listener;
  Decoder d(listener, {.strict = true});
  std::size_t pos = 0;
  while (pos < s.size()) {
    // A receiver learns that it needs more bytes before it has the whole command.
    const Frame partial = FrameCommand(Bytes(s).subspan(pos, 3));
    EXPECT_EQ(partial.status, FrameStatus::kNeedMore);
    const Frame f = FrameCommand(Bytes(s).subspan(pos));
    ASSERT_EQ(f.status, FrameStatus::kComplete);
    // Feed returns false when it accepts the command; the offset passed in is the command's place
    // in the stream.
    ASSERT_FALSE(d.Feed(Bytes(s).subspan(pos, f.size), pos));
    pos += f.size;
  }
  EXPECT_FALSE(d.Finish(pos));
  EXPECT_EQ(listener.pages, 1);
  // The first command, 1B 'K' 03 00 and three data bytes, is 7 bytes, so 5 bytes make no whole
  // command and Feed reports it by returning true.
  EXPECT_TRUE(d.Feed(Bytes(s).subspan(0, 5), 0));  // not one whole command
}

class PngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vtx52-stream-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

// Reads a PNG as 8-bit RGB.
V ReadRgb(const std::filesystem::path& path, png_uint_32& w, png_uint_32& h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // An empty vector signals that the file could not be read; w and h are then left untouched.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  V pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  w = image.width;
  h = image.height;
  return pixels;
}

TEST_F(PngTest, WritesEachPlaneAndTheCompositeOnWhite) {
  const auto r = DecodeAll(TwoBandPage().bytes(), {.strict = true});
  ASSERT_EQ(r.pages.size(), 1u);
  std::string error;
  ASSERT_TRUE(WritePagePngs(r.pages[0], dir_, &error)) << error;
  png_uint_32 w = 0, h = 0;
  const V cyan = ReadRgb(dir_ / "page-1-C.png", w, h);
  ASSERT_EQ(w, 16u);
  ASSERT_EQ(h, 9u);
  // Plane images draw ink as black, so pixel (0, 0), under C's FF, has red 0. Pixel (8, 0), at
  // byte offset 3 × 8, lies under C's 00 and is white.
  EXPECT_EQ(cyan[0], 0);        // ink is black
  EXPECT_EQ(cyan[3 * 8], 255);  // (8, 0) has no cyan
  const V all = ReadRgb(dir_ / "page-1.png", w, h);
  ASSERT_EQ(all.size(), 16u * 9 * 3);
  EXPECT_EQ((V{all[0], all[1], all[2]}), (V{0, 255, 0}));  // cyan over yellow is green
  EXPECT_EQ((V{all[3], all[4], all[5]}), (V{0, 255, 255}));
  EXPECT_EQ((V{all[3 * 16 * 8], all[3 * 16 * 8 + 1], all[3 * 16 * 8 + 2]}), (V{255, 255, 255}));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "page-1-K.png"));
  // The directory "missing" is never created, so writing fails, and the error names the file.
  EXPECT_FALSE(WritePlanePng(r.pages[0], 0, dir_ / "missing" / "x.png", &error));
  EXPECT_NE(error.find("x.png"), std::string::npos) << error;
}

}  // namespace
}  // namespace vtx52::stream
