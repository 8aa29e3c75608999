// Paper and media accessors over the paper and media sections.
#include <cstring>

#include "handle.h"
#include "vtx52/bytes.h"
#include "vtx52/records.h"

namespace vtx52::devinfo {
namespace {

using dif::Bytes;

Bytes Papers(DifmHandle h) {
  return SectionOf(h, dif::kPapers);
}
Bytes MediaSection(DifmHandle h) {
  return SectionOf(h, dif::kMedia);
}

// Copies a paper record into dest with the borderless flag and printable sizes worked out.
void CopyPaper(std::uint8_t* dest, Bytes record) {
  // The whole record is copied first. PaperView then edits that copy in dest, never the section.
  std::memcpy(dest, record.data(), kPaperRecordSize);
  const PaperView p(dest);
  // Borderless is set only when all four margins are zero. Otherwise the flag copied from the
  // record stays.
  if (p.top() == 0 && p.bottom() == 0 && p.left() == 0 && p.right() == 0) p.set_borderless(1);
  // For example, width 2100 with left 50 and right 40 gives printable width 2010.
  p.set_printable_width(p.width() - p.right() - p.left());
  p.set_printable_length(p.length() - p.bottom() - p.top());
}

std::uint16_t KeyOf(Bytes record) {
  // The 32-bit word at offset 4 is cut to 16 bits, so keys compare on their low half.
  return static_cast<std::uint16_t>(LoadLe32(record.data() + 4));
}

// The first `paperCount` records that the section holds.
std::uint32_t ListedPapers(DifmHandle h) {
  // Takes the lesser of the keyed count and the record count. The first that many records are
  // listed whether or not their own keys are zero.
  return std::min(h->paperCount, dif::PaperRecordCount(Papers(h)));
}

}  // namespace
}  // namespace vtx52::devinfo

using namespace vtx52::devinfo;
using vtx52::kMediaRecordSize;
using vtx52::kPaperRecordSize;
using vtx52::LoadLe32;

VTX52_EXPORT std::uint32_t DifmGetPaperCnt(DifmHandle h) {
  // Returns 0 for a null handle or an unloaded paper section, so the accessors built on this stop
  // there.
  return h != nullptr && h->sections[vtx52::dif::kPapers] ? h->paperCount : 0;
}

VTX52_EXPORT std::uint32_t DifmGetPaperInfo(DifmHandle h, void* dest, std::uint32_t key) {
  const std::uint32_t count = DifmGetPaperCnt(h);
  // A null dest returns the count without writing, which lets the caller size a buffer.
  if (count == 0 || dest == nullptr) return count;
  auto* out = static_cast<std::uint8_t*>(dest);
  const auto section = Papers(h);
  // Only the low 16 bits of key matter. A key of 0 in those bits selects the whole list instead.
  if (static_cast<std::uint16_t>(key) != 0) {
    // Records are copied one by one until the key matches; an unknown key leaves the last one.
    const std::uint32_t records = vtx52::dif::PaperRecordCount(section);
    for (std::uint32_t i = 0; i < records; ++i) {
      const auto r = vtx52::dif::PaperRecordAt(section, i);
      if (KeyOf(r) == static_cast<std::uint16_t>(key)) {
        CopyPaper(out, r);
        break;
      }
      // Non-matching records are copied raw into the same single slot, each overwriting the one
      // before.
      std::memcpy(out, r.data(), kPaperRecordSize);
    }
    return count;
  }
  const std::uint32_t listed = ListedPapers(h);
  // dest must hold count records. Slots past listed stay zero.
  std::memset(out, 0, std::size_t{count} * kPaperRecordSize);
  for (std::uint32_t i = 0; i < listed; ++i)
    CopyPaper(out + std::size_t{i} * kPaperRecordSize, vtx52::dif::PaperRecordAt(section, i));
  return count;
}

VTX52_EXPORT std::uint32_t DifmGetPapersInf(DifmHandle h, std::uint16_t* dest) {
  const std::uint32_t count = DifmGetPaperCnt(h);
  // dest must have room for count keys; only the first listed entries are written.
  if (dest == nullptr) return count;
  for (std::uint32_t i = 0; i < ListedPapers(h); ++i)
    dest[i] = KeyOf(vtx52::dif::PaperRecordAt(Papers(h), i));
  return count;
}

VTX52_EXPORT std::uint32_t DifmGetPaperNamesInf(DifmHandle h, void* dest) {
  constexpr std::size_t kSlot = 128, kCopied = 64;
  const std::uint32_t count = DifmGetPaperCnt(h);
  if (dest == nullptr) return count;
  auto* out = static_cast<std::uint8_t*>(dest);
  for (std::uint32_t i = 0; i < ListedPapers(h); ++i) {
    // The whole slot is cleared so that a 32-character name still ends in a zero unit.
    std::uint8_t* slot = out + kSlot * i;
    std::memset(slot, 0, kSlot);
    const auto r = vtx52::dif::PaperRecordAt(Papers(h), i);
    // 64 bytes from the record's name field go into each 128-byte slot.
    std::memcpy(slot, r.data() + vtx52::PaperView::k_name, kCopied);
  }
  return count;
}

VTX52_EXPORT std::uint32_t DifmGetPaperSizeInf(DifmHandle h, void* dest) {
  const std::uint32_t count = DifmGetPaperCnt(h);
  if (dest == nullptr) return count;
  auto* out = static_cast<std::uint8_t*>(dest);
  for (std::uint32_t i = 0; i < ListedPapers(h); ++i) {
    const auto r = vtx52::dif::PaperRecordAt(Papers(h), i);
    // Each paper takes 8 bytes: the width's 4 bytes, then the length's 4, both copied as stored.
    std::memcpy(out + 8 * std::size_t{i}, r.data() + vtx52::PaperView::k_width, 4);
    std::memcpy(out + 8 * std::size_t{i} + 4, r.data() + vtx52::PaperView::k_length, 4);
  }
  return count;
}

VTX52_EXPORT std::uint32_t DifmGetPaperIndex(DifmHandle h, std::uint32_t key) {
  if (h == nullptr) return 0;
  const auto section = Papers(h);
  const std::uint32_t records = vtx52::dif::PaperRecordCount(section);
  for (std::uint32_t i = 0; i < records; ++i)
    if (KeyOf(vtx52::dif::PaperRecordAt(section, i)) == static_cast<std::uint16_t>(key)) return i;
  return 0;
}

VTX52_EXPORT std::uint32_t DifmGetMediaSlotCnt(DifmHandle h) {
  // Counts every slot, whether or not it holds data.
  return vtx52::dif::MediaSlotCount(MediaSection(h));
}

VTX52_EXPORT std::uint32_t DifmGetMediaDataCnt(DifmHandle h) {
  const auto section = MediaSection(h);
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < vtx52::dif::MediaSlotCount(section); ++i) {
    const auto r = vtx52::dif::MediaSlotAt(section, i);
    // A slot counts as data when it is non-empty and its first 32-bit word is non-zero.
    if (!r.empty() && LoadLe32(r.data()) != 0) ++n;
  }
  return n;
}

VTX52_EXPORT std::uint32_t DifmGetMediaData(DifmHandle h, void* dest) {
  if (dest == nullptr) return 0;
  const auto section = MediaSection(h);
  auto* out = static_cast<std::uint8_t*>(dest);
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < vtx52::dif::MediaSlotCount(section); ++i) {
    const auto r = vtx52::dif::MediaSlotAt(section, i);
    if (r.empty() || LoadLe32(r.data()) == 0) continue;
    // Records are placed by slot index i, not by n, so dest needs room up to the highest kept
    // slot. n counts only the slots copied.
    std::memcpy(out + kMediaRecordSize * i, r.data(), kMediaRecordSize);
    ++n;
  }
  return n;
}
