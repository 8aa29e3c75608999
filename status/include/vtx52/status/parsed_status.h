// A status reply as owned values with typed accessors, for the callers of this package: nothing
// outside the status library does arithmetic on reply text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vtx52/status/reply_text.h"

namespace vtx52::status {

// PIE: four counters.
struct Counters {
  std::uint16_t value1 = 0, value2 = 0, value3 = 0;
  std::uint32_t value4 = 0;
};

// SPD: bit 7 set = not valid; bit 6 a flag; bits 0-5 a value in units of 10.
struct Speed {
  bool valid = false;
  bool flag = false;
  std::uint8_t value = 0;
};

// PRG: progress of the running operation.
struct Progress {
  std::uint8_t first = 0;   // value byte 1 (the printer sends percent done)
  std::uint8_t second = 0;  // value byte 2 (seconds left)
};

// END: an operation ended.
struct OperationEnd {
  std::array<std::uint8_t, 4> bytes{};  // value bytes 1-4 (only those present are set)
  bool normal = false;                  // value byte 3 is 0x81
};

inline constexpr std::size_t kInkCount = 5;
inline constexpr std::uint8_t kNoInkReading = 255;

class ParsedStatus {
 public:
  explicit ParsedStatus(std::vector<std::uint8_t> text) : text_(std::move(text)) {}
  const std::vector<std::uint8_t>& bytes() const { return text_; }
  ReplyText text() const { return ReplyText(text_); }

  bool Has(Tag tag) const { return text().Has(tag); }
  std::optional<std::uint8_t> job_state() const { return text().Value(Tag::kDJS, 1); }
  std::optional<std::uint8_t> device_state() const { return text().Value(Tag::kDBS, 1); }
  std::optional<Counters> counters() const;
  std::optional<Speed> speed() const;

  // Every entry of a code list (code in the high byte, detail in the low), zero ones included.
  std::optional<std::vector<std::uint16_t>> list(Tag list) const {
    return text().ListEntries(list);
  }
  // The entries that are codes: a 0x0000 entry is an empty slot.
  std::vector<std::uint16_t> warnings() const { return Codes(Tag::kDWS); }
  std::vector<std::uint16_t> operator_calls() const { return Codes(Tag::kDOC); }
  std::vector<std::uint16_t> service_calls() const { return Codes(Tag::kDSC); }

  // INK value bytes 2-6: five levels in percent, kNoInkReading for none.
  std::optional<std::array<std::uint8_t, kInkCount>> inks() const;
  // REX value bytes 1-13.
  std::optional<std::array<std::uint8_t, 13>> registration() const;

  std::optional<std::uint32_t> utl_mask() const;
  std::optional<std::uint8_t> utl(std::uint32_t bit) const { return text().UtlValue(bit); }

  std::optional<Progress> progress() const;
  std::optional<OperationEnd> end() const;
  std::optional<std::vector<std::uint8_t>> special_tear_off() const;

  // A reduced reply (sent during some operations) counts when DOC's first entry is
  // 0x3001-0x3004.
  bool reduced_reply_valid() const;

 private:
  std::vector<std::uint16_t> Codes(Tag tag) const;
  std::vector<std::uint8_t> text_;
};

}  // namespace vtx52::status
