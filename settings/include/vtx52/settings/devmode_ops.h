// The shared operations on the job settings record (DriverDevmode): defaults, validation with
// the user-defined paper size, and the printer's default record.
//
// Linked into the rendering driver and the printer interface library from this one source, so
// both treat a record the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "vtx52/platform/spooler.h"
#include "vtx52/records.h"

namespace vtx52::settings {

using DevmodeSpan = std::span<std::uint8_t, kDevmodeSize>;

// Fills the record with the defaults of the device information. `printer` gives the spooler
// on which the stored paper count is looked up (none: the count is 0). Returns false, leaving the
// record as it was, when the device information cannot be opened or has no papers.
bool MakeDefaultDevmode(DevmodeSpan record, const platform::PrinterHandle* printer);

// True when the record is usable for printing on this printer; normalises fields on the way
// (the record may have been changed even when false is returned).
bool ValidateDevmode(DevmodeSpan record, const platform::PrinterHandle& printer);

// Brings the user-defined size (paper key 256) within the limits of its paper kind, taking
// stored values of the printer's user size where a value is out of range. Always true.
bool NormalizeUserPaper(DevmodeSpan record, const platform::PrinterHandle& printer);

// Copies the printer's default record into `dest` (min(dmSize + dmDriverExtra, 1384) bytes,
// the rest zero). False when the printer has none or it cannot be read.
bool ReadPrinterDevmode(const platform::PrinterHandle& printer, DevmodeSpan dest);

// True when `record` is this driver's record: long enough, dmDriverExtra 1164 and the signature.
bool IsDriverDevmode(std::span<const std::uint8_t> record);

// Copies an application's record into `dest` the way every merge does: min(dmSize +
// dmDriverExtra, 1384) bytes, never more than `input` holds; the rest of `dest` is zeroed.
// Returns the number of bytes copied (0 when `input` is shorter than a public part).
std::size_t CopyDevmode(std::span<const std::uint8_t> input, DevmodeSpan dest);

}  // namespace vtx52::settings
