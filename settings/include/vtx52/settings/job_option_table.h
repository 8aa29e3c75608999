// The job options a user chooses by name, in one table shared by `vtx52 print -o` and the CUPS
// PPD and filter: the name on the command line, the standard CUPS/IPP name, the PPD keyword and
// choices, and the job settings fields each choice sets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vtx52/records.h"

namespace vtx52::settings {

// What an option sets.
enum class JobSetting {
  kPaper,          // dmPaperSize and the paper record: a paper of the printer
  kMedium,         // mediaKey, mediaCode (and the print level limit of its class)
  kMediaTracking,  // how the labels are found: chooses the paper of that kind and size
  kOrientation,    // dmOrientation 1 (portrait) or 2 (landscape)
  kCopies,         // dmCopies
  kResolution,     // dmPrintQuality and dmYResolution, in dpi
  kQuality,        // dmPrintQuality as a quality code (-1 draft, -2 low, -4 high)
  kColor,          // planeCount, monoTint, tintSelect, monochrome (see WriteJobSetting)
  kHalftone,       // halftoneMethod
  kDensity,        // the four density fields at once
  kDensityCyan,
  kDensityMagenta,
  kDensityYellow,
  kDensityBlack,
  kScaling,     // where the page lands on the paper; not a field of the record
  kRotate180,   // rotate180
  kCutControl,  // pageEndControl
  kCutFirst,    // pageEndFlags bit 0x1: cut before the first label
  kCutLast,     // pageEndFlags bit 0x2: cut after the last label
  kCutBetween,  // pageEndFlags bits 0x10, 0x100, 0x1000: where to cut between labels
  kCutCount,    // pageEndInterval and pageEndValue: every how many labels or copies
};

// How the value of an option is written.
enum class ValueKind {
  kChoice,      // one of the option's choices
  kNumber,      // a whole number from `min` to `max` (a PPD may offer some as choices)
  kPaperName,   // a paper of the printer, by name, key or size
  kMediumName,  // a medium of the printer, by name or key
};

struct JobChoice {
  std::string_view words;  // accepted on the command line, blank-separated; the first is shown
  std::string_view ppd;    // PPD choice keyword; empty when the PPD does not offer the choice
  std::string_view text;   // the choice for people (PPD translation, help)
  std::int32_t value;
};

struct JobOption {
  std::string_view name;      // -o NAME=VALUE
  std::string_view standard;  // the standard CUPS/IPP name, also accepted; empty: none
  std::string_view ppd;       // PPD main keyword; empty: not a PPD option
  std::string_view text;      // what the option does, for the PPD and help texts
  JobSetting setting;
  ValueKind kind;
  std::span<const JobChoice> choices = {};
  std::int32_t min = 0, max = 0;  // for kNumber
};

// Where a page lands on the paper (kScaling).
enum class Scaling : std::int32_t {
  kAuto,    // actual size when the page is the paper's size, else fitted
  kFit,     // as large as fits, keeping the aspect ratio
  kActual,  // the page's own size from the paper's top-left corner
  kFill,    // covering the paper, keeping the aspect ratio; what overflows is cut
};

// How labels are found on the media (kMediaTracking).
enum class MediaTracking : std::int32_t { kContinuous, kGap, kMark };

std::span<const JobOption> JobOptions();

// The option of this command-line or standard name (any case); null when there is none.
const JobOption* FindJobOption(std::string_view name);

// The value a text stands for: a choice's word or PPD keyword (any case), "on"/"off" and their
// usual spellings for switches, a number (also as "Custom.N", and "NxNdpi" for resolutions).
// nullopt for anything else, and always for papers and media.
std::optional<std::int32_t> ParseJobValue(const JobOption& option, std::string_view text);

// The accepted values for messages and help: "a|b|c" or "1..9999".
std::string DescribeValues(const JobOption& option);

// True for the options a PPD offers as its own choice list (with a custom count when kNumber).
bool IsPpdChoiceOption(const JobOption& option);

// The PPD choice of the value the record holds (the first PPD choice when none matches).
std::string_view PpdChoiceOf(const JobOption& option, const DevmodeView& record);
// The command-line word of the value the record holds, or the number; empty when the record
// does not hold the option (papers, media, scaling).
std::string CommandLineValueOf(const JobOption& option, const DevmodeView& record);

std::int32_t ReadJobSetting(JobSetting setting, const DevmodeView& record);
// Writes the fields of a record setting; papers, media, tracking and scaling are set by the
// front end with the functions below.
void WriteJobSetting(JobSetting setting, std::int32_t value, const DevmodeView& record);

// The medium's key and class; its class may also limit the print level.
void SetMedium(const DevmodeView& record, const MediaView& medium);

// The tracking of a paper kind; none for kinds whose labels are found otherwise.
std::optional<MediaTracking> TrackingOfKind(std::uint32_t kind);

// The settings pages' rules that follow from the paper: kind 132 is always turned, and with
// cutting on a piece shorter than the cutter's minimum is cut only together with the next ones.
// `paper` is the record's paper when known; otherwise the length is taken from dmPaperLength.
void ApplyPaperRules(const DevmodeView& record, const PaperView* paper);

}  // namespace vtx52::settings
