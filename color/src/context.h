// The colour correction context: tables chosen at open, work buffers and carried state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vtx52/mcc4.h"

namespace vtx52::cc {

using Table = std::array<std::uint8_t, 256>;

enum class Separation { kStandard, kReplaceAware, kBlackOnly, kPalette };
enum class Halftone { kDither, kDiffusion, kJoint };

// Error shares by table index n (the low 8 bits of the error's whole part): the whole-unit set
// of halftoning (next, below, below one back, below two back) and the exact set of node
// snapping in the same order. 2048 integers in all.
struct ErrorWeightTables {
  std::int32_t whole[4][256];
  std::int32_t exact[4][256];
};

// The whole-unit shares of one table index side by side, as the diffusion loop reads them.
struct ShareRow {
  std::int32_t next, below, back1, back2;
};

// A job-long store of converted lines, kept as 24-bit bitmap rows and written at close.
struct LineLog {
  std::vector<std::uint8_t> rows;
  std::size_t width = 0;  // pixels a row, from the first line logged
  std::size_t rowBytes = 0;
  std::uint64_t rowsAllocated = 0;
  std::uint64_t rowsUsed = 0;  // highest row written + 1
  bool full = false;           // stopped at the size cap
};

// The matching table padded to 17 nodes a side (the extra nodes copy their neighbours), so that
// the interpolation may read a vertex of weight 0 without leaving the table.
struct PaddedLut {
  // red | green << 16 | blue << 32: one multiply weighs all three channels.
  std::vector<std::uint64_t> nodes;  // index (k * 17 + j) * 17 + i
};

}  // namespace vtx52::cc

struct Mcc4Context {
  std::uint8_t* params = nullptr;
  vtx52::cc::Separation separation = vtx52::cc::Separation::kStandard;
  vtx52::cc::Halftone halftone = vtx52::cc::Halftone::kDither;
  int planes = 0;            // 1 or 4
  std::size_t capacity = 0;  // pixels the buffers hold

  // Tables of the library (read-only, shared) and tables built at open.
  const std::uint8_t* gamma = nullptr;
  const std::uint8_t* lut = nullptr;    // absent when matching is not needed
  const std::uint8_t* ucabg = nullptr;  // UC, UM, UY, BG
  const std::uint8_t* trc = nullptr;    // cyan, magenta, yellow, black tone tables
  const std::uint8_t* dither = nullptr;
  vtx52::cc::PaddedLut padded;
  std::array<vtx52::cc::Table, 4> density{};  // cyan, magenta, yellow, black
  bool hasInkGamma = false;
  vtx52::cc::Table inkGamma{};
  vtx52::cc::ErrorWeightTables errors{};
  std::array<vtx52::cc::ShareRow, 256> wholeShares{};  // errors.whole, interleaved
  std::int8_t tint[3] = {0, 0, 0};

  // Work buffers, planar.
  std::vector<std::uint8_t> rgb;                                  // 3 × capacity
  std::vector<std::uint8_t> separated;                            // planes × capacity
  std::vector<std::uint8_t> duty;                                 // 4 × capacity
  std::vector<std::uint8_t> sharpUpper, sharpMiddle, sharpLower;  // 3 × capacity each
  std::size_t rowStride = 0;  // entries per plane in the error row stores
  // planes × rowStride entries; a four-plane context interleaves the planes (ErrorRowEntry)
  std::vector<std::int32_t> halftoneRows;
  std::vector<std::int32_t> snapRows;
  std::vector<std::uint8_t> dots;  // per plane capacity + 8 bytes of 0/1 before packing
  // The four-lane diffusion's pixel-major values and errors (4 × (capacity + 2): two pixels of
  // 0 after the line), dot bits (capacity + 16) and pixels without ink (capacity).
  std::vector<std::int32_t> quadValues;
  std::vector<std::uint8_t> quadMask;
  std::vector<std::uint8_t> quadQuiet;

  // Results of matching and separation by input colour (see fast_path.h), valid while the
  // settings they depend on keep the signature they were made with.
  std::vector<std::uint64_t> colourCache;
  std::uint64_t colourCacheSignature = 0;
  std::vector<std::uint64_t> pixelWords;  // capacity: four inks and four duties of the pixels of
                                          // groups whose colours change

  std::uint32_t inksUsed = 0;
  int replaced = 0;
  int lastReplaceIndex = 0;
  vtx52::cc::LineLog logs[3];  // input, matched, separated
};
