// Column dot counts and the peak table.
#include "dot_count.h"

#include <algorithm>
#include <array>
#include <bit>

namespace vtx52::command {

namespace {
// True for a word of three dots or more: clearing the lowest dot twice leaves some. (A plain
// bit count is a library call on the baseline instruction set.)
bool Dense(std::uint32_t dots) {
  const std::uint32_t less = dots & (dots - 1);
  return (less & (less - 1)) != 0;
}
// The bit of each of a word's 32 columns, leftmost first: a constant mask per column keeps the
// dense count to plain vector ANDs and compares.
constexpr std::array<std::uint32_t, 32> kColumnBit = [] {
  std::array<std::uint32_t, 32> bits{};
  for (int k = 0; k < 32; ++k) bits[k] = 0x80000000u >> k;
  return bits;
}();
}  // namespace

void CountDots(std::span<const std::uint8_t> block, std::uint32_t lineBytes, std::uint32_t lines,
               std::uint32_t firstColumn, std::span<std::uint32_t> row) {
  const std::size_t words = lineBytes / 4;
  for (std::uint32_t line = 0; line < lines; ++line) {
    const std::uint8_t* p = block.data() + std::size_t{line} * lineBytes;
    for (std::size_t w = 0; w < words; ++w) {
      // Big-endian load: the first byte's bit 7 is the word's leftmost dot.
      std::uint32_t dots = LoadBe32(p + 4 * w);
      if (dots == 0) continue;
      const std::size_t base = firstColumn + 32 * w;
      if (Dense(dots) && base + 32 <= row.size()) {
        // Dense ink: one add per column, without branches, so the loop is vectorised.
        std::uint32_t* counts = row.data() + base;
        for (int k = 0; k < 32; ++k) counts[k] += (dots & kColumnBit[k]) != 0;
        continue;
      }
      while (dots != 0) {
        const int at = std::countl_zero(dots);
        dots &= ~(0x80000000u >> at);
        const std::size_t column = base + static_cast<std::size_t>(at);
        if (column < row.size()) ++row[column];
      }
    }
  }
}

void FoldPeaks(std::span<const std::uint32_t> counts, const PeakLayout& layout,
               std::span<std::uint32_t> peaks) {
  if (layout.blockWidth == 0 || peaks.empty()) return;
  const std::size_t columns = std::min<std::size_t>(layout.countedColumns, counts.size());
  const std::size_t firstEnd = layout.blockWidth - 1;
  const std::size_t last = std::min<std::size_t>(layout.peakBlockCount, peaks.size()) - 1;
  for (std::size_t k = 0; k < columns; ++k) {
    const std::size_t block =
        k < firstEnd ? 0 : std::min(last, 1 + (k - firstEnd) / layout.blockWidth);
    peaks[block] = std::max(peaks[block], counts[k]);
  }
}

namespace {

// Left and right edge of the printed area, 0.1 mm from the paper's left edge.
std::pair<std::int64_t, std::int64_t> PrintedEdges(const PaperView& paper) {
  const std::int64_t left = paper.left();
  const std::int64_t gap = paper.left_gap();
  const std::int64_t width = paper.printable_width();
  switch (paper.kind()) {
    case 0:
    case 16:
      return {gap + left - 5, gap + left - 5 + width};
    case 8:
      return {gap + left - 13, gap + left - 13 + width + 16};
    default:
      return {left - 5, left - 5 + width};
  }
}

}  // namespace

void RotatePeaks(const PaperView& paper, std::uint32_t resolution, const PeakLayout& layout,
                 std::span<std::uint32_t> peaks) {
  if (layout.blockWidth == 0 || layout.peakBlockCount == 0) return;
  const std::int64_t lastBlock =
      std::min<std::int64_t>(layout.peakBlockCount, static_cast<std::int64_t>(peaks.size())) - 1;
  const auto blockOf = [&](std::int64_t x) {
    const std::int64_t dots = std::int64_t{resolution} * ((x * 1000 + 253) / 254) / 1000;
    return std::clamp<std::int64_t>(dots / layout.blockWidth, 0, lastBlock);
  };
  const auto [h, g] = PrintedEdges(paper);
  const std::int64_t first = blockOf(h);
  const std::int64_t end = blockOf(g);
  if (first < end) std::reverse(peaks.begin() + first, peaks.begin() + end + 1);
}

}  // namespace vtx52::command
