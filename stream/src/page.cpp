// Named fields of the page setup block, raster types and row access of decoded pages.
#include <algorithm>
#include <bit>
#include <cstring>

#include "vtx52/stream/decoder.h"

namespace vtx52::stream {
namespace {

enum class Width { kByte, kBe16, kLe16 };

struct SetupField {
  const char* name;
  std::size_t offset;
  Width width;
};

constexpr SetupField kSetupFields[] = {
    {"kind", 0, Width::kByte},         {"version", 1, Width::kByte},
    {"length", 2, Width::kBe16},       {"width", 4, Width::kBe16},
    {"topOffset", 6, Width::kBe16},    {"printableLength", 8, Width::kBe16},
    {"leftOffset", 10, Width::kBe16},  {"printableWidth", 12, Width::kBe16},
    {"labelGap", 14, Width::kBe16},    {"paperGap", 16, Width::kBe16},
    {"lineBytes", 18, Width::kBe16},   {"sourceMedia", 20, Width::kByte},
    {"flags", 21, Width::kByte},       {"pageLevel", 22, Width::kByte},
    {"jobEndValue", 23, Width::kByte}, {"borderless", 24, Width::kByte},
    {"kind18", 25, Width::kByte},      {"pageExtra", 26, Width::kBe16},
    {"formNumber", 28, Width::kLe16},  {"xResolution", 30, Width::kBe16},
    {"yResolution", 32, Width::kBe16}, {"headX", 34, Width::kBe16},
    {"headY", 36, Width::kBe16},       {"reserved", 38, Width::kBe16},
};

// Raster type by ink planes, without and with the mask plane.
struct TypeRow {
  int ink_planes;
  int type;
  int type_with_mask;
};
constexpr TypeRow kTypes[] = {{1, 1, 2}, {4, 3, 4}, {6, 5, 6}};

int RasterType(int ink_planes, bool mask) {
  for (const auto& t : kTypes)
    if (t.ink_planes == ink_planes) return mask ? t.type_with_mask : t.type;
  return 0;
}

}  // namespace

std::vector<std::pair<const char*, std::uint32_t>> PageSetup::Fields() const {
  std::vector<std::pair<const char*, std::uint32_t>> out;
  for (const auto& f : kSetupFields) {
    const std::uint8_t* p = raw.data() + f.offset;
    const std::uint32_t v = f.width == Width::kByte   ? *p
                            : f.width == Width::kBe16 ? LoadBe16(p)
                                                      : LoadLe16(p);
    out.emplace_back(f.name, v);
  }
  return out;
}

int RasterHeader::raster_type() const {
  return RasterType(ink_planes, mask_plane);
}
int DecodedPage::raster_type() const {
  return RasterType(ink_planes, mask_plane);
}

char DecodedPage::plane_name(int plane) const {
  if (plane >= 0 && plane < ink_planes && static_cast<std::size_t>(plane) < plane_text.size())
    return plane_text[plane];
  return 'X';
}

void DecodedPage::Row(int plane, std::uint32_t y, MutableBytes row) const {
  std::fill(row.begin(), row.end(), 0);
  // Blocks lie in stream order, so their first lines never decrease: search for the last one
  // starting at or above `y`, then look back only as far as a block can reach.
  const auto after =
      std::upper_bound(blocks.begin(), blocks.end(), y,
                       [](std::uint32_t v, const RasterBlock& b) { return v < b.line; });
  const RasterBlock* hit = nullptr;
  for (auto it = after; it != blocks.begin();) {
    --it;
    if (std::uint64_t{it->line} + max_block_lines <= y) break;
    if (it->plane == plane) {
      if (y - it->line < it->lines) hit = &*it;
      break;
    }
  }
  if (hit == nullptr) return;
  const std::size_t n = std::min<std::size_t>(row.size(), line_bytes);
  std::memcpy(row.data(), hit->bits.data() + std::size_t{y - hit->line} * line_bytes, n);
}

std::vector<std::uint32_t> DecodedPage::ColumnCounts(int plane) const {
  std::vector<std::uint32_t> counts(width(), 0);
  if (line_bytes == 0) return counts;
  for (const auto& b : blocks) {
    if (b.plane != plane) continue;
    for (std::size_t i = 0; i < b.bits.size(); ++i) {
      const std::uint8_t v = b.bits[i];
      if (v == 0) continue;
      const std::size_t col = (i % line_bytes) * 8;
      for (int bit = 0; bit < 8; ++bit)
        if (v & (0x80 >> bit)) ++counts[col + bit];
    }
  }
  return counts;
}

}  // namespace vtx52::stream
