// What each setting sub-command does to the virtual printer, by its template identifier.
#pragma once

#include <cstdint>
#include <span>

#include "printer_state.h"

namespace vtx52::printer {

enum class SubAction {
  kSetting,        // changes the printer settings (applied by ApplySetting)
  kOperation,      // starts the operation of the same key (operations.h)
  kTearOffRecord,  // makes the printer report its tear-off record
  kShakeMode,      // tank shaking mode on (data byte 0 = 1) or off
  kWake,           // leave the ready-after-start state
  kIgnored,        // accepted, nothing to do
};

struct SubCommandEntry {
  int template_id;
  std::uint16_t data_length;  // exact data length the printer expects
  SubAction action;
};

// Nothing for an identifier the printer does not know.
const SubCommandEntry* FindSubCommand(int template_id);

// Applies a kSetting sub-command whose data length has been checked.
void ApplySetting(int template_id, std::span<const std::uint8_t> data, PrinterSettings& s);

}  // namespace vtx52::printer
