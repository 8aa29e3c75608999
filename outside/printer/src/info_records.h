// The information records the virtual printer reports in DAT fields when asked for them.
#pragma once

#include <cstdint>
#include <optional>

#include "printer_state.h"
#include "status_text.h"

namespace vtx52::printer {

// Record 29 is the tear-off record; sub-command 7021 asks for it.
inline constexpr std::uint8_t kTearOffRecord = 0x1D;

// Nothing for a record number the printer does not keep.
std::optional<InfoRecord> MakeInfoRecord(std::uint8_t number, const PrinterSettings& s);

}  // namespace vtx52::printer
