// The printer's state as vtx52 status shows it: decoded from a status reply text, in words.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vtx52::cli::status_cmd {

struct Ink {
  std::string name;
  std::optional<int> percent;  // nothing: the printer has no reading
};

struct Call {
  std::uint16_t code = 0;  // code byte and detail byte, big-endian as the printer lists them
  std::string text;
};

struct PrinterState {
  std::optional<int> job_state, device_state;
  std::string job_text, device_text;
  std::optional<int> job_number, pages_printed, pages;
  std::vector<Ink> inks;
  std::vector<Call> warnings, operator_calls, service_calls;
  std::optional<int> progress_percent, seconds_left;
  std::optional<bool> last_operation_ok;  // present after an operation ended
};

// Decodes a status reply text; fields that are absent or cut off stay empty.
PrinterState DecodeState(std::span<const std::uint8_t> text);

// Fills the texts of the states and the named lists' entries (zero entries are empty slots).
void NameState(PrinterState& state, std::span<const std::uint16_t> warnings,
               std::span<const std::uint16_t> operator_calls,
               std::span<const std::uint16_t> service_calls);
// "black", "cyan", "magenta", "yellow", then the maintenance box.
std::string InkName(std::size_t index);

}  // namespace vtx52::cli::status_cmd
