// Printer commands of the raster path, built from the device information templates and appended
// to a byte vector.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vtx52/difm.h"

namespace vtx52::command {

using CommandBytes = std::vector<std::uint8_t>;

// Raster block types of the `u` command by plane count.
std::uint32_t RasterTypeForPlanes(std::uint32_t planeCount);

// Each appends one command (or, for counts above 16 bits, several) to `out`; false when a
// builder fails, leaving `out` as it was.
class Esc {
 public:
  explicit Esc(DifmHandle difm) : difm_(difm) {}

  bool JobHeader(CommandBytes& out) const;                                   // K
  bool Compression(CommandBytes& out, std::uint32_t on) const;               // b
  bool PageSetup(CommandBytes& out, std::span<std::uint8_t> devmode) const;  // p
  bool Copies(CommandBytes& out, std::uint16_t copies) const;                // n
  bool Feed(CommandBytes& out, std::uint64_t lines) const;                   // e
  bool BlankBlocks(CommandBytes& out, std::uint64_t count) const;            // E
  // u; fails for a block of 4 GiB or more.
  bool RasterHeader(CommandBytes& out, std::uint64_t bytes, std::uint32_t type) const;
  bool BlockData(CommandBytes& out, std::uint32_t length) const;  // f, or F past 16 bits
  // s of type 1 (page end) or 2 (job end), with `flags` OR-ed into the flag byte.
  bool End(CommandBytes& out, std::uint16_t value, std::uint32_t type, std::uint8_t flags) const;
  bool Setting(CommandBytes& out, std::span<std::uint8_t, 128> block) const;  // m

 private:
  DifmHandle difm_;
};

}  // namespace vtx52::command
