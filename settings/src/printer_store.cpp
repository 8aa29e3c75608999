// Printer data store helpers: 32-bit values, stored paper and media lists, driver files.
#include "vtx52/settings/printer_store.h"

#include <algorithm>
#include <cstring>

#include "vtx52/settings/printer_data_names.h"

namespace vtx52::settings {
namespace {

using platform::DataType;
using platform::PrinterHandle;

// Splits a stored array value into records: at most `count`, and never more than are stored
// whole. Sizes in 64 bits, so no stored count can wrap them.
template <std::size_t Size>
std::vector<std::array<std::uint8_t, Size>> SplitRecords(const std::vector<std::uint8_t>& bytes,
                                                         std::uint64_t count) {
  // With a count of 10 over bytes that hold three whole records and part of a fourth, the result
  // has 3 records. Trailing partial bytes are ignored, and a count of 0 gives an empty list.
  const std::uint64_t n = std::min<std::uint64_t>(count, bytes.size() / Size);
  std::vector<std::array<std::uint8_t, Size>> out(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < out.size(); ++i)
    std::memcpy(out[i].data(), bytes.data() + i * Size, Size);
  return out;
}

// Concatenates the records in order into one byte array, the inverse of SplitRecords for a whole
// list.
template <std::size_t Size>
std::vector<std::uint8_t> JoinRecords(std::span<const std::array<std::uint8_t, Size>> records) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(records.size() * Size);
  for (const auto& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  return bytes;
}

// The key is read little-endian at its fixed offset within the stored record.
std::uint32_t KeyOf(const PaperRecord& r) {
  return LoadLe32(r.data() + PaperView::k_key);
}

// "/a/b/drv.so" gives "/a/b", "/drv.so" gives "/", and a path without any '/' gives an empty text.
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

// Only a value of exactly 4 bytes is taken, read little-endian; an absent value or one of any
// other size gives nothing.
std::optional<std::uint32_t> ReadPrinterDwordIf(const PrinterHandle& printer,
                                                std::string_view name) {
  const auto value = printer.GetData(name);
  if (!value || value->bytes.size() != 4) return std::nullopt;
  return LoadLe32(value->bytes.data());
}

// Absent or malformed values read as 0, the same as a stored 0.
std::uint32_t ReadPrinterDword(const PrinterHandle& printer, std::string_view name) {
  return ReadPrinterDwordIf(printer, name).value_or(0);
}

// Both the count and the array must be present. The count then caps the number of records as
// SplitRecords does.
std::optional<std::vector<PaperRecord>> ReadPaperList(const PrinterHandle& printer) {
  const auto count = ReadPrinterDwordIf(printer, names::kPaperNum);
  const auto value = printer.GetData(names::kPaperInfo);
  if (!count || !value) return std::nullopt;
  return SplitRecords<kPaperRecordSize>(value->bytes, *count);
}

// An empty list is refused without writing anything. The count is written only after the array has
// been written successfully.
bool WritePaperList(PrinterHandle& printer, std::span<const PaperRecord> papers) {
  if (papers.empty()) return false;
  return printer.SetData(names::kPaperInfo, DataType::kBinary, JoinRecords(papers)) &&
         printer.SetDword(names::kPaperNum, static_cast<std::uint32_t>(papers.size()));
}

// Key 0 is never looked up. Otherwise the first record whose full 32-bit key matches is returned
// as a copy of the stored bytes.
std::optional<PaperRecord> FindStoredPaper(const PrinterHandle& printer, std::uint32_t key) {
  if (key == 0) return std::nullopt;
  const auto papers = ReadPaperList(printer);
  if (!papers) return std::nullopt;
  const auto it = std::find_if(papers->begin(), papers->end(),
                               [&](const PaperRecord& r) { return KeyOf(r) == key; });
  if (it == papers->end()) return std::nullopt;
  return *it;
}

// Compares only the low 16 bits of the keys and returns the index of the first match. It gives 0
// when no list is stored or nothing matches.
std::uint32_t StoredPaperIndex(const PrinterHandle& printer, std::uint32_t key) {
  const auto papers = ReadPaperList(printer);
  if (!papers) return 0;
  for (std::size_t i = 0; i < papers->size(); ++i)
    if ((KeyOf((*papers)[i]) & 0xFFFF) == (key & 0xFFFF)) return static_cast<std::uint32_t>(i);
  return 0;
}

std::optional<std::vector<MediaRecord>> ReadMediaList(const PrinterHandle& printer) {
  const auto count = ReadPrinterDwordIf(printer, names::kMediaDataCount);
  const auto value = printer.GetData(names::kMediaData);
  if (!count || !value) return std::nullopt;
  return SplitRecords<kMediaRecordSize>(value->bytes, *count);
}

// Same order and rules as WritePaperList: an empty list is refused, and the count follows a
// successful array write.
bool WriteMediaList(PrinterHandle& printer, std::span<const MediaRecord> media) {
  if (media.empty()) return false;
  return printer.SetData(names::kMediaData, DataType::kBinary, JoinRecords(media)) &&
         printer.SetDword(names::kMediaDataCount, static_cast<std::uint32_t>(media.size()));
}

// Compares full 32-bit keys. It returns the list's size when nothing matches and 0 when no list is
// stored.
std::uint32_t StoredMediaIndex(const PrinterHandle& printer, std::uint32_t key) {
  const auto media = ReadMediaList(printer);
  if (!media) return 0;
  for (std::size_t i = 0; i < media->size(); ++i)
    if (LoadLe32((*media)[i].data() + MediaView::k_key) == key)
      return static_cast<std::uint32_t>(i);
  return static_cast<std::uint32_t>(media->size());
}

std::optional<std::string> GetDriverDirectory(const PrinterHandle& printer) {
  const auto driver = printer.GetDriver();
  if (!driver) return std::nullopt;
  return DirectoryOf(driver->driver_path);
}

// The driver's own help file is used when it is set. Otherwise a stored text value names a file in
// the driver's directory, and a value that is not text or is empty gives nothing.
std::optional<std::string> GetHelpFilePath(const PrinterHandle& printer) {
  const auto driver = printer.GetDriver();
  if (!driver) return std::nullopt;
  if (!driver->help_file.empty()) return driver->help_file;
  const auto name = printer.GetData(names::kDriverHelpName);
  if (!name || name->type != DataType::kSz) return std::nullopt;
  // The stored text ends at its first zero or at the end of the value, whichever comes first.
  const auto end = std::find(name->bytes.begin(), name->bytes.end(), std::uint8_t{0});
  const std::string file(name->bytes.begin(), end);
  if (file.empty()) return std::nullopt;
  // With driver path "/a/b/drv.so" and stored name "help.txt", the result is "/a/b/help.txt".
  return DirectoryOf(driver->driver_path) + "/" + file;
}

// Keys are truncated to 16 bits and kept in list order; the result is empty when no list can be
// read.
std::vector<std::uint16_t> StoredPaperKeys(const PrinterHandle& printer) {
  std::vector<std::uint16_t> keys;
  if (const auto papers = ReadPaperList(printer))
    for (const auto& r : *papers) keys.push_back(static_cast<std::uint16_t>(KeyOf(r)));
  return keys;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> StoredPaperSizes(
    const PrinterHandle& printer) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  if (auto papers = ReadPaperList(printer)) {
    for (auto& r : *papers) {
      const PaperView p(r.data());
      std::uint32_t w = p.width(), l = p.length();
      // For kind 8 the side gaps are added to the width and the gap to the length, the reverse of
      // what NormalizeUserPaper subtracts from the public sizes.
      if (p.kind() == 8) {
        w += p.left_gap() + p.right_gap();
        l += p.gap();
      }
      sizes.emplace_back(w, l);
    }
  }
  return sizes;
}

std::vector<std::uint8_t> StoredPaperNames(const PrinterHandle& printer) {
  // Each paper gets a zero-filled 128-byte slot holding the first 64 bytes of its stored name.
  // With three papers the buffer is 384 bytes.
  constexpr std::size_t kSlot = 128, kCopied = 64;
  std::vector<std::uint8_t> names;
  if (const auto papers = ReadPaperList(printer)) {
    names.assign(papers->size() * kSlot, 0);
    for (std::size_t i = 0; i < papers->size(); ++i)
      std::memcpy(names.data() + i * kSlot, (*papers)[i].data() + PaperView::k_name, kCopied);
  }
  return names;
}

}  // namespace vtx52::settings
