// The tagged status reply text of the virtual printer, built from plain fields.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vtx52::printer {

// One information record as it travels in a DAT field: 'r', number, length, data.
struct InfoRecord {
  std::uint8_t number = 0;
  std::vector<std::uint8_t> data;
};

struct StatusFields {
  std::uint8_t job_state = 0;     // DJS
  std::uint8_t device_state = 0;  // DBS
  std::array<std::uint16_t, 3> pie{};
  std::uint32_t pie4 = 0;
  std::vector<std::uint16_t> warnings;        // DWS entries (code << 8 | detail)
  std::vector<std::uint16_t> operator_calls;  // DOC
  std::vector<std::uint16_t> service_calls;   // DSC
  std::array<std::uint8_t, 13> rex{};         // REX value bytes 1..13
  std::array<std::uint8_t, 5> ink{};          // percent, 255 = no reading
  std::uint8_t speed = 0x80;                  // SPD value byte 1
  std::uint32_t utl_mask = 0;                 // UTL: mask and one value per set bit
  std::vector<std::uint8_t> utl_values;
  std::vector<InfoRecord> records;  // DAT fields
  std::optional<std::array<std::uint8_t, 4>> end;
  std::optional<std::array<std::uint8_t, 2>> progress;
  // Set: a reduced reply (DJS, DBS, DOC with this single code, DSC) instead of the full one.
  std::optional<std::uint16_t> reduced_code;
};

// The reply text: DJS PIE DBS DWS DOC DSC REX INK SPD, then UTL, DAT..., END and PRG when set.
// An empty list is sent as one zero entry, so that value byte 1 of DOC or DSC reads 0.
std::vector<std::uint8_t> BuildStatusText(const StatusFields& f);

}  // namespace vtx52::printer
