// The job option table, how a text becomes an option's value and how a value sets the record.
#include "vtx52/settings/job_option_table.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vtx52::settings {
namespace {

using Dm = DevmodeView;
constexpr std::uint32_t kCutFirstBit = Dm::kEndCutFirst;
constexpr std::uint32_t kCutLastBit = Dm::kEndCutLast;
// The cut-between choices are written and read back under this mask, so they replace only these
// three flags.
constexpr std::uint32_t kCutBetweenBits =
    Dm::kEndCutByInterval | Dm::kEndCutEachCopySet | Dm::kEndCountCopies;
// With the interval set to one copy set, the count is of copies.
constexpr std::uint32_t kCountsCopiesBit = Dm::kEndCutEachCopySet;
// A piece shorter than 38.1 mm cannot be cut on its own.
constexpr std::int32_t kMinCutLength = 381;
// A paper of this kind always turns on the 180-degree rotation in ApplyPaperRules.
constexpr std::uint32_t kTurnedPaperKind = 132;
// Media of this class cap the page level at kLimitedLevel in SetMedium.
constexpr std::uint32_t kMediaClassLimitedLevel = 2;
constexpr std::int32_t kLimitedLevel = 10;
// Tint selection written for black only.
constexpr std::uint32_t kTintNone = 255;

// The values are not plane counts alone: WriteJobSetting gives 4 four planes with the tint
// cleared, 1 one plane with the tint set to none, and 2 the monochrome flag with one plane;
// ReadJobSetting reports any one-plane record as 1, so a record set by mono reads back as black.
constexpr JobChoice kColorChoices[] = {
    {"color colour", "RGB", "Colour", 4},
    // The colour page's "no tint": one plane from the black separation.
    {"black monochrome", "BlackOnly", "Black only", 1},
    // The application's one-bit page, as its own record would ask for it.
    {"mono", "", "One bit per pixel", 2},
};
// The digits among the words let "2" choose diffusion; the value is stored as the halftone method.
constexpr JobChoice kHalftoneChoices[] = {
    {"dither 1", "Dither", "Ordered dither", 1},
    {"diffusion 2", "Diffusion", "Error diffusion", 2},
    {"joint 3", "JointDiffusion", "Error diffusion, cyan and magenta together", 3},
};
// The first word of each choice is what DescribeValues and CommandLineValueOf show.
constexpr JobChoice kOffOn[] = {
    {"off false no 0", "False", "Off", 0},
    {"on true yes 1", "True", "On", 1},
};
// "180" selects the turn; WriteJobSetting stores any nonzero value as 1.
constexpr JobChoice kRotateChoices[] = {
    {"0 off false no", "False", "Off", 0},
    {"180 on true yes", "True", "On", 1},
};
// Each value is a set of end flags: every-n sets only the interval flag, and each larger choice
// adds flags to it.
constexpr JobChoice kCutBetweenChoices[] = {
    {"none", "None", "Do not cut between labels", 0},
    {"every-n", "EveryN", "Every n labels", Dm::kEndCutByInterval},
    {"each-copy-set", "EachCopySet", "After each set of copies",
     Dm::kEndCutByInterval | Dm::kEndCutEachCopySet},
    {"each-copy-set-every-n", "EachCopySetEveryN", "After each set of copies and every n copies",
     kCutBetweenBits},
};
// The usual counts offered as PPD choices; since cut-count is a number option, ParseJobValue still
// accepts any whole number from 1 to kMaxCutCount, so "7" misses every choice and is parsed as 7.
constexpr JobChoice kCountChoices[] = {
    {"1", "1", "1", 1},     {"2", "2", "2", 2},         {"3", "3", "3", 3},
    {"4", "4", "4", 4},     {"5", "5", "5", 5},         {"6", "6", "6", 6},
    {"8", "8", "8", 8},     {"10", "10", "10", 10},     {"12", "12", "12", 12},
    {"16", "16", "16", 16}, {"20", "20", "20", 20},     {"25", "25", "25", 25},
    {"50", "50", "50", 50}, {"100", "100", "100", 100},
};
// The words "3" and "4" are the numbers of lp's orientation-requested; the record's orientation
// gets 1 or 2.
constexpr JobChoice kOrientationChoices[] = {
    {"portrait 3", "", "Portrait", 1},
    {"landscape 4", "", "Landscape", 2},
};
// Quality codes of the record's print quality; validation turns them into a listed resolution.
constexpr JobChoice kQualityChoices[] = {
    {"draft 3", "", "The lowest resolution", -1},
    {"normal 4", "", "The usual resolution", -2},
    {"high 5", "", "The highest resolution", -4},
};
// WriteJobSetting and ReadJobSetting skip kScaling, so a parsed scaling value is never kept in the
// record.
constexpr JobChoice kScalingChoices[] = {
    {"auto auto-fit", "",
     "Actual size when the page is the paper's size, else fitted (filled on borderless labels)",
     static_cast<std::int32_t>(Scaling::kAuto)},
    {"fit", "", "As large as fits", static_cast<std::int32_t>(Scaling::kFit)},
    {"actual none", "", "Actual size", static_cast<std::int32_t>(Scaling::kActual)},
    {"fill", "", "Fill the paper, cutting off what overflows",
     static_cast<std::int32_t>(Scaling::kFill)},
};
// Like scaling, not held in the record; TrackingOfKind maps paper kinds onto these values.
constexpr JobChoice kTrackingChoices[] = {
    {"continuous", "", "Continuous media", static_cast<std::int32_t>(MediaTracking::kContinuous)},
    {"gap", "", "Labels with gaps between them", static_cast<std::int32_t>(MediaTracking::kGap)},
    {"mark", "", "Labels with black marks", static_cast<std::int32_t>(MediaTracking::kMark)},
};

constexpr std::int32_t kMaxCutCount = 9999;

using enum JobSetting;
using enum ValueKind;
// Fields are name, standard lp name, PPD name, help, setting, value kind, choices, then minimum
// and maximum for numbers; FindJobOption takes the first entry whose name or standard name
// matches.
constexpr JobOption kOptions[] = {
    {"paper", "", "PageSize", "Paper: a name or key of the printer's papers, or a size (4x6in)",
     kPaper, kPaperName},
    {"media", "media-type", "MediaType",
     "Medium by name or key; as with lp, also a paper, or both separated by a comma", kMedium,
     kMediumName},
    {"media-tracking", "", "", "How the labels are found: takes the paper of that kind and size",
     kMediaTracking, kChoice, kTrackingChoices},
    {"orientation", "orientation-requested", "", "Orientation of the page", kOrientation, kChoice,
     kOrientationChoices},
    {"copies", "copies", "", "Copies of each page", kCopies, kNumber, {}, 1, 999},
    {"resolution",
     "printer-resolution",
     "Resolution",
     "Resolution in dpi",
     kResolution,
     kNumber,
     {},
     1,
     4800},
    {"quality", "print-quality", "", "Print quality: the resolution it stands for", kQuality,
     kChoice, kQualityChoices},
    {"color", "print-color-mode", "ColorModel", "Colour Mode", kColor, kChoice, kColorChoices},
    {"halftone", "", "VTX52Halftone", "Halftoning", kHalftone, kChoice, kHalftoneChoices},
    {"density", "", "", "Density of every ink", kDensity, kNumber, {}, -50, 50},
    {"density-cyan", "", "", "Density of cyan", kDensityCyan, kNumber, {}, -50, 50},
    {"density-magenta", "", "", "Density of magenta", kDensityMagenta, kNumber, {}, -50, 50},
    {"density-yellow", "", "", "Density of yellow", kDensityYellow, kNumber, {}, -50, 50},
    {"density-black", "", "", "Density of black", kDensityBlack, kNumber, {}, -50, 50},
    {"fit", "print-scaling", "", "Where the page lands on the paper", kScaling, kChoice,
     kScalingChoices},
    {"rotate", "", "VTX52Rotate180", "Turn by 180 degrees", kRotate180, kChoice, kRotateChoices},
    {"cut", "", "VTX52CutControl", "Cutter", kCutControl, kChoice, kOffOn},
    {"cut-first", "", "VTX52CutFirst", "Cut before the first label", kCutFirst, kChoice, kOffOn},
    {"cut-last", "", "VTX52CutLast", "Cut after the last label", kCutLast, kChoice, kOffOn},
    {"cut-between", "", "VTX52CutBetween", "Cut between labels", kCutBetween, kChoice,
     kCutBetweenChoices},
    {"cut-count", "", "VTX52CutCount", "Labels or copies between cuts", kCutCount, kNumber,
     kCountChoices, 1, kMaxCutCount},
};

// ASCII comparison that ignores case; words of different length never match.
bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The words are split on single spaces: HasWord("on true yes 1", "YES") is true.
bool HasWord(std::string_view words, std::string_view text) {
  while (!words.empty()) {
    const auto blank = words.find(' ');
    if (SameWord(words.substr(0, blank), text)) return true;
    if (blank == std::string_view::npos) break;
    words.remove_prefix(blank + 1);
  }
  return false;
}

std::string_view FirstWord(std::string_view words) {
  return words.substr(0, words.find(' '));
}

// The whole text must be a decimal 32-bit number: empty text, a trailing unit, a leading '+' or
// space, and overflow all give nullopt.
std::optional<std::int32_t> Whole(std::string_view text) {
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// "600", "600dpi", "600x600" or "600x600dpi"; only square resolutions exist.
std::optional<std::int32_t> Dpi(std::string_view text) {
  if (text.size() > 3 && SameWord(text.substr(text.size() - 3), "dpi")) text.remove_suffix(3);
  const auto x = text.find('x');
  const auto first = Whole(text.substr(0, x));
  if (x == std::string_view::npos || !first) return first;
  const auto second = Whole(text.substr(x + 1));
  return second == first ? first : std::nullopt;
}

// Only bits inside the mask change; bits of `bits` outside it are dropped.
void SetCutBits(const DevmodeView& r, std::uint32_t mask, std::uint32_t bits) {
  r.set_pageEndFlags((r.pageEndFlags() & ~mask) | (bits & mask));
}

// The length a cut divides: the paper's length, with the gap for kind 0.
std::int32_t CutPieceLength(const DevmodeView& r, const PaperView* paper) {
  // Without a paper the record's own length is used, which for kind 8 papers already holds the
  // gap.
  if (paper == nullptr) return r.dmPaperLength();
  return static_cast<std::int32_t>(paper->length() + (paper->kind() == 0 ? paper->gap() : 0));
}

}  // namespace

std::span<const JobOption> JobOptions() {
  return kOptions;
}

// A name matches case-insensitively; an empty standard name is never compared, so it cannot match
// an empty argument.
const JobOption* FindJobOption(std::string_view name) {
  for (const auto& o : kOptions)
    if (SameWord(o.name, name) || (!o.standard.empty() && SameWord(o.standard, name))) return &o;
  return nullptr;
}

// Choices are tried first, for number options too, then numbers only: a "Custom." prefix from a
// PPD custom value is dropped ("Custom.7" gives 7), resolutions go through Dpi, and the result
// must lie within min and max; paper and medium names always give nullopt here.
std::optional<std::int32_t> ParseJobValue(const JobOption& option, std::string_view text) {
  for (const auto& c : option.choices)
    if (HasWord(c.words, text) || (!c.ppd.empty() && SameWord(c.ppd, text))) return c.value;
  if (option.kind != kNumber) return std::nullopt;
  if (text.starts_with("Custom.")) text.remove_prefix(7);
  const auto n = option.setting == kResolution ? Dpi(text) : Whole(text);
  if (!n || *n < option.min || *n > option.max) return std::nullopt;
  return n;
}

// Number options show their range even when they have choices, so cut-count shows "1..9999" and
// not its counts.
std::string DescribeValues(const JobOption& option) {
  if (option.kind == kNumber) return std::to_string(option.min) + ".." + std::to_string(option.max);
  if (option.kind == kPaperName) return "NAME|KEY|WxHin|WxHmm";
  if (option.kind == kMediumName) return "NAME|KEY";
  std::string out;
  for (const auto& c : option.choices) {
    if (!out.empty()) out += '|';
    out += FirstWord(c.words);
  }
  return out;
}

// Paper and medium have PPD names but no choices, so they are not choice options; cut-count has
// both and is one.
bool IsPpdChoiceOption(const JobOption& option) {
  return !option.ppd.empty() && !option.choices.empty();
}

// Needs at least one choice; a value no choice with a PPD name holds gives the first choice's
// name, so a cut count of 7 reports "1".
std::string_view PpdChoiceOf(const JobOption& option, const DevmodeView& record) {
  const std::int32_t value = ReadJobSetting(option.setting, record);
  for (const auto& c : option.choices)
    if (!c.ppd.empty() && c.value == value) return c.ppd;
  return option.choices.front().ppd;
}

// Paper, medium, tracking and scaling give an empty text; otherwise the matching choice's first
// word (orientation 2 gives "landscape"), or the number in decimal, or empty for a choice option
// with no match.
std::string CommandLineValueOf(const JobOption& option, const DevmodeView& record) {
  switch (option.setting) {
    case kPaper:
    case kMedium:
    case kMediaTracking:
    case kScaling:
      return {};
    default:
      break;
  }
  const std::int32_t value = ReadJobSetting(option.setting, record);
  for (const auto& c : option.choices)
    if (c.value == value) return std::string(FirstWord(c.words));
  return option.kind == kNumber ? std::to_string(value) : std::string();
}

// The shared density is reported as cyan's; the cut count comes from the value field when copies
// are counted and from the interval otherwise.
std::int32_t ReadJobSetting(JobSetting setting, const DevmodeView& r) {
  switch (setting) {
    case kOrientation:
      return r.dmOrientation();
    case kCopies:
      return r.dmCopies();
    case kResolution:
    case kQuality:
      return r.dmPrintQuality();
    case kColor:
      return r.planeCount() == 1 ? 1 : 4;
    case kHalftone:
      return static_cast<std::int32_t>(r.halftoneMethod());
    case kDensity:
    case kDensityCyan:
      return r.densityCyan();
    case kDensityMagenta:
      return r.densityMagenta();
    case kDensityYellow:
      return r.densityYellow();
    case kDensityBlack:
      return r.densityBlack();
    case kRotate180:
      return r.rotate180() != 0 ? 1 : 0;
    case kCutControl:
      return r.pageEndControl() != 0 ? 1 : 0;
    case kCutFirst:
      return (r.pageEndFlags() & kCutFirstBit) != 0 ? 1 : 0;
    case kCutLast:
      return (r.pageEndFlags() & kCutLastBit) != 0 ? 1 : 0;
    case kCutBetween:
      return static_cast<std::int32_t>(r.pageEndFlags() & kCutBetweenBits);
    case kCutCount:
      return (r.pageEndFlags() & kCountsCopiesBit) != 0 ? r.pageEndValue() : r.pageEndInterval();
    case kPaper:
      return r.dmPaperSize();
    case kMedium:
      return static_cast<std::int32_t>(r.mediaKey());
    case kMediaTracking:
    case kScaling:
      return 0;
  }
  return 0;
}

// Switch values are stored as 0 or 1; a resolution sets both x and y, while a quality code sets
// only the print quality.
void WriteJobSetting(JobSetting setting, std::int32_t value, const DevmodeView& r) {
  const auto bit = static_cast<std::uint32_t>(value != 0);
  switch (setting) {
    case kOrientation:
      r.set_dmOrientation(static_cast<std::int16_t>(value));
      break;
    case kCopies:
      r.set_dmCopies(static_cast<std::int16_t>(value));
      break;
    case kResolution:
      r.set_dmPrintQuality(static_cast<std::int16_t>(value));
      r.set_dmYResolution(static_cast<std::int16_t>(value));
      break;
    case kQuality:
      r.set_dmPrintQuality(static_cast<std::int16_t>(value));
      break;
    case kColor:
      // As the colour page sets them: colour clears the tint; black only is the tint check box
      // with "no tint", one plane from the black separation.
      r.set_monochrome(value == 2 ? 1 : 0);
      // Any value other than 4 leaves one plane.
      r.set_planeCount(value == 4 ? 4 : 1);
      if (value == 4) r.set_monoTint(0);
      if (value == 1) {
        r.set_monoTint(1);
        r.set_tintSelect(kTintNone);
      }
      break;
    case kHalftone:
      r.set_halftoneMethod(static_cast<std::uint32_t>(value));
      break;
    case kDensity:
      r.set_densityCyan(value);
      r.set_densityMagenta(value);
      r.set_densityYellow(value);
      r.set_densityBlack(value);
      break;
    case kDensityCyan:
      r.set_densityCyan(value);
      break;
    case kDensityMagenta:
      r.set_densityMagenta(value);
      break;
    case kDensityYellow:
      r.set_densityYellow(value);
      break;
    case kDensityBlack:
      r.set_densityBlack(value);
      break;
    case kRotate180:
      r.set_rotate180(bit);
      break;
    case kCutControl:
      r.set_pageEndControl(bit);
      break;
    case kCutFirst:
      SetCutBits(r, kCutFirstBit, bit ? kCutFirstBit : 0);
      break;
    case kCutLast:
      SetCutBits(r, kCutLastBit, bit ? kCutLastBit : 0);
      break;
    case kCutBetween:
      SetCutBits(r, kCutBetweenBits, static_cast<std::uint32_t>(value));
      break;
    case kCutCount:
      // Both fields get the count so that ReadJobSetting finds it whichever cut-between flags are
      // set, in whatever order cut-between and cut-count are applied.
      r.set_pageEndInterval(value);
      r.set_pageEndValue(value);
      break;
    case kPaper:
    case kMedium:
    case kMediaTracking:
    case kScaling:
      break;
  }
}

// When clamping, the top four bits of the page level are cleared even if it is already below the
// limit: 15 becomes 10.
void SetMedium(const DevmodeView& record, const MediaView& medium) {
  record.set_mediaKey(medium.key());
  record.set_mediaCode(medium.media_class());
  // As on the basic settings page: this media class allows print levels up to 10 only.
  if (medium.media_class() == kMediaClassLimitedLevel)
    record.set_pageLevel(std::min(record.pageLevel() & 0x0FFFFFFF, kLimitedLevel));
}

// A paper kind that is not listed has no tracking.
std::optional<MediaTracking> TrackingOfKind(std::uint32_t kind) {
  struct KindTracking {
    std::uint32_t kind;
    MediaTracking tracking;
  };
  static constexpr KindTracking kKinds[] = {
      {2, MediaTracking::kContinuous}, {7, MediaTracking::kContinuous}, {0, MediaTracking::kGap},
      {1, MediaTracking::kGap},        {8, MediaTracking::kGap},        {16, MediaTracking::kGap},
      {17, MediaTracking::kGap},       {3, MediaTracking::kMark},       {9, MediaTracking::kMark},
      {18, MediaTracking::kMark},
  };
  for (const auto& k : kKinds)
    if (k.kind == kind) return k.tracking;
  return std::nullopt;
}

// The turning rule only sets the rotation and never clears it; with the cutter on and a piece
// shorter than 38.1 mm, both counts rise to the fewest pieces that reach that length.
void ApplyPaperRules(const DevmodeView& record, const PaperView* paper) {
  if (paper != nullptr && paper->kind() == kTurnedPaperKind) record.set_rotate180(1);
  const std::int32_t length = CutPieceLength(record, paper);
  if (record.pageEndControl() == 0 || length <= 0 || length >= kMinCutLength) return;
  // Rounds up: a length of 152 gives (381 + 151) / 152 = 3, and three pieces of 152 make 456, at
  // least 381; counts already larger are kept.
  const std::int32_t minimum = (kMinCutLength + length - 1) / length;
  record.set_pageEndValue(std::max(record.pageEndValue(), minimum));
  record.set_pageEndInterval(std::max(record.pageEndInterval(), minimum));
}

}  // namespace vtx52::settings
