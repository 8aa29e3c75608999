// The driver's own PPD options (colour mode, halftoning, rotation, cutting) and how each choice
// sets the job settings record. One table serves the PPD writer, the filter and the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vtx52/records.h"

namespace vtx52::cups {

// The job settings an option stands for.
enum class Setting {
  kColorModel,  // planeCount 4 (colour) or 1 (black only, with monoTint 1 and tintSelect 255)
  kHalftone,    // halftoneMethod
  kRotate180,   // rotate180
  kCutControl,  // pageEndControl
  kCutFirst,    // pageEndFlags bit 0x1: cut before the first label
  kCutLast,     // pageEndFlags bit 0x2: cut after the last label
  kCutBetween,  // pageEndFlags bits 0x10, 0x100, 0x1000: where to cut between labels
  kCutCount,    // pageEndInterval and pageEndValue: every how many labels or copies
};

struct Choice {
  std::string_view keyword;
  std::string_view text;
  std::int32_t value;
};

struct DriverOption {
  std::string_view keyword;
  std::string_view text;
  Setting setting;
  std::span<const Choice> choices;
  bool custom_count;  // also takes any count 1..9999 as "N" or "Custom.N"
};

std::span<const DriverOption> DriverOptions();
const DriverOption* FindDriverOption(std::string_view keyword);

// The value a choice keyword stands for; nullopt for a keyword the option does not offer.
std::optional<std::int32_t> ChoiceValue(const DriverOption& option, std::string_view keyword);
// The keyword of the choice whose value the record holds (the first choice when none does).
std::string ChoiceOf(const DriverOption& option, const DevmodeView& record);

std::int32_t ReadSetting(Setting setting, const DevmodeView& record);
void WriteSetting(Setting setting, std::int32_t value, const DevmodeView& record);

// The largest cut count an option can ask for (the settings page's limit).
inline constexpr std::int32_t kMaxCutCount = 9999;

}  // namespace vtx52::cups
