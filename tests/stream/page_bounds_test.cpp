// Pages bounded by the paper they name and by the printer's largest paper: a page that runs past
// its paper, a line wider than its printable width, or a block larger than a page may be.
#include <gtest/gtest.h>

#include "stream_fixture.h"
#include "vtx52/stream/decoder.h"

namespace vtx52::stream {
namespace {

using testing::StreamMaker;
using testing::V;

// A 4 x 6 in label at 1200 dpi, as the page setup builder makes it.
struct Paper {
  std::uint16_t length = 7200;
  std::uint16_t printable_width = 4660;
  std::uint16_t line_bytes = 584;  // the printable width in whole 64-dot groups
};

StreamMaker& PageOn(StreamMaker& s, const Paper& paper) {
  V block(40, 0);
  block[1] = 3;
  StoreBe16(block.data() + 2, paper.length);
  StoreBe16(block.data() + 12, paper.printable_width);
  StoreBe16(block.data() + 18, paper.line_bytes);
  StoreBe16(block.data() + 30, 1200);
  StoreBe16(block.data() + 32, 1200);
  return s.Cmd('p', block);
}

// The largest paper of the device information: 120 x 400 mm at 1200 dpi.
constexpr PaperLimits kDevice{5668, 18897};

struct BoundCase {
  const char* name;
  StreamMaker stream;
  PaperLimits device;
  std::size_t offset;  // of the fault
  const char* reason;
};

std::vector<BoundCase> BoundCases() {
  std::vector<BoundCase> cases;
  {
    // One changed bit of a real stream: the high byte of a blank count, 0x0003 -> 0x0103.
    StreamMaker s;
    PageOn(s, {}).Header("K", 584 * 114).Count('E', 3);
    const std::size_t at = s.size();
    cases.push_back({"blank count", s.Count('E', 0x0103).End(1), {}, at, "runs past its paper"});
  }
  {
    StreamMaker s;
    PageOn(s, {});
    for (int i = 0; i < 15; ++i) s.Count('e', 600);
    const std::size_t at = s.size();
    cases.push_back({"feeds", s.Count('e', 600).End(1), {}, at, "line 9600 of at most 9256"});
  }
  {
    // A page setup with line width 65,535, and feeds summing a million lines.
    StreamMaker s;
    const std::size_t at = s.size();
    PageOn(s, {7200, 4660, 65535});
    for (int i = 0; i < 16; ++i) s.Count('e', 62500);
    cases.push_back({"line width", s.End(1), {}, at + 22, "wider than its printable width"});
  }
  {
    // Zeros name no paper: the printer's largest paper bounds the page.
    StreamMaker s;
    PageOn(s, {0, 0, 712});
    const std::size_t at = s.size();
    cases.push_back({"zeros, long", s.Count('e', 30000).End(1), kDevice, at, "runs past"});
    StreamMaker w;
    PageOn(w, {0, 0, 720});
    cases.push_back({"zeros, wide", w.End(1), kDevice, 22, "wider than the printer's widest"});
  }
  {
    // A 4 GiB plane in a small job: refused at its header, before any block is decoded.
    StreamMaker s;
    PageOn(s, {});
    const std::size_t at = s.size();
    s.Header("K", 584u * 7354396u).Raw('F', V(1 << 16, 0x81));
    cases.push_back({"4 GiB block", s.End(1), {}, at, "larger than page 1 may be"});
  }
  return cases;
}

TEST(PageBounds, CheckReportsAPageBeyondItsPaper) {
  for (auto& c : BoundCases()) {
    const auto r = DecodeAll(c.stream.bytes(), {.strict = true, .paper = c.device});
    ASSERT_TRUE(r.fault) << c.name;
    EXPECT_EQ(r.fault->offset, c.offset) << c.name << ": " << r.fault->reason;
    EXPECT_NE(r.fault->reason.find(c.reason), std::string::npos)
        << c.name << ": " << r.fault->reason;
  }
}

TEST(PageBounds, ListingWarnsAndDrawsNoFurtherThanTheBound) {
  for (auto& c : BoundCases()) {
    const auto r = DecodeAll(c.stream.bytes(), {.paper = c.device});
    EXPECT_FALSE(r.fault) << c.name << ": " << r.fault->reason;
    ASSERT_FALSE(r.warnings.empty()) << c.name;
    ASSERT_EQ(r.pages.size(), 1u) << c.name;
    EXPECT_LE(r.pages[0].height, 18897u * 5 / 4 + 256) << c.name;
    EXPECT_TRUE(r.pages[0].blocks.empty()) << c.name;
  }
}

TEST(PageBounds, APageFillingItsPaperIsWellFormed) {
  // The transform's page: 7200 lines in bands of 114, the last band running past the paper.
  StreamMaker s;
  PageOn(s, {}).Header("K", 584 * 114);
  for (int band = 0; band < 64; ++band) s.Block(V(584 * 114, band % 2 ? 0 : 0x11));
  s.End(1);
  for (const PaperLimits device : {PaperLimits{}, kDevice}) {
    const auto r = DecodeAll(s.bytes(), {.strict = true, .paper = device});
    ASSERT_FALSE(r.fault) << r.fault->reason;
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].height, 64u * 114);
    EXPECT_EQ(r.pages[0].width(), 4672u);
  }
}

TEST(PageBounds, RasterOfOnePageIsCappedLikeThatOfAJob) {
  StreamMaker s;
  PageOn(s, {}).Header("K", 584 * 8);
  for (int i = 0; i < 4; ++i) s.Block(V(584 * 8, 0xFF));
  s.End(1);
  auto r = DecodeAll(s.bytes(), {.strict = true, .max_page_raster_bytes = 584 * 8 * 3});
  ASSERT_TRUE(r.fault);
  EXPECT_NE(r.fault->reason.find("raster limit of a page"), std::string::npos) << r.fault->reason;
  r = DecodeAll(s.bytes(), {.max_page_raster_bytes = 584 * 8 * 3});
  ASSERT_FALSE(r.fault);
  EXPECT_EQ(r.pages[0].blocks.size(), 3u);
  EXPECT_EQ(r.pages[0].dots[0], 4u * 584 * 8 * 8);

  // A block larger than a page may hold is never made, even where its paper names no length.
  StreamMaker big = StreamMaker().Page(4).Header("K", 4096);
  big.Raw('f', V(64, 0x81)).End(1);
  r = DecodeAll(big.bytes(), {.strict = true, .max_page_raster_bytes = 1024});
  ASSERT_TRUE(r.fault);
  EXPECT_NE(r.fault->reason.find("larger than page 1 may be"), std::string::npos)
      << r.fault->reason;
}

}  // namespace
}  // namespace vtx52::stream
