// The mapped device information: the sections read at mapping time, and checked lookups in them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "vtx52/dif_format.h"
#include "vtx52/difm.h"

struct DifmFile {
  std::uint32_t paperCount = 0;
  // A section that was not selected or whose read failed has no value.
  std::array<std::optional<std::vector<std::uint8_t>>, vtx52::dif::kSectionCount> sections;
  // Entries of each table section's directory. The file does not store it: the directory ends
  // where the first data block begins, and an identifier past it has no entry.
  std::array<std::uint32_t, vtx52::dif::kSectionCount> directoryLength{};
};

namespace vtx52::devinfo {

// Works out the directory lengths of the loaded table sections (at mapping time).
void MeasureDirectories(DifmFile& file);

// The loaded section, or an empty span when it is missing.
dif::Bytes SectionOf(DifmHandle h, dif::Section s);

// The data block of a table identifier (1000-2999, 4000-7999); empty when it is not there.
dif::Bytes BlockOf(DifmHandle h, std::uint32_t id);

std::optional<dif::ValueEntry> ValueOf(DifmHandle h, std::uint32_t id);
std::optional<dif::TextEntry> TextOf(DifmHandle h, std::uint32_t id);
std::optional<dif::Bytes> TemplateOf(DifmHandle h, std::uint32_t id);

// Copies min(src, destSize) bytes after zeroing destSize bytes of dest; returns the count copied.
std::uint32_t CopyZeroed(void* dest, std::uint32_t destSize, dif::Bytes src);

}  // namespace vtx52::devinfo
