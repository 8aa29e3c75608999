// The container format of the device information file: header, identification block, table
// sections and their entries. Every read is checked against the section it lies in, in 64-bit
// arithmetic, so a lying file yields nothing rather than a read outside it. Shared by the
// library and by difc, which runs the same checks on what it writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vtx52::dif {

using Bytes = std::span<const std::uint8_t>;

inline constexpr std::size_t kHeaderSize = 68;
inline constexpr std::size_t kSectionCount = 7;
inline constexpr std::size_t kEntrySize = 12;  // a directory entry: two carried words, offset
inline constexpr std::size_t kMaxIdLength = 4096;
inline constexpr std::size_t kPaperSize = 224;
inline constexpr std::size_t kMediaSize = 180;
inline constexpr char kIdMagic[] = "VTX52";
inline constexpr char kIdVersion[] = "Version 2.01";

// Sections in file order; section i has the flag bit 1 << i.
enum Section : int {
  kValues1000 = 0,
  kValues2000 = 1,
  kPapers = 2,
  kTexts = 3,
  kTemplates = 4,
  kSubTemplates = 5,
  kMedia = 6,
};

struct SectionPlace {
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
};

struct Header {
  std::uint32_t reserved = 0;
  std::uint32_t idLength = 0;
  std::uint32_t idOffset = 0;
  std::array<SectionPlace, kSectionCount> sections{};
};

Header ParseHeader(std::span<const std::uint8_t, kHeaderSize> bytes);
void WriteHeader(const Header& header, std::span<std::uint8_t, kHeaderSize> out);

// True when the block holds "VTX52" and, from its first non-zero byte at or after offset 5,
// "Version 2.01" — searched only inside the block.
bool IdBlockAccepted(Bytes block);

// Which section an identifier lives in, and the identifier of its first directory entry.
struct Route {
  Section section;
  std::uint32_t base;
};
std::optional<Route> RouteOf(std::uint32_t id);

// Identifier ranges of the text section.
inline constexpr std::uint32_t kFirstMessageId = 4000;
inline constexpr std::uint32_t kLastMessageId = 4325;
inline constexpr bool IsMessageId(std::uint32_t id) {
  return id >= kFirstMessageId && id <= kLastMessageId;
}

// The data block of `id` in a table section: from the entry's offset to the section's end.
// Empty when the directory entry or the offset lies outside the section.
Bytes EntryData(Bytes section, std::uint32_t base, std::uint32_t id);

// Number of directory entries: as many as fit before the lowest data offset they name.
std::uint32_t DirectoryLength(Bytes section);

// Entry payloads. Each is nullopt when the entry is empty or does not lie wholly inside.
struct ValueEntry {
  std::uint32_t count;
  std::uint32_t elementSize;
  Bytes elements;
};
std::optional<ValueEntry> ReadValueEntry(Bytes block);

struct TextEntry {
  std::uint32_t count;
  std::uint32_t length;  // n: bytes of each text
  Bytes first;
  Bytes second;  // empty for string records
  std::uint32_t codeA = 0;
  std::uint32_t codeB = 0;
};
std::optional<TextEntry> ReadTextEntry(Bytes block, bool message);

std::optional<Bytes> ReadTemplateEntry(Bytes block);

// Paper section: count, count offset words, count records of 224 bytes back to back.
std::uint32_t PaperRecordCount(Bytes section);  // 0 when the records do not fit
Bytes PaperRecordAt(Bytes section, std::uint32_t index);

// Media section: count, count offset words each naming a 180-byte record.
std::uint32_t MediaSlotCount(Bytes section);  // 0 when the offset words do not fit
Bytes MediaSlotAt(Bytes section, std::uint32_t index);

}  // namespace vtx52::dif
