// Job states, device states, warnings, operator and service calls of the BLX-7700C in words.
#include "cmd_status_words.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace vtx52::cli::status_cmd {
namespace {

// The order matters. Index i is bit 1 << i in a detail byte and also ink i in a reply's level
// list.
constexpr std::array<const char*, 4> kInkNames = {"black", "cyan", "magenta", "yellow"};

// The buffer holds "0x", four hex digits and the terminator: 7 bytes of 8.
std::string Hex(std::uint16_t code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", code);
  return buf;
}

// Unknown states keep their number, for example 4 gives "job state 4".
std::string JobWords(int state) {
  switch (state) {
    case 0:
      return "no job";
    case 1:
      return "receiving a job";
    case 2:
      return "printing";
    case 3:
      return "held by an operator or service call";
    case 5:
      return "job cancelled or refused";
    default:
      return "job state " + std::to_string(state);
  }
}

std::string DeviceWords(int state) {
  switch (state) {
    case 0:
      return "idle";
    case 2:
      return "printing";
    case 3:
      return "running an operation";
    case 6:
      return "stopped by a service call";
    case 7:
      return "ready";
    case 8:
      return "running an ink operation";
    case 9:
      return "starting up";
    default:
      return "device state " + std::to_string(state);
  }
}

// "black, yellow" for the ink bits 1, 2, 4, 8 of a detail byte.
std::string InksOf(std::uint8_t bits) {
  // Example: bits 0x09 give "black, yellow". Bits above 0x08 are ignored, so 0x10 alone gives "no
  // ink named".
  std::string out;
  for (std::size_t i = 0; i < kInkNames.size(); ++i)
    if (bits & (1u << i)) out += (out.empty() ? "" : ", ") + std::string(kInkNames[i]);
  return out.empty() ? "no ink named" : out;
}

std::string WarningWords(std::uint16_t entry) {
  // The high byte is the code and the low byte is the detail. For example, 0x0103 gives "ink low:
  // black, cyan".
  const std::uint8_t code = entry >> 8, detail = entry & 0xFF;
  if (code == 0x01) return "ink low: " + InksOf(detail);
  if (code == 0x04) return "maintenance box nearly full";
  return "warning " + Hex(entry);
}

std::string OperatorCallWords(std::uint16_t entry) {
  const std::uint8_t code = entry >> 8, detail = entry & 0xFF;
  switch (code) {
    case 0x01:
      return "paper out";
    case 0x02:
      return "cover open";
    case 0x03:
      return "paper jam";
    case 0x04:
      return "cutter jam";
    case 0x20:
      return "ink empty: " + InksOf(detail);
    case 0x21:
      return "the ink tanks are out";
    case 0x23:
      return "maintenance box full";
    case 0x30:
      return "the printer is busy starting up (" + Hex(entry) + ")";
    default:
      return "operator call " + Hex(entry);
  }
}

}  // namespace

void NameState(PrinterState& s, std::span<const std::uint16_t> warnings,
               std::span<const std::uint16_t> operator_calls,
               std::span<const std::uint16_t> service_calls) {
  // A text is set only for a state that is present; a missing state keeps an empty text.
  if (s.job_state) s.job_text = JobWords(*s.job_state);
  if (s.device_state) s.device_text = DeviceWords(*s.device_state);
  // A zero entry is an empty slot of the list, not a code.
  for (auto e : warnings)
    if (e) s.warnings.push_back({e, WarningWords(e)});
  for (auto e : operator_calls)
    if (e) s.operator_calls.push_back({e, OperatorCallWords(e)});
  // Service calls are not told apart; each gets the same text with its own code.
  for (auto e : service_calls)
    if (e) s.service_calls.push_back({e, "service call " + Hex(e) + ": the printer needs service"});
}

std::string InkName(std::size_t index) {
  // Any index from 4 up gets the maintenance box name.
  return index < kInkNames.size() ? kInkNames[index] : "maintenance box full";
}

}  // namespace vtx52::cli::status_cmd
