// Named job options onto a printer's job settings record: the table's settings, and the papers
// and media looked up in the printer's stored lists.
#include "vtx52/settings/job_options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "devmode_internal.h"
#include "vtx52/devinfo.h"
#include "vtx52/settings/media_names.h"
#include "vtx52/settings/printer_store.h"

namespace vtx52::settings {
namespace {

// The user-defined paper, on which a size of the user's own is printed.
constexpr std::uint32_t kUserPaper = static_cast<std::uint32_t>(detail::kUserPaperKey);

// How close a size given as "WxHin" must come to a paper's size (0.1 mm).
constexpr double kSizeTolerance = 5.0;

// Converts each byte through unsigned char, so bytes above 127 never reach std::tolower as
// negative values.
std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return out;
}

// Letters and digits only, in lower case: "Die-cut Label 4 x 6 in" and the PPD's
// "Die-cutLabel4x6in" become the same.
std::string Loose(std::string_view s) {
  std::string out;
  for (const unsigned char c : s)
    if (std::isalnum(c)) out.push_back(static_cast<char>(std::tolower(c)));
  return out;
}

// Reads the whole text as an unsigned decimal key. "12" gives 12, while "12a", "-1", an empty text
// or a value beyond 32 bits give nothing, so names that merely start with digits are not taken for
// keys.
std::optional<std::uint32_t> Key(std::string_view v) {
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || end != v.data() + v.size() || v.empty()) return std::nullopt;
  return n;
}

// The views take a writable pointer over the record's bytes, so the const record's data is cast to
// fit.
PaperView ViewOf(const PaperRecord& r) {
  return PaperView(const_cast<std::uint8_t*>(r.data()));
}
MediaView ViewOf(const MediaRecord& r) {
  return MediaView(const_cast<std::uint8_t*>(r.data()));
}

// Both sides must lie within kSizeTolerance, 0.5 mm. A paper of 1016 x 1524 matches a request of
// 1016 x 1528 but not one of 1016 x 1530.
bool SameSize(const PaperView& p, double width, double length) {
  return std::fabs(p.width() - width) <= kSizeTolerance &&
         std::fabs(p.length() - length) <= kSizeTolerance;
}

// A record by key, by name (any case), by name written without blanks and signs; for papers
// also by size, preferring papers tracked like `like`.
const PaperRecord* FindPaper(const std::vector<PaperRecord>& papers, std::string_view text,
                             std::optional<MediaTracking> like) {
  // The first pass is exact: the key when the text is a number, then the name in any case, then
  // the generated media name. The first record in list order that matches any of them wins.
  const auto key = Key(text);
  for (const auto& r : papers)
    if ((key && ViewOf(r).key() == *key) || Lower(ViewOf(r).name()) == Lower(text) ||
        PaperMediaName(ViewOf(r)) == Lower(text))
      return &r;
  // An empty loose text is refused, so a text made only of signs cannot match a record whose name
  // is also only signs.
  for (const auto& r : papers)
    if (Loose(ViewOf(r).name()) == Loose(text) && !Loose(text).empty()) return &r;
  const auto size = SizeOfName(text);
  // A custom size is never matched to a stored paper here. Nothing is returned, so the caller can
  // put it on the user-defined paper; a text that gives no size also ends the search.
  if (!size || size->custom) return nullptr;
  const PaperRecord* first = nullptr;
  // The user-defined paper is skipped. A same-size paper tracked like `like` is returned at once;
  // otherwise the first same-size paper in list order is the answer.
  for (const auto& r : papers) {
    if (ViewOf(r).key() == kUserPaper || !SameSize(ViewOf(r), size->width, size->length)) continue;
    if (like && TrackingOfKind(ViewOf(r).kind()) == like) return &r;
    if (first == nullptr) first = &r;
  }
  return first;
}

// Uses the same two passes as FindPaper, with the generated media-type name in place of the
// paper's media name; media have no size pass.
const MediaRecord* FindMedium(const std::vector<MediaRecord>& media, std::string_view text) {
  const auto key = Key(text);
  for (const auto& r : media)
    if ((key && ViewOf(r).key() == *key) || Lower(ViewOf(r).name()) == Lower(text) ||
        MediaTypeName(ViewOf(r)) == Lower(text))
      return &r;
  for (const auto& r : media)
    if (Loose(ViewOf(r).name()) == Loose(text) && !Loose(text).empty()) return &r;
  return nullptr;
}

// Lists each medium as its name followed by its generated type name, separated by commas, for
// error messages.
std::string Names(const std::vector<MediaRecord>& records) {
  std::string out;
  for (const auto& r : records)
    out += (out.empty() ? "" : ", ") + ViewOf(r).name() + " (" + MediaTypeName(ViewOf(r)) + ")";
  return out;
}

// Each paper with its media name; the user-defined size stands for "Custom.WxH".
std::string Names(const std::vector<PaperRecord>& records) {
  std::string out;
  bool custom = false;
  for (const auto& r : records) {
    if (ViewOf(r).key() == kUserPaper) {
      custom = true;
      continue;
    }
    out += (out.empty() ? "" : ", ") + ViewOf(r).name() + " (" + PaperMediaName(ViewOf(r)) + ")";
  }
  // The user-defined record is left out of the list itself and only adds this hint once at its
  // end.
  if (custom) out += ", or a size of your own as Custom.WxHmm or Custom.WxHin";
  return out;
}

// The resolutions the device information offers, in dpi.
std::vector<std::int32_t> OfferedResolutions() {
  // The result is empty when the device information cannot be opened.
  std::vector<std::int32_t> out;
  const auto di = devinfo::DeviceInfo::Open();
  if (!di) return out;
  const DifmHandle h = di->handle();
  // The first call, with no buffer, gives the count. The second call fills 8 bytes per entry and
  // must report the same count, or nothing is offered.
  const std::uint32_t n = DifmGetEnumResolutionsInf(h, nullptr);
  std::vector<std::uint8_t> list(std::size_t{n} * 8);
  if (n == 0 || DifmGetEnumResolutionsInf(h, list.data()) != n) return out;
  for (std::uint32_t i = 0; i < n; ++i) {
    // The first 4 bytes of each entry, read little-endian, are taken as the dpi. Non-positive
    // values and repeats are dropped, so the list keeps first-seen order.
    const auto x = static_cast<std::int32_t>(LoadLe32(&list[8 * i]));
    if (x > 0 && std::find(out.begin(), out.end(), x) == out.end()) out.push_back(x);
  }
  return out;
}

// Joins the values with '|', as in "300|600"; the result is empty for no values.
std::string Listed(const std::vector<std::int32_t>& values) {
  std::string out;
  for (const auto v : values) out += (out.empty() ? "" : "|") + std::to_string(v);
  return out;
}

// Applies options one at a time onto the job settings record and writes outcomes into the caller's
// result. The paper and media lists are read from the printer on first use and kept for later
// options. Tracking is only remembered here and acted on in Finish, once every option has had its
// chance to set the paper.
class Applier {
 public:
  Applier(DevmodeSpan devmode, const platform::PrinterHandle& printer, JobOptionsResult& result)
      : dm_(devmode.data()), printer_(printer), result_(result) {}

  bool Apply(const std::string& option) {
    // An option without '=' is reported as unknown, even when its whole text names an option.
    const auto eq = option.find('=');
    const std::string_view name = std::string_view(option).substr(0, eq);
    const JobOption* o = eq == std::string::npos ? nullptr : FindJobOption(name);
    if (o == nullptr)
      return Fail(JobOptionError::kUsage,
                  "unknown option '" + option + "' (vtx52 print --help lists the options)");
    // The value is everything after the first '=', so it may itself contain '='.
    const std::string_view value = std::string_view(option).substr(eq + 1);
    switch (o->kind) {
      // Paper and medium names are resolved against the printer's stored lists and bypass
      // ParseJobValue. The medium option takes the paper-or-medium path only when the name given,
      // lower-cased, equals the table's name; any other spelling sets a medium alone.
      case ValueKind::kPaperName:
        return Paper(value);
      case ValueKind::kMediumName:
        // lp's "media" names the paper, the medium or both, separated by commas.
        return Lower(name) == o->name ? PaperOrMedia(value) : Medium(value);
      case ValueKind::kChoice:
      case ValueKind::kNumber:
        break;
    }
    // Choices and numbers go through the table's parser. A value it rejects ends all processing
    // with a usage error that describes the allowed values.
    const auto v = ParseJobValue(*o, value);
    if (!v) {
      const std::string what = o->kind == ValueKind::kNumber ? "a number from " : "one of ";
      return Fail(JobOptionError::kUsage, "option " + std::string(name) + ": '" +
                                              std::string(value) + "' is not " + what +
                                              DescribeValues(*o));
    }
    // The offered list is read again for each resolution option given. When the device information
    // cannot be read, the list is empty and every resolution is refused.
    if (o->setting == JobSetting::kResolution) {
      // Validation would quietly print any other number at the default resolution.
      const auto offered = OfferedResolutions();
      if (std::find(offered.begin(), offered.end(), *v) == offered.end())
        return Fail(JobOptionError::kUsage,
                    "option " + std::string(name) + ": " + std::to_string(*v) +
                        " dpi is not offered by the printer (" + Listed(offered) + ")");
    }
    // Scaling goes to the result, not the record. Tracking is only remembered, along with the word
    // as typed, for Finish and its messages. Orientation also marks the result as given before it
    // is written.
    if (o->setting == JobSetting::kScaling) {
      result_.scaling = static_cast<Scaling>(*v);
    } else if (o->setting == JobSetting::kMediaTracking) {
      tracking_ = static_cast<MediaTracking>(*v);
      tracking_word_ = value;
    } else {
      if (o->setting == JobSetting::kOrientation) result_.orientation_given = true;
      WriteJobSetting(o->setting, *v, dm_);
    }
    return true;
  }

  // After the options: the paper of the tracking asked for, then the paper's rules.
  bool Finish() {
    // Track runs before the paper rules so they see any paper it swaps in. A Track failure has
    // already set the result's error through Fail.
    if (tracking_ && !Track()) return false;
    const PaperView paper = dm_.paper();
    ApplyPaperRules(dm_, &paper);
    return true;
  }

 private:
  // Every failure passes through here, so the result holds the kind and message of the failure
  // that stopped processing, and false tells the caller to stop.
  bool Fail(JobOptionError e, std::string message) {
    result_.error = e;
    result_.message = std::move(message);
    return false;
  }

  // Each list is read once per Applier. An unreadable list is kept as an empty one, so it is not
  // read again and lookups simply find nothing.
  const std::vector<PaperRecord>& Papers() {
    if (!papers_) papers_ = ReadPaperList(printer_).value_or(std::vector<PaperRecord>{});
    return *papers_;
  }
  const std::vector<MediaRecord>& Media() {
    if (!media_) media_ = ReadMediaList(printer_).value_or(std::vector<MediaRecord>{});
    return *media_;
  }

  // dmPaperSize gets the key truncated to 16 bits, and the field bit marks it as set. The whole
  // stored record is then copied over the record's paper area, so every paper field follows the
  // chosen paper.
  void SetPaper(const PaperRecord& rec) {
    dm_.set_dmPaperSize(static_cast<std::int16_t>(ViewOf(rec).key()));
    dm_.set_dmFields(dm_.dmFields() | DevmodeView::kDmPaperSize);
    std::memcpy(dm_.paper().data(), rec.data(), kPaperRecordSize);
  }

  // An empty list, whether missing or stored empty, is reported before any lookup. A size match
  // prefers papers tracked like the paper currently in the record.
  bool Paper(std::string_view value) {
    if (Papers().empty())
      return Fail(JobOptionError::kNotFound, "printer '" + printer_.name() + "' has no paper list");
    const auto* rec = FindPaper(Papers(), value, TrackingOfKind(dm_.paper().kind()));
    if (rec == nullptr) return CustomPaper(value);
    SetPaper(*rec);
    return true;
  }

  // "Custom.WxH" on the user-defined paper; any other size no paper has is refused rather than
  // printed on a paper of another size.
  bool CustomPaper(std::string_view value) {
    // For "Custom.4x6in", SizeOfName gives 1016 x 1524 tenths of a millimetre, marked custom. The
    // text is refused when no size can be read, when the size is not custom, or when the printer
    // has no user-defined paper.
    const auto size = SizeOfName(value);
    const auto user = std::find_if(Papers().begin(), Papers().end(), [](const PaperRecord& r) {
      return ViewOf(r).key() == kUserPaper;
    });
    if (!size || !size->custom || user == Papers().end()) {
      const std::string measured = size ? " (" + DescribeSize(size->width, size->length) + ")" : "";
      return Fail(JobOptionError::kNotFound, "paper '" + std::string(value) + "'" + measured +
                                                 " is not known to printer '" + printer_.name() +
                                                 "' (papers: " + Names(Papers()) + ")");
    }
    // The sizes go into 16-bit signed fields, so anything above 32767 tenths of a millimetre is
    // refused before the cast.
    if (size->width > INT16_MAX || size->length > INT16_MAX)
      return Fail(JobOptionError::kUsage, "paper '" + std::string(value) + "' is too large");
    // The user-defined record is copied first, and then its public width and length are
    // overwritten with the rounded sizes. The unrounded sizes also go to the result.
    SetPaper(*user);
    dm_.set_dmPaperWidth(static_cast<std::int16_t>(std::lround(size->width)));
    dm_.set_dmPaperLength(static_cast<std::int16_t>(std::lround(size->length)));
    dm_.set_dmFields(dm_.dmFields() | DevmodeView::kDmPaperWidth | DevmodeView::kDmPaperLength);
    result_.custom_size = std::pair{size->width, size->length};
    return true;
  }

  // When the medium is not found, the message lists every known medium.
  bool Medium(std::string_view value) {
    const auto* rec = FindMedium(Media(), value);
    if (rec == nullptr)
      return Fail(JobOptionError::kNotFound, "medium '" + std::string(value) +
                                                 "' is not known to printer '" + printer_.name() +
                                                 "' (media: " + Names(Media()) + ")");
    SetMedium(dm_, ViewOf(*rec));
    return true;
  }

  // Each part is a medium (as this option always meant) or else a paper.
  bool PaperOrMedia(std::string_view value) {
    // Parts are split at commas and handled in order. Because the loop runs while start is at most
    // the size, "a,b" gives "a" then "b", and a trailing comma gives a final empty part. A later
    // part of the same sort overrides an earlier one.
    for (std::size_t start = 0; start <= value.size();) {
      const auto comma = std::min(value.find(',', start), value.size());
      const std::string_view part = value.substr(start, comma - start);
      start = comma + 1;
      // Medium is tried before paper, so a text that names both sets the medium only. A custom
      // size that no stored name matches is sent to CustomPaper.
      if (const auto* m = FindMedium(Media(), part)) {
        SetMedium(dm_, ViewOf(*m));
      } else if (const auto* p = FindPaper(Papers(), part, TrackingOfKind(dm_.paper().kind()))) {
        SetPaper(*p);
      } else if (const auto size = SizeOfName(part); size && size->custom) {
        if (!CustomPaper(part)) return false;
      } else {
        return Fail(JobOptionError::kNotFound,
                    "'" + std::string(part) + "' is neither a medium nor a paper of printer '" +
                        printer_.name() + "' (media: " + Names(Media()) +
                        "; papers: " + Names(Papers()) + ")");
      }
    }
    return true;
  }

  // Keeps the paper when it is tracked as asked, else takes the paper of the same size that is.
  bool Track() {
    // The current paper is kept when its tracking already matches. Otherwise the first paper in
    // list order with the asked tracking and a size within 0.5 mm is set; the names of the other
    // papers with that tracking are collected only for the failure message.
    const PaperView current = dm_.paper();
    if (TrackingOfKind(current.kind()) == tracking_) return true;
    std::string tracked;
    for (const auto& r : Papers()) {
      if (TrackingOfKind(ViewOf(r).kind()) != tracking_) continue;
      if (SameSize(ViewOf(r), current.width(), current.length())) {
        SetPaper(r);
        return true;
      }
      tracked += (tracked.empty() ? "" : ", ") + ViewOf(r).name();
    }
    return Fail(JobOptionError::kNotFound,
                "printer '" + printer_.name() + "' has no " + tracking_word_ +
                    " paper of the size of '" + current.name() + "'" +
                    (tracked.empty() ? std::string()
                                     : " (" + tracking_word_ + " papers: " + tracked + ")"));
  }

  // dm_ points into the caller's record, and printer_ and result_ are references, so an Applier
  // must not outlive the objects handed to it.
  DevmodeView dm_;
  const platform::PrinterHandle& printer_;
  JobOptionsResult& result_;
  std::optional<std::vector<PaperRecord>> papers_;
  std::optional<std::vector<MediaRecord>> media_;
  std::optional<MediaTracking> tracking_;
  std::string tracking_word_;
};

// The default a newly added printer gives an option, for the help text.
std::string DefaultOf(const JobOption& o, const DevmodeView& dm, const devinfo::DeviceInfo* info) {
  // For the paper, this is the name of the default record's paper. For a medium, it is the name of
  // the device information's medium whose key equals the record's medium key; otherwise it is
  // empty, which leaves the default out of the help.
  switch (o.setting) {
    case JobSetting::kPaper:
      return dm.paper().name();
    case JobSetting::kMedium:
      if (info != nullptr)
        for (const auto& m : info->Media())
          if (ViewOf(m).key() == dm.mediaKey()) return ViewOf(m).name();
      return {};
    case JobSetting::kScaling:
      return "auto";
    default:
      return CommandLineValueOf(o, dm);
  }
}

}  // namespace

// Options are applied in order, and the first failure stops the rest without running Finish. When
// all options succeed, a failure in Finish is recorded in the result the same way.
JobOptionsResult ApplyJobOptions(DevmodeSpan devmode, const platform::PrinterHandle& printer,
                                 const std::vector<std::string>& options) {
  JobOptionsResult result;
  Applier applier(devmode, printer, result);
  for (const auto& option : options)
    if (!applier.Apply(option)) return result;
  applier.Finish();
  return result;
}

std::string JobOptionsHelp() {
  // The default record is built without a printer. If that fails, no defaults are shown, but the
  // options are still listed. The device information opened here serves the medium defaults and
  // decides whether the offered line appears.
  std::array<std::uint8_t, kDevmodeSize> bytes{};
  const bool have_defaults = MakeDefaultDevmode(bytes, nullptr);
  const DevmodeView dm(bytes.data());
  const auto info = devinfo::DeviceInfo::Open();
  std::string out;
  for (const auto& o : JobOptions()) {
    out += "  " + std::string(o.name) + "=" + DescribeValues(o);
    if (!o.standard.empty() && o.standard != o.name)
      out += "  (also " + std::string(o.standard) + ")";
    out += "\n      " + std::string(o.text);
    const std::string def = have_defaults ? DefaultOf(o, dm, info ? &*info : nullptr) : "";
    if (!def.empty()) out += "; default: " + def;
    out += "\n";
    // OfferedResolutions opens the device information again by itself. This line only checks that
    // it opened here.
    if (o.setting == JobSetting::kResolution && info)
      out += "      offered: " + Listed(OfferedResolutions()) + "\n";
    if (o.setting == JobSetting::kColor)
      out +=
          "      black: black ink only, the colours separated and halftoned by the driver as on "
          "the colour page (greys as lighter dot patterns);\n"
          "      mono: black ink only, the page made one bit per pixel by the graphics engine "
          "before the driver (no colour correction or ink limit: more dots, greys and colours "
          "print darker)\n";
  }
  return out;
}

}  // namespace vtx52::settings
