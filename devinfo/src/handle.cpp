// Checked lookups of identifiers in a mapped device information handle.
#include "handle.h"

#include <algorithm>
#include <cstring>

namespace vtx52::devinfo {

dif::Bytes SectionOf(DifmHandle h, dif::Section s) {
  // A null handle or an unloaded section gives an empty span. Otherwise the span views the
  // handle's own vector.
  if (h == nullptr || !h->sections[s]) return {};
  return *h->sections[s];
}

void MeasureDirectories(DifmFile& file) {
  // Only these five table sections are measured. Papers and media keep directory length 0.
  for (const auto s :
       {dif::kValues1000, dif::kValues2000, dif::kTexts, dif::kTemplates, dif::kSubTemplates})
    if (file.sections[s]) file.directoryLength[s] = dif::DirectoryLength(*file.sections[s]);
}

dif::Bytes BlockOf(DifmHandle h, std::uint32_t id) {
  const auto route = dif::RouteOf(id);
  if (!route || route->section == dif::kPapers || route->section == dif::kMedia) return {};
  // id - base is unsigned, so an id below base wraps to a large value and fails this same check.
  if (h == nullptr || id - route->base >= h->directoryLength[route->section]) return {};
  return dif::EntryData(SectionOf(h, route->section), route->base, id);
}

std::optional<dif::ValueEntry> ValueOf(DifmHandle h, std::uint32_t id) {
  // Each lookup checks its own identifier range first, so an id of the wrong kind never reaches
  // BlockOf.
  if (id < 1000 || id > 2999) return std::nullopt;
  return dif::ReadValueEntry(BlockOf(h, id));
}

std::optional<dif::TextEntry> TextOf(DifmHandle h, std::uint32_t id) {
  if (id < 4000 || id > 5999) return std::nullopt;
  return dif::ReadTextEntry(BlockOf(h, id), dif::IsMessageId(id));
}

std::optional<dif::Bytes> TemplateOf(DifmHandle h, std::uint32_t id) {
  if (id < 6000 || id > 7999) return std::nullopt;
  return dif::ReadTemplateEntry(BlockOf(h, id));
}

std::uint32_t CopyZeroed(void* dest, std::uint32_t destSize, dif::Bytes src) {
  if (dest == nullptr) return 0;
  // All destSize bytes are zeroed first, so a short source leaves a zero tail: 10 source bytes
  // into a 16-byte dest copy 10 and leave 6 zeros.
  std::memset(dest, 0, destSize);
  const std::size_t n = std::min<std::size_t>(destSize, src.size());
  if (n) std::memcpy(dest, src.data(), n);
  return static_cast<std::uint32_t>(n);
}

}  // namespace vtx52::devinfo
