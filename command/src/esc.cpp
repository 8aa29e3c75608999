// The raster path's printer commands, built by the device information's builders.
#include "esc.h"

#include <algorithm>

#include "vtx52/difm_esc.h"

namespace vtx52::command {
namespace {

// Room first offered to a builder; a larger command is retried with the size it asks for.
constexpr std::uint32_t kFirstTry = 256;
// Counts of e and E are 16 bits; longer feeds are sent as several commands.
constexpr std::uint64_t kMaxCount = 0xFFFF;

// Runs `build(capacity, buffer, &length)` into the end of `out`.
template <typename Build>
bool Append(CommandBytes& out, Build build) {
  // Notes where this command starts, so a failed build can cut `out` back to exactly its earlier
  // size. At most two attempts are made: 256 bytes first, then the size the builder reported.
  const std::size_t start = out.size();
  std::uint32_t capacity = kFirstTry;
  for (int attempt = 0; attempt < 2; ++attempt) {
    out.resize(start + capacity);
    std::uint32_t length = 0;
    const int ok = build(capacity, out.data() + start, &length);
    // A build counts as done only when the builder returns nonzero and its length fits the room
    // offered. A nonzero result with a larger length falls through to the break below, so it is
    // treated as a failure.
    if (ok != 0 && length <= capacity) {
      out.resize(start + length);
      return true;
    }
    if (ok != 0 || length <= capacity) break;  // failed for another reason than room
    // The retry offers exactly the reported length. For example, a builder that reports 300 after
    // the 256-byte attempt gets 300 bytes; if that also fails, the loop ends and `out` is
    // restored.
    capacity = length;
  }
  out.resize(start);
  return false;
}

// Splits `count` into commands of at most 65535 each: 70000 becomes 65535 and then 4465. A count
// of zero appends nothing and returns true.
template <typename Build>
bool AppendCounted(CommandBytes& out, std::uint64_t count, Build build) {
  const std::size_t start = out.size();
  while (count > 0) {
    const auto part = static_cast<std::uint16_t>(std::min(count, kMaxCount));
    if (!Append(out, [&](std::uint32_t cap, std::uint8_t* buf, std::uint32_t* len) {
          return build(cap, buf, len, part);
        })) {
      // Drops every part this call already appended, not just the failed one, so `out` keeps no
      // partial count.
      out.resize(start);
      return false;
    }
    count -= part;
  }
  return true;
}

}  // namespace

std::uint32_t RasterTypeForPlanes(std::uint32_t planeCount) {
  struct Entry {
    std::uint32_t planes;
    std::uint32_t type;
  };
  static constexpr Entry kTypes[] = {{1, 1}, {4, 3}, {6, 5}};
  for (const auto& e : kTypes)
    if (e.planes == planeCount) return e.type;
  // Any other plane count, for example 2, gets the four-plane type.
  return 3;
}

bool Esc::JobHeader(CommandBytes& out) const {
  return Append(out, [&](std::uint32_t cap, std::uint8_t* buf, std::uint32_t* len) {
    return DifmGetEsc_K(difm_, cap, buf, len);
  });
}

bool Esc::Compression(CommandBytes& out, std::uint32_t on) const {
  return Append(out, [&](std::uint32_t cap, std::uint8_t* buf, std::uint32_t* len) {
    return DifmGetEsc_b(difm_, cap, buf, len, on);
  });
}

bool Esc::PageSetup(CommandBytes& out, std::span<std::uint8_t> devmode) const {
  return Append(out, [&](std::uint32_t cap, std::uint8_t* buf, std::uint32_t* len) {
    return DifmGetEsc_p(difm_, cap, buf, len, devmode.data());
  });
}

bool Esc::Copies(CommandBytes& out, std::uint16_t copies) const {
  return Append(out, [&](std::uint32_t cap, std::uint8_t* buf, std::uint32_t* len) {
    return DifmGetEsc_n(difm_, cap, buf, len, copies);
  });
}

bool Esc::Feed(CommandBytes& out, std::uint64_t lines) const {
  return AppendCounted(
      out, lines, [&](std::uint32_t cap, std::uint8_t* buf, std::uint32_t* len, std::uint16_t n) {
        return DifmGetEsc_e(difm_, cap, buf, len, n);
      });
}

bool Esc::BlankBlocks(CommandBytes& out, std::uint64_t count) const {
  return AppendCounted(
      out, count, [&](std::uint32_t cap, std::uint8_t* buf, std::uint32_t* len, std::uint16_t n) {
        return DifmGetEsc_E(difm_, cap, buf, len, n);
      });
}

bool Esc::RasterHeader(CommandBytes& out, std::uint64_t bytes, std::uint32_t type) const {
  // Checked before the narrowing cast below, so an oversized block fails instead of announcing a
  // truncated byte count.
  if (bytes > 0xFFFFFFFFu) return false;
  return Append(out, [&](std::uint32_t cap, std::uint8_t* buf, std::uint32_t* len) {
    return DifmGetEsc_u(difm_, cap, buf, len, static_cast<std::uint32_t>(bytes), type);
  });
}

bool Esc::BlockData(CommandBytes& out, std::uint32_t length) const {
  return Append(out, [&](std::uint32_t cap, std::uint8_t* buf, std::uint32_t* len) {
    // The short form carries a 16-bit length, so 65535 still uses f, while 65536 and above switch
    // to F.
    if (length <= 0xFFFF)
      return DifmGetEsc_f(difm_, cap, buf, len, static_cast<std::uint16_t>(length));
    return DifmGetEsc_F(difm_, cap, buf, len, length);
  });
}

bool Esc::End(CommandBytes& out, std::uint16_t value, std::uint32_t type,
              std::uint8_t flags) const {
  const std::size_t start = out.size();
  if (!Append(out, [&](std::uint32_t cap, std::uint8_t* buf, std::uint32_t* len) {
        return DifmGetEsc_s(difm_, cap, buf, len, value, type);
      }))
    return false;
  if (out.size() - start < 8) {  // no flag byte to fill
    out.resize(start);
    return false;
  }
  // `start` is where this command begins, so offset 7 is its own flag byte even when `out` already
  // held earlier commands.
  out[start + 7] |= flags;
  return true;
}

bool Esc::Setting(CommandBytes& out, std::span<std::uint8_t, 128> block) const {
  return Append(out, [&](std::uint32_t cap, std::uint8_t* buf, std::uint32_t* len) {
    // The span's fixed extent means callers can only pass exactly 128 setting bytes; the builder
    // gets just the address.
    return DifmGetEsc_m(difm_, cap, buf, len, block.data());
  });
}

}  // namespace vtx52::command
