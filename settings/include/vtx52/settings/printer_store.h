// Helpers over the printer data store shared by the settings pages, the driver queries, the
// rendering driver and the command library: 32-bit values, the stored paper and media lists,
// and the driver's directory and help file.
//
// Stored lists are read in one call and bounded by the bytes actually stored, whatever count
// is stored beside them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vtx52/platform/spooler.h"
#include "vtx52/records.h"

namespace vtx52::settings {

using PaperRecord = std::array<std::uint8_t, kPaperRecordSize>;
using MediaRecord = std::array<std::uint8_t, kMediaRecordSize>;

// The stored 32-bit value; nullopt when it is missing or not exactly 4 bytes.
std::optional<std::uint32_t> ReadPrinterDwordIf(const platform::PrinterHandle& printer,
                                                std::string_view name);
// The stored 32-bit value, 0 when it cannot be read.
std::uint32_t ReadPrinterDword(const platform::PrinterHandle& printer, std::string_view name);

// APUI_PAPERNUM records of APUI_PAPERINFO (no more than are stored); nullopt when either
// value cannot be read.
std::optional<std::vector<PaperRecord>> ReadPaperList(const platform::PrinterHandle& printer);
// Writes APUI_PAPERINFO then APUI_PAPERNUM; false for an empty list or a failed write.
bool WritePaperList(platform::PrinterHandle& printer, std::span<const PaperRecord> papers);
// The first stored paper with this key (never for key 0).
std::optional<PaperRecord> FindStoredPaper(const platform::PrinterHandle& printer,
                                           std::uint32_t key);
// Position of the first stored paper whose key equals the low 16 bits of `key`; 0 when none.
std::uint32_t StoredPaperIndex(const platform::PrinterHandle& printer, std::uint32_t key);

// APUI_MEDIADATACOUNT records of APUI_MEDIADATA (no more than are stored); nullopt when a
// value cannot be read.
std::optional<std::vector<MediaRecord>> ReadMediaList(const platform::PrinterHandle& printer);
// Writes APUI_MEDIADATA then APUI_MEDIADATACOUNT, so a failed write never leaves a count that
// claims a record that is not there; false for an empty list or a failed write.
bool WriteMediaList(platform::PrinterHandle& printer, std::span<const MediaRecord> media);
// Position of the first stored medium with this key; the number of records when none has it
// (callers test for that); 0 when the list is empty or cannot be read.
std::uint32_t StoredMediaIndex(const platform::PrinterHandle& printer, std::uint32_t key);

// Directory of the driver's files (the directory of its driver path, without a final '/').
std::optional<std::string> GetDriverDirectory(const platform::PrinterHandle& printer);
// The driver's help file, or the driver directory joined with APUI_DRVHELPNAME.
std::optional<std::string> GetHelpFilePath(const platform::PrinterHandle& printer);

// The stored paper list as the capability queries report it (empty when it cannot be read).
std::vector<std::uint16_t> StoredPaperKeys(const platform::PrinterHandle& printer);
// Width and length per paper, in 0.1 mm; for kind 8 with the gaps added.
std::vector<std::pair<std::uint32_t, std::uint32_t>> StoredPaperSizes(
    const platform::PrinterHandle& printer);
// 128 bytes per paper: the first 64 bytes of its UTF-16 name, the rest of the slot zero.
std::vector<std::uint8_t> StoredPaperNames(const platform::PrinterHandle& printer);

}  // namespace vtx52::settings
