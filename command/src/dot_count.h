// Ink dot counting per column for the printer's duty control, and the page's peak table.
#pragma once

#include <cstdint>
#include <span>

#include "vtx52/records.h"

namespace vtx52::command {

// Adds the ink dots of a plane block (`lines` lines of `lineBytes` bytes, bit 7 first) to
// `row`, the block's first dot being column `firstColumn`. Dots in columns past the row's end
// are not counted.
void CountDots(std::span<const std::uint8_t> block, std::uint32_t lineBytes, std::uint32_t lines,
               std::uint32_t firstColumn, std::span<std::uint32_t> row);

// Peak block geometry of the page.
struct PeakLayout {
  std::uint32_t blockWidth = 0;      // columns per block; the first block has one less
  std::uint32_t peakBlockCount = 0;  // entries per row
  std::uint32_t countedColumns = 0;  // columns that reach the table
};

// Folds one row of column counts into `peaks` (one row of the table): each entry keeps the
// largest count of its block.
void FoldPeaks(std::span<const std::uint32_t> counts, const PeakLayout& layout,
               std::span<std::uint32_t> peaks);

// Reverses the row's entries between the blocks of the printed area's left and right edge, for
// a page printed upside down. `resolution` is the vertical resolution of the page.
void RotatePeaks(const PaperView& paper, std::uint32_t resolution, const PeakLayout& layout,
                 std::span<std::uint32_t> peaks);

}  // namespace vtx52::command
