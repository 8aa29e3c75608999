// Page end: the peak table of column dot counts (with the 180° rotation) and the page-end
// command's value and flags across the pages of a job.
#include <algorithm>

#include "dot_count.h"
#include "transform_fixture.h"

namespace vtx52::command::testing {
namespace {

// A monochrome page of `lineWidth` dots and `lines` lines, margins too small for feeds.
JobShape SmallMonoPage(std::int16_t dpi, std::uint32_t lineWidth, std::uint32_t lines) {
  JobShape shape;
  shape.mono = true;
  shape.planeCount = 1;
  shape.dpi = dpi;
  shape.top = 15;
  shape.bottom = 15;
  shape.lineWidth = lineWidth;
  shape.bandLines = lines;
  shape.extent = lines;
  return shape;
}

// Expected peak row for column counts `counts` (indexed by page column).
std::vector<std::uint32_t> ExpectedPeaks(const std::vector<std::uint32_t>& counts,
                                         std::uint32_t blocks, std::uint32_t blockWidth,
                                         std::uint32_t columns) {
  std::vector<std::uint32_t> peaks(blocks);
  for (std::uint32_t k = 0; k < std::min<std::size_t>(columns, counts.size()); ++k) {
    const std::uint32_t b =
        k + 1 < blockWidth ? 0 : std::min(blocks - 1, 1 + (k + 1 - blockWidth) / blockWidth);
    peaks[b] = std::max(peaks[b], counts[k]);
  }
  return peaks;
}

std::vector<std::uint32_t> Row(const stream::PeakTable& table, std::uint32_t row) {
  const auto begin = table.values.begin() + static_cast<std::ptrdiff_t>(row * table.blocks);
  return {begin, begin + table.blocks};
}

using PeakTest = TransformTest;

// Paper kind 1 with a 2.7 mm left margin puts the first dot at column 104 (1200 dpi) or 52.
struct PeakCase {
  std::int16_t dpi;
  std::uint32_t peakBlocks;
  std::uint32_t rotate;
  std::uint32_t printableWidth;
  std::uint32_t lineWidth() const { return Dots(printableWidth, dpi); }
};

class PeakTableTest : public TransformTest, public ::testing::WithParamInterface<PeakCase> {};

TEST_P(PeakTableTest, HoldsTheLargestColumnCountOfEachBlock) {
  const auto& c = GetParam();
  SetDword("APGD_DWPEAKDOTCNTBLOCKNUM", c.peakBlocks);
  JobShape shape = SmallMonoPage(c.dpi, c.lineWidth(), 24);
  shape.printableWidth = c.printableWidth;
  MakeDevice(shape);
  settings().set_rotate180(c.rotate);
  ASSERT_NE(Open(), nullptr);
  // Column x carries (x / 7) % 25 dots, at most the 24 lines.
  const PageImage image = [](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
    return y < (x / 7) % 25 ? 1 : 0;
  };
  ASSERT_TRUE(PrintJob({image}));
  const auto r = Decode();
  ASSERT_FALSE(r.fault) << r.fault->reason;
  ASSERT_EQ(r.pages.size(), 1u);
  ASSERT_TRUE(r.pages[0].peaks);
  const auto& table = *r.pages[0].peaks;
  ASSERT_EQ(table.blocks, c.peakBlocks);

  const std::uint32_t left = c.dpi == 1200 ? 104 : 52;
  std::vector<std::uint32_t> counts(5124);
  for (std::uint32_t x = 0; x < c.lineWidth() && left + x < counts.size(); ++x)
    counts[left + x] = std::min<std::uint32_t>((x / 7) % 25, 24);
  const std::uint32_t blockWidth = 5124 / c.peakBlocks / (c.dpi == 1200 ? 1 : 2);
  auto expected = ExpectedPeaks(counts, c.peakBlocks, blockWidth, c.dpi == 1200 ? 5124 : 2562);
  if (c.rotate == 1) {
    // Kind 1: the printed area runs from left − 0.5 mm for the printable width.
    const auto block = [&](std::int64_t x) {
      const std::int64_t dots = std::int64_t{c.dpi} * ((x * 1000 + 253) / 254) / 1000;
      return std::clamp<std::int64_t>(dots / blockWidth, 0, c.peakBlocks - 1);
    };
    const auto from = block(27 - 5), to = block(27 - 5 + c.printableWidth);
    std::reverse(expected.begin() + from, expected.begin() + to + 1);
  }
  EXPECT_EQ(Row(table, 3), expected);
  for (std::uint32_t row : {0u, 1u, 2u, 4u, 5u})
    EXPECT_EQ(Row(table, row), std::vector<std::uint32_t>(c.peakBlocks)) << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PeakTableTest,
    ::testing::Values(PeakCase{1200, 40, 0, 500}, PeakCase{1200, 40, 1, 500},
                      PeakCase{600, 40, 1, 500},
                      // Only the first 2562 columns count at 600 dpi.
                      PeakCase{600, 40, 0, 1300},
                      // Columns past the 5124 counters are dropped, not run into row 4.
                      PeakCase{1200, 40, 0, 1100},
                      // Ten blocks of 512 columns: the right edge block stays in the row.
                      PeakCase{1200, 10, 1, 946}));

// Column counts of a block against a count made dot by dot: sparse and dense words, a first
// column that is not word-aligned, and words reaching past the end of the row.
TEST(CountDotsTest, EveryDotLandsInItsColumn) {
  struct Case {
    std::uint32_t firstColumn;
    std::size_t rowSize;
  };
  const Case cases[] = {{0, 256}, {13, 256}, {200, 230}, {100, 64}};
  // Three lines of 16 bytes: solid, a sparse pattern, and alternating dense bytes.
  constexpr std::uint32_t kLineBytes = 16;
  std::vector<std::uint8_t> block(3 * kLineBytes);
  for (std::uint32_t i = 0; i < kLineBytes; ++i) {
    block[i] = 0xFF;
    block[kLineBytes + i] = i % 5 == 0 ? 0x81 : 0;
    block[2 * kLineBytes + i] = static_cast<std::uint8_t>(i % 2 ? 0xB7 : 0x6E);
  }
  for (const auto& c : cases) {
    std::vector<std::uint32_t> row(c.rowSize, 1), expected(c.rowSize, 1);
    for (std::uint32_t line = 0; line < 3; ++line)
      for (std::uint32_t dot = 0; dot < 8 * kLineBytes; ++dot) {
        const bool ink = block[line * kLineBytes + dot / 8] & (0x80 >> (dot % 8));
        if (ink && c.firstColumn + dot < c.rowSize) ++expected[c.firstColumn + dot];
      }
    CountDots(block, kLineBytes, 3, c.firstColumn, row);
    EXPECT_EQ(row, expected) << "first column " << c.firstColumn << ", row of " << c.rowSize;
  }
}

// Page-end value and flag byte on up to six pages.
struct CadenceCase {
  std::uint32_t control;
  std::uint32_t flags;
  std::int32_t value;
  std::int32_t interval;
  std::vector<std::uint8_t> pageFlags;
  std::uint16_t pageValue;
  std::uint8_t jobFlags;
  std::int16_t copies = 1;
};

class CadenceTest : public TransformTest, public ::testing::WithParamInterface<CadenceCase> {};

TEST_P(CadenceTest, FlagsFollowTheSettings) {
  const auto& c = GetParam();
  MakeDevice(SmallMonoPage(600, 64, 1));
  const DevmodeView s = settings();
  s.set_pageEndControl(c.control);
  s.set_pageEndFlags(c.flags);
  s.set_pageEndValue(c.value);
  s.set_pageEndInterval(c.interval);
  s.set_dmCopies(c.copies);
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(PrintJob(std::vector<PageImage>(c.pageFlags.size(), White)));
  const auto r = Decode();
  ASSERT_FALSE(r.fault) << r.fault->reason;
  ASSERT_EQ(r.pages.size(), c.pageFlags.size());
  for (std::size_t i = 0; i < r.pages.size(); ++i) {
    ASSERT_TRUE(r.pages[i].end);
    EXPECT_EQ(r.pages[i].end->flags, c.pageFlags[i]) << "page " << i + 1;
    if (c.pageValue != 0) {
      EXPECT_EQ(r.pages[i].end->value, c.pageValue) << "page " << i + 1;
    }
  }
  ASSERT_TRUE(r.commands.back().end);
  EXPECT_EQ(r.commands.back().end->flags, c.jobFlags);
  EXPECT_EQ(record().pageCounter(), 0u);
  EXPECT_EQ(record().pagesSinceCut(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, CadenceTest,
                         ::testing::Values(CadenceCase{1, 0x10, 0, 3, {0, 0, 2, 0, 0, 2}, 0, 0},
                                           CadenceCase{1, 0x110, 0, 3, {2, 2, 2, 2, 2, 2}, 0, 0},
                                           CadenceCase{1, 0x10, 0, 0, {2, 2, 2}, 0, 0},
                                           CadenceCase{1, 0x20, 5, 2, {0, 2, 0, 2}, 5, 0},
                                           CadenceCase{1, 0x1110, 0, 4, {2, 2}, 1, 0},
                                           CadenceCase{1, 0x1110, 7, 4, {2, 2}, 7, 0},
                                           CadenceCase{1, 0x13, 0, 2, {5, 6, 4, 6}, 0, 4},
                                           CadenceCase{0, 0x13, 9, 2, {0, 0, 0}, 0, 0},
                                           // Every n labels with copies: the printer counts
                                           // the copies by the value.
                                           CadenceCase{1, 0x10, 0, 2, {0, 0}, 2, 0, 6},
                                           CadenceCase{1, 0x12, 0, 1, {4, 4}, 1, 4, 3}));

}  // namespace
}  // namespace vtx52::command::testing
