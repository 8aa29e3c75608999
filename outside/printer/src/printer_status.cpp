// The virtual printer's status reply and device ID, derived from its state at a moment.
#include <algorithm>

#include "info_records.h"
#include "printer.h"

namespace vtx52::printer {
namespace {

// A colour ink is low at 1-10 %; at 0 it is reported as empty.
constexpr std::uint8_t kInkLowPercent = 10;
constexpr std::uint8_t kBoxNearlyFullPercent = 90;
// After silent_until_ passes, replies stay reduced (0x3001, device state 9) for this long.
constexpr std::int64_t kStartingMs = 1500;  // reduced replies after a restart

// END value byte 1: which kind of command started the operation.
std::uint8_t OperationFamily(int key) {
  // The thresholds are tested from the highest down, so the first match decides.
  if (key >= 7000) return 2;
  if (key >= kUtilityPrintKey) return 3;
  return 1;
}

// UTL: mask bit -> setting byte, in ascending bit order.
std::vector<std::pair<std::uint32_t, std::uint8_t>> UtlValues(const PrinterSettings& s) {
  // The bits are in ascending order and the values follow in the same order; Status ORs the bits
  // together, giving a utl_mask of 0x1E3F. power_off_minutes is sent high byte first: 240 becomes
  // 0x00, 0xF0.
  return {
      {0x0001, s.sleep_minutes},
      {0x0002, s.special_caps},
      {0x0004, s.special1},
      {0x0008, s.cut_stop},
      {0x0010, s.cut_position},
      {0x0020, s.cut_mode},
      {0x0200, static_cast<std::uint8_t>(s.power_off_minutes >> 8)},
      {0x0400, static_cast<std::uint8_t>(s.power_off_minutes)},
      {0x0800, s.extra_flags},
      {0x1000, s.special2},
  };
}

}  // namespace

StatusFields VirtualPrinter::Status(std::int64_t now) const {
  StatusFields f;
  const bool printing = Printing(now);
  // Job state: 1 receiving, 2 printing, 3 held by an error, 5 just cancelled or refused.
  if (!jobs_.empty()) {
    // With jobs queued, the state is 3 only when the printer is not printing and is blocked;
    // otherwise it is 2.
    f.job_state = printing ? 2 : (Blocked() ? 3 : 2);
  } else if (receiving_ > 0) {
    f.job_state = 1;
  } else if (now < flash_until_) {
    f.job_state = 5;
  }
  // The first matching case wins: a running operation, then a service call (6), printing (2),
  // shake mode (3), then ready (7); when none matches, the default from StatusFields stays.
  if (operation_) {
    f.device_state = operation_->spec->device_state;
  } else if (faults_.service) {
    f.device_state = 6;
  } else if (printing) {
    f.device_state = 2;
  } else if (shake_mode_) {
    f.device_state = 3;
  } else if (ready_state_) {
    f.device_state = 7;
  }
  if (!jobs_.empty()) {
    const auto& job = jobs_.front();
    // Truncated to 16 bits, so job 70000 is reported as 4464.
    f.pie = {static_cast<std::uint16_t>(job.number), static_cast<std::uint16_t>(job.next_page),
             static_cast<std::uint16_t>(job.model.pages.size())};
  }
  f.pie4 = static_cast<std::uint32_t>(state_.counters.pages);

  std::uint8_t low = 0, empty = 0;
  for (int i = 0; i < kInks; ++i) {
    f.ink[i] = InkLevel(state_, i);
    // There is one bit per colour ink: an empty cyan (ink 1) gives bit 0x02 and the operator call
    // 0x2002.
    if (i < kColourInks && f.ink[i] == 0) empty |= 1 << i;
    if (i < kColourInks && f.ink[i] > 0 && f.ink[i] <= kInkLowPercent) low |= 1 << i;
  }
  if (low) f.warnings.push_back(0x0100 | low);
  // A box at 90-99 % gives a warning; at 100 % it becomes operator call 0x2300.
  if (f.ink[4] >= kBoxNearlyFullPercent && f.ink[4] < 100) f.warnings.push_back(0x0400);
  f.operator_calls.assign(faults_.operator_calls.begin(), faults_.operator_calls.end());
  if (empty) f.operator_calls.push_back(0x2000 | empty);
  if (tanks_out_) f.operator_calls.push_back(0x2100 | tanks_out_);
  if (f.ink[4] == 100) f.operator_calls.push_back(0x2300);
  if (faults_.service) f.service_calls.push_back(*faults_.service);

  f.rex = state_.settings.registration;
  if (printing) {
    const auto& page = jobs_.front().model.pages[jobs_.front().next_page];
    // A page at 1200 dpi or more vertically reports 0x46; any other page reports 15.
    f.speed = page.setup.yResolution() >= 1200 ? 0x40 | 6 : 15;
  }
  for (auto [bit, value] : UtlValues(state_.settings)) {
    f.utl_mask |= bit;
    f.utl_values.push_back(value);
  }
  for (const auto& [number, until] : records_) {
    // records_ is ordered by record number, so records come out in ascending order; a number
    // MakeInfoRecord rejects is skipped.
    if (auto r = MakeInfoRecord(number, state_.settings)) f.records.push_back(std::move(*r));
  }
  // END appears only after an operation and while none is running. Byte 2 is the key's low byte:
  // key 7023 gives {2, 0x6F, 0x81 or 0x82, 0}, where 0x82 means the operation failed.
  if (last_operation_ && !operation_) {
    const int key = last_operation_->spec->key;
    f.end = std::array<std::uint8_t, 4>{
        OperationFamily(key), static_cast<std::uint8_t>(key),
        static_cast<std::uint8_t>(last_operation_->failed ? 0x82 : 0x81), 0};
  }
  if (operation_) {
    // The progress value is sent high byte first.
    if (auto p = ProgressBytes(*operation_, now)) {
      f.progress = std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(*p >> 8),
                                               static_cast<std::uint8_t>(*p)};
    }
  }
  // A raised reduced fault takes precedence over the start-up window. The window applies only once
  // silent_until_ has been set, and it overrides the device state with 9.
  if (faults_.reduced) {
    f.reduced_code = faults_.reduced;
  } else if (silent_until_ > 0 && now < silent_until_ + kStartingMs) {
    f.reduced_code = 0x3001;  // still starting up
    f.device_state = 9;
  }
  return f;
}

std::vector<std::uint8_t> VirtualPrinter::StatusText(std::int64_t now) const {
  return BuildStatusText(Status(now));
}

std::string VirtualPrinter::DeviceId() const {
  return std::string(
             "MFG:Brightlane;MDL:BLX-7700C;CMD:VTX52;CLS:PRINTER;DES:Brightlane "
             "BLX-7700C;INKW:") +
         (faults_.ink_reports ? "1" : "0") + ";";
}

}  // namespace vtx52::printer
