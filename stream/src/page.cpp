// Named fields of the page setup block, raster types and row access of decoded pages.
#include <algorithm>
#include <bit>
#include <cstring>

#include "vtx52/stream/decoder.h"

namespace vtx52::stream {
namespace {

// Captureless lambdas convert to these function pointers, which lets the table below be constexpr.
struct SetupField {
  const char* name;
  std::uint32_t (*value)(const PageSetup&);
};

// The order of this table is the order in which SetupFieldList, and so the text and JSON output,
// list the fields.
constexpr SetupField kSetupFields[] = {
    {"kind", [](const PageSetup& s) -> std::uint32_t { return s.kind(); }},
    {"version", [](const PageSetup& s) -> std::uint32_t { return s.version(); }},
    {"length", [](const PageSetup& s) -> std::uint32_t { return s.length(); }},
    {"width", [](const PageSetup& s) -> std::uint32_t { return s.width(); }},
    {"topOffset", [](const PageSetup& s) -> std::uint32_t { return s.topOffset(); }},
    {"printableLength", [](const PageSetup& s) -> std::uint32_t { return s.printableLength(); }},
    {"leftOffset", [](const PageSetup& s) -> std::uint32_t { return s.leftOffset(); }},
    {"printableWidth", [](const PageSetup& s) -> std::uint32_t { return s.printableWidth(); }},
    {"labelGap", [](const PageSetup& s) -> std::uint32_t { return s.labelGap(); }},
    {"paperGap", [](const PageSetup& s) -> std::uint32_t { return s.paperGap(); }},
    {"lineBytes", [](const PageSetup& s) -> std::uint32_t { return s.lineBytes(); }},
    {"sourceMedia", [](const PageSetup& s) -> std::uint32_t { return s.sourceMedia(); }},
    {"flags", [](const PageSetup& s) -> std::uint32_t { return s.flags(); }},
    {"pageLevel", [](const PageSetup& s) -> std::uint32_t { return s.pageLevel(); }},
    {"jobEndValue", [](const PageSetup& s) -> std::uint32_t { return s.jobEndValue(); }},
    {"borderless", [](const PageSetup& s) -> std::uint32_t { return s.borderless(); }},
    {"kind18", [](const PageSetup& s) -> std::uint32_t { return s.kind18(); }},
    {"pageExtra", [](const PageSetup& s) -> std::uint32_t { return s.pageExtra(); }},
    {"formNumber", [](const PageSetup& s) -> std::uint32_t { return s.formNumber(); }},
    {"xResolution", [](const PageSetup& s) -> std::uint32_t { return s.xResolution(); }},
    {"yResolution", [](const PageSetup& s) -> std::uint32_t { return s.yResolution(); }},
    {"headX", [](const PageSetup& s) -> std::uint32_t { return s.headX(); }},
    {"headY", [](const PageSetup& s) -> std::uint32_t { return s.headY(); }},
    {"reserved", [](const PageSetup& s) -> std::uint32_t { return s.reserved(); }},
};

// Raster type by ink planes, without and with the mask plane.
struct TypeRow {
  int ink_planes;
  int type;
  int type_with_mask;
};
// 1 ink plane gives type 1 (2 with mask), 4 gives 3 (4), and 6 gives 5 (6).
constexpr TypeRow kTypes[] = {{1, 1, 2}, {4, 3, 4}, {6, 5, 6}};

int RasterType(int ink_planes, bool mask) {
  for (const auto& t : kTypes)
    if (t.ink_planes == ink_planes) return mask ? t.type_with_mask : t.type;
  // Any other plane count, including 0, gives type 0; for example 4 planes with a mask give 4, but
  // 3 planes give 0.
  return 0;
}

}  // namespace

std::vector<std::pair<const char*, std::uint32_t>> SetupFieldList(const PageSetup& setup) {
  std::vector<std::pair<const char*, std::uint32_t>> out;
  for (const auto& f : kSetupFields) out.emplace_back(f.name, f.value(setup));
  return out;
}

int RasterHeader::raster_type() const {
  return RasterType(ink_planes, mask_plane);
}
int DecodedPage::raster_type() const {
  return RasterType(ink_planes, mask_plane);
}

// Returns 'X' for negative indexes, for those at or past ink_planes (such as the mask plane), and
// for those beyond plane_text.
char DecodedPage::plane_name(int plane) const {
  if (plane >= 0 && plane < ink_planes && static_cast<std::size_t>(plane) < plane_text.size())
    return plane_text[plane];
  return 'X';
}

// Copies line `y` of `plane` into `row`, clearing it first so that a line no kept block covers
// reads as blank.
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
    // Every earlier block starts at or above this one, so once this one cannot reach `y` even at
    // the tallest block height, none before it can either.
    if (std::uint64_t{it->line} + max_block_lines <= y) break;
    if (it->plane == plane) {
      if (y - it->line < it->lines) hit = &*it;
      break;
    }
  }
  if (hit == nullptr) return;
  // At most one page line is copied, and less when `row` is shorter.
  const std::size_t n = std::min<std::size_t>(row.size(), line_bytes);
  std::memcpy(row.data(), hit->bits.data() + std::size_t{y - hit->line} * line_bytes, n);
}

// Counts the set dots of `plane` in each column over all its kept blocks. Byte i belongs to
// columns (i % line_bytes) * 8 onward, with bit 0x80 as the leftmost dot, so each col + bit must
// lie below width().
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
