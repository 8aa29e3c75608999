// The driver option table and the record fields behind each option.
#include "vtx52/cups/driver_options.h"

#include <algorithm>
#include <charconv>

namespace vtx52::cups {
namespace {

using Dm = DevmodeView;
// The three page-end bits that the between-labels option owns. SetBits clears and writes only
// these, so the cut-first and cut-last bits in the same pageEndFlags word are left as they were.
constexpr std::uint32_t kCutBetweenBits =
    Dm::kEndCutByInterval | Dm::kEndCutEachCopySet | Dm::kEndCountCopies;

// The values are plane counts, matching ReadSetting, which reports 1 only for a one-plane record
// and 4 for any other count.
constexpr Choice kColorChoices[] = {{"RGB", "Colour", 4}, {"BlackOnly", "Black only", 1}};
constexpr Choice kHalftoneChoices[] = {
    {"Dither", "Ordered dither", 1},
    {"Diffusion", "Error diffusion", 2},
    {"JointDiffusion", "Error diffusion, cyan and magenta together", 3},
};
constexpr Choice kOffOn[] = {{"False", "Off", 0}, {"True", "On", 1}};
// Each value is the exact bit set it leaves in the record, so ReadSetting's masked flags compare
// directly with these values. A record whose three bits form some other set matches no choice, and
// ChoiceOf then falls back to "None".
constexpr Choice kCutBetweenChoices[] = {
    {"None", "Do not cut between labels", 0},
    {"EveryN", "Every n labels", Dm::kEndCutByInterval},
    {"EachCopySet", "After each set of copies", Dm::kEndCutByInterval | Dm::kEndCutEachCopySet},
    {"EachCopySetEveryN", "After each set of copies and every n copies", kCutBetweenBits},
};
// Only the listed counts appear as PPD choices; because the option has custom_count set,
// ChoiceValue also accepts any other count from 1 to kMaxCutCount through ParseCount.
constexpr Choice kCountChoices[] = {
    {"1", "1", 1},    {"2", "2", 2},    {"3", "3", 3},    {"4", "4", 4},       {"5", "5", 5},
    {"6", "6", 6},    {"8", "8", 8},    {"10", "10", 10}, {"12", "12", 12},    {"16", "16", 16},
    {"20", "20", 20}, {"25", "25", 25}, {"50", "50", 50}, {"100", "100", 100},
};

// ChoiceOf falls back to the first choice of each table, so the order of the choices matters as
// well as their values.
constexpr DriverOption kOptions[] = {
    {"ColorModel", "Colour Mode", Setting::kColorModel, kColorChoices, false},
    {"VTX52Halftone", "Halftoning", Setting::kHalftone, kHalftoneChoices, false},
    {"VTX52Rotate180", "Turn by 180 degrees", Setting::kRotate180, kOffOn, false},
    {"VTX52CutControl", "Cutter", Setting::kCutControl, kOffOn, false},
    {"VTX52CutFirst", "Cut before the first label", Setting::kCutFirst, kOffOn, false},
    {"VTX52CutLast", "Cut after the last label", Setting::kCutLast, kOffOn, false},
    {"VTX52CutBetween", "Cut between labels", Setting::kCutBetween, kCutBetweenChoices, false},
    {"VTX52CutCount", "Labels or copies between cuts", Setting::kCutCount, kCountChoices, true},
};

// Takes a bare count or one with the "Custom." prefix. For example, "Custom.25" gives 25, while
// "0", "10000", "12x" and "" all give nullopt, because from_chars must consume the whole text and
// the range check is applied after parsing.
std::optional<std::int32_t> ParseCount(std::string_view text) {
  if (text.starts_with("Custom.")) text.remove_prefix(7);
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < 1 || v > kMaxCutCount)
    return std::nullopt;
  return v;
}

// Keeps every bit outside `mask` and replaces the bits inside it. For example, flags 0b1011 with
// mask 0b0110 and bits 0b0100 give 0b1001 | 0b0100 = 0b1101.
void SetBits(const DevmodeView& r, std::uint32_t mask, std::uint32_t bits) {
  r.set_pageEndFlags((r.pageEndFlags() & ~mask) | (bits & mask));
}

}  // namespace

std::span<const DriverOption> DriverOptions() {
  return kOptions;
}

const DriverOption* FindDriverOption(std::string_view keyword) {
  for (const auto& o : kOptions)
    if (o.keyword == keyword) return &o;
  return nullptr;
}

// The listed keywords are tried first and are matched case-sensitively.
std::optional<std::int32_t> ChoiceValue(const DriverOption& option, std::string_view keyword) {
  for (const auto& c : option.choices)
    if (c.keyword == keyword) return c.value;
  // CUPS turns a job's true/false into "True"/"False"; accept the usual spellings too.
  if (option.choices.data() == kOffOn) {
    if (keyword == "true" || keyword == "on" || keyword == "yes") return 1;
    if (keyword == "false" || keyword == "off" || keyword == "no") return 0;
  }
  // For example, "7" or "Custom.7" gives 7, although 7 is not in the list.
  if (option.custom_count) return ParseCount(keyword);
  return std::nullopt;
}

// The option must have at least one choice, because front() is read. For example, a record whose
// cut count is 7 matches no listed count, so "1" is returned.
std::string ChoiceOf(const DriverOption& option, const DevmodeView& record) {
  const std::int32_t value = ReadSetting(option.setting, record);
  for (const auto& c : option.choices)
    if (c.value == value) return std::string(c.keyword);
  return std::string(option.choices.front().keyword);
}

std::int32_t ReadSetting(Setting setting, const DevmodeView& r) {
  switch (setting) {
    case Setting::kColorModel:
      return r.planeCount() == 1 ? 1 : 4;
    case Setting::kHalftone:
      return static_cast<std::int32_t>(r.halftoneMethod());
    case Setting::kRotate180:
      return r.rotate180() != 0 ? 1 : 0;
    case Setting::kCutControl:
      return r.pageEndControl() != 0 ? 1 : 0;
    case Setting::kCutFirst:
      return (r.pageEndFlags() & Dm::kEndCutFirst) != 0 ? 1 : 0;
    case Setting::kCutLast:
      return (r.pageEndFlags() & Dm::kEndCutLast) != 0 ? 1 : 0;
    case Setting::kCutBetween:
      return static_cast<std::int32_t>(r.pageEndFlags() & kCutBetweenBits);
    // The field read depends on the each-copy-set bit. WriteSetting writes both fields, so a
    // written count reads back the same whatever the flags are.
    case Setting::kCutCount:
      return (r.pageEndFlags() & Dm::kEndCutEachCopySet) != 0 ? r.pageEndValue()
                                                              : r.pageEndInterval();
  }
  // Reached only for a value outside the enumerators.
  return 0;
}

void WriteSetting(Setting setting, std::int32_t value, const DevmodeView& r) {
  // Any nonzero value turns an on/off setting on.
  const auto bit = static_cast<std::uint32_t>(value != 0);
  switch (setting) {
    case Setting::kColorModel:
      // Black only is the colour page's "no tint" choice: one plane from the black separation.
      r.set_monoTint(value == 1 ? 1 : 0);
      // Switching back to colour clears monoTint but leaves tintSelect as it was.
      if (value == 1) r.set_tintSelect(255);
      r.set_planeCount(value == 1 ? 1 : 4);
      break;
    case Setting::kHalftone:
      r.set_halftoneMethod(static_cast<std::uint32_t>(value));
      break;
    case Setting::kRotate180:
      r.set_rotate180(bit);
      break;
    case Setting::kCutControl:
      r.set_pageEndControl(bit);
      break;
    case Setting::kCutFirst:
      SetBits(r, Dm::kEndCutFirst, bit ? Dm::kEndCutFirst : 0);
      break;
    case Setting::kCutLast:
      SetBits(r, Dm::kEndCutLast, bit ? Dm::kEndCutLast : 0);
      break;
    case Setting::kCutBetween:
      // The value is passed unmasked; SetBits drops any bits outside the three between-label bits.
      SetBits(r, kCutBetweenBits, static_cast<std::uint32_t>(value));
      break;
    case Setting::kCutCount:
      r.set_pageEndInterval(value);
      r.set_pageEndValue(value);
      break;
  }
}

}  // namespace vtx52::cups
