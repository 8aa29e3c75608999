// Checked reading of the device information container: header, identification block, entries.
#include "vtx52/dif_format.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "vtx52/bytes.h"

namespace vtx52::dif {
namespace {

// [offset, offset + length) lies inside a buffer of `size` bytes; computed without wrapping.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  // The first test keeps size - offset from wrapping; for example offset 10, length 5, size 12
  // passes it, then 5 <= 2 fails.
  return offset <= size && length <= size - offset;
}

// No bounds check here: callers must already know that off + 4 lies inside b.
std::uint32_t Word(Bytes b, std::size_t off) {
  return LoadLe32(b.data() + off);
}

// True when needle occurs anywhere in hay.
bool Contains(Bytes hay, std::string_view needle) {
  const auto it = std::search(hay.begin(), hay.end(),
                              std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
  return it != hay.end();
}

// An inclusive identifier range of one section; base is the identifier of directory entry 0.
struct RangeRoute {
  std::uint32_t first;
  std::uint32_t last;
  Section section;
  std::uint32_t base;
};
// The ranges are ascending and disjoint, so the first match is the only one; texts span two
// thousands, 4000-5999.
constexpr RangeRoute kRoutes[] = {
    {1000, 1999, kValues1000, 1000}, {2000, 2999, kValues2000, 2000},
    {3000, 3999, kPapers, 3000},     {4000, 5999, kTexts, 4000},
    {6000, 6999, kTemplates, 6000},  {7000, 7999, kSubTemplates, 7000},
    {8000, 8999, kMedia, 8000},
};

}  // namespace

// Three words at 0, 4 and 8, then each section's size at 12 + 8i and offset at 16 + 8i; section 6
// ends at 68, kHeaderSize.
Header ParseHeader(std::span<const std::uint8_t, kHeaderSize> bytes) {
  Header h;
  h.reserved = LoadLe32(bytes.data());
  h.idLength = LoadLe32(bytes.data() + 4);
  h.idOffset = LoadLe32(bytes.data() + 8);
  for (std::size_t i = 0; i < kSectionCount; ++i) {
    h.sections[i].size = LoadLe32(bytes.data() + 12 + 8 * i);
    h.sections[i].offset = LoadLe32(bytes.data() + 16 + 8 * i);
  }
  return h;
}

// Uses the same layout as ParseHeader, so parsing written bytes gives the header back.
void WriteHeader(const Header& h, std::span<std::uint8_t, kHeaderSize> out) {
  StoreLe32(out.data(), h.reserved);
  StoreLe32(out.data() + 4, h.idLength);
  StoreLe32(out.data() + 8, h.idOffset);
  for (std::size_t i = 0; i < kSectionCount; ++i) {
    StoreLe32(out.data() + 12 + 8 * i, h.sections[i].size);
    StoreLe32(out.data() + 16 + 8 * i, h.sections[i].offset);
  }
}

// Rejects a block of five bytes or fewer and one whose tail after offset 5 is all zero.
bool IdBlockAccepted(Bytes block) {
  if (!Contains(block, kIdMagic) || block.size() <= 5) return false;
  const auto rest = block.subspan(5);
  const auto first = std::find_if(rest.begin(), rest.end(), [](auto b) { return b != 0; });
  if (first == rest.end()) return false;
  return Contains(rest.subspan(static_cast<std::size_t>(first - rest.begin())), kIdVersion);
}

// Identifiers below 1000 or above 8999 match no range and give nullopt.
std::optional<Route> RouteOf(std::uint32_t id) {
  for (const auto& r : kRoutes)
    if (id >= r.first && id <= r.last) return Route{r.section, r.base};
  return std::nullopt;
}

// Entry i lies at i x 12 and its third word is the data offset; for example base 1000 and id 1003
// read the offset word at 44. The result runs to the section's end, so each reader bounds itself
// by its own lengths.
Bytes EntryData(Bytes section, std::uint32_t base, std::uint32_t id) {
  if (id < base) return {};
  const std::uint64_t entry = std::uint64_t{id - base} * kEntrySize;
  if (!Inside(entry, kEntrySize, section.size())) return {};
  const std::uint32_t offset = Word(section, entry + 8);
  if (offset >= section.size()) return {};
  return section.subspan(offset);
}

// For example, in a 100-byte section whose entry offsets are 36, 60 and 48, lowest stays 36 and
// the loop stops at entry 3, which would reach past 36, giving 3.
std::uint32_t DirectoryLength(Bytes section) {
  std::uint64_t lowest = section.size();
  std::uint32_t n = 0;
  while (Inside(std::uint64_t{n} * kEntrySize, kEntrySize, lowest)) {
    lowest = std::min<std::uint64_t>(lowest, Word(section, std::size_t{n} * kEntrySize + 8));
    if (std::uint64_t{n + 1} * kEntrySize > lowest) break;
    ++n;
  }
  return n;
}

// Layout: count, element size, an unread third word, then count x size bytes from offset 12,
// multiplied in 64 bits.
std::optional<ValueEntry> ReadValueEntry(Bytes block) {
  if (block.size() < 12) return std::nullopt;
  const std::uint32_t count = Word(block, 0);
  const std::uint32_t size = Word(block, 4);
  if (count == 0 || size == 0) return std::nullopt;
  const std::uint64_t payload = std::uint64_t{count} * size;
  if (!Inside(12, payload, block.size())) return std::nullopt;
  return ValueEntry{count, size, block.subspan(12, static_cast<std::size_t>(payload))};
}

// A message holds two n-byte texts and then the two codes, 2n + 8 bytes; for example with n = 10,
// codeA sits at 28 and codeB at 32.
std::optional<TextEntry> ReadTextEntry(Bytes block, bool message) {
  if (block.size() < 8) return std::nullopt;
  const std::uint32_t count = Word(block, 0);
  const std::uint32_t n = Word(block, 4);
  if (count == 0 || n == 0) return std::nullopt;
  const std::uint64_t payload = message ? 2 * std::uint64_t{n} + 8 : n;
  if (!Inside(8, payload, block.size())) return std::nullopt;
  TextEntry t{count, n, block.subspan(8, n), {}};
  if (message) {
    t.second = block.subspan(8 + std::size_t{n}, n);
    t.codeA = Word(block, 8 + 2 * std::size_t{n});
    t.codeB = Word(block, 12 + 2 * std::size_t{n});
  }
  return t;
}

// A length word, then that many bytes.
std::optional<Bytes> ReadTemplateEntry(Bytes block) {
  if (block.size() < 4) return std::nullopt;
  const std::uint32_t n = Word(block, 0);
  if (n == 0 || !Inside(4, n, block.size())) return std::nullopt;
  return block.subspan(4, n);
}

// The count offset words and all the records must fit together, or the count is treated as 0.
std::uint32_t PaperRecordCount(Bytes section) {
  if (section.size() < 4) return 0;
  const std::uint32_t count = Word(section, 0);
  const std::uint64_t need = 4 + std::uint64_t{count} * (4 + kPaperSize);
  return need <= section.size() ? count : 0;
}

// Records start right after the offset words, which are not read; for example count 2 and index 1
// give 4 + 8 + 224 = 236.
Bytes PaperRecordAt(Bytes section, std::uint32_t index) {
  const std::uint32_t count = PaperRecordCount(section);
  if (index >= count) return {};
  const std::uint64_t at = 4 + std::uint64_t{count} * 4 + std::uint64_t{index} * kPaperSize;
  return section.subspan(static_cast<std::size_t>(at), kPaperSize);
}

std::uint32_t MediaSlotCount(Bytes section) {
  if (section.size() < 4) return 0;
  const std::uint32_t count = Word(section, 0);
  return Inside(4, std::uint64_t{count} * 4, section.size()) ? count : 0;
}

// Each slot is checked on its own, so one slot whose record lies outside is empty while the others
// stay readable.
Bytes MediaSlotAt(Bytes section, std::uint32_t index) {
  if (index >= MediaSlotCount(section)) return {};
  const std::uint32_t offset = Word(section, 4 + std::size_t{index} * 4);
  if (!Inside(offset, kMediaSize, section.size())) return {};
  return section.subspan(offset, kMediaSize);
}

}  // namespace vtx52::dif
