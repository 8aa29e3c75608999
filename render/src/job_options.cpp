// Named job options onto the job settings record: one handler per key, in a table.
#include "vtx52/render/job_options.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "vtx52/settings/printer_store.h"

namespace vtx52::render {

namespace {

// Every handler shares this: dm is a view over the caller's record, so each change lands in it at
// once, and result carries the error and the placement back to ApplyJobOptions.
struct Context {
  DevmodeView dm;
  const platform::PrinterHandle& printer;
  OptionResult& result;
};

// Records the error and message and returns false, so a handler can fail with a single return.
bool Fail(Context& c, OptionError e, std::string message) {
  c.result.error = e;
  c.result.message = std::move(message);
  return false;
}

std::string Lower(std::string s) {
  // Characters go through unsigned char before tolower, because a negative char is not a valid
  // argument for it.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return s;
}

// The whole text must be a decimal number: an empty value, '12abc', ' 5' or '+5' gives nullopt,
// while a leading minus is accepted.
std::optional<long> Number(std::string_view v) {
  long n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return n;
}

// A value from a fixed list of words; nullopt (and a message) for anything else.
template <std::size_t N>
std::optional<int> Choose(Context& c, std::string_view key, std::string_view value,
                          const std::pair<const char*, int> (&words)[N]) {
  // The value is lowered before comparing, so the words must be written in lower case; the first
  // match wins.
  for (const auto& [word, v] : words)
    if (Lower(std::string(value)) == word) return v;
  std::string known;
  // Builds the list for the message, for example 'portrait, landscape'.
  for (const auto& w : words) known += std::string(known.empty() ? "" : ", ") + w.first;
  Fail(c, OptionError::kUsage,
       "option " + std::string(key) + ": '" + std::string(value) + "' is not one of " + known);
  return std::nullopt;
}

bool NumberIn(Context& c, std::string_view key, std::string_view value, long lo, long hi,
              long* out) {
  // Bounds are inclusive: copies=999 passes, while copies=1000 and copies=x fail with the range in
  // the message.
  const auto n = Number(value);
  if (!n || *n < lo || *n > hi)
    return Fail(c, OptionError::kUsage,
                "option " + std::string(key) + ": '" + std::string(value) +
                    "' is not a number from " + std::to_string(lo) + " to " + std::to_string(hi));
  *out = *n;
  return true;
}

bool Paper(Context& c, std::string_view, std::string_view value) {
  const auto papers = settings::ReadPaperList(c.printer);
  // A missing or empty paper list fails as kNotFound before the value is looked at.
  if (!papers || papers->empty())
    return Fail(c, OptionError::kNotFound, "printer '" + c.printer.name() + "' has no paper list");
  // A numeric value may match either a paper's key or its name, and the first stored paper that
  // matches wins.
  const auto key = Number(value);
  std::string known;
  for (auto rec : *papers) {
    PaperView p(rec.data());
    if ((key && p.key() == static_cast<std::uint32_t>(*key)) ||
        Lower(p.name()) == Lower(std::string(value))) {
      // Both the paper key and the whole paper record are written, and kDmPaperSize is added to
      // dmFields while the other bits stay.
      c.dm.set_dmPaperSize(static_cast<std::int16_t>(p.key()));
      c.dm.set_dmFields(c.dm.dmFields() | DevmodeView::kDmPaperSize);
      std::memcpy(c.dm.paper().data(), rec.data(), kPaperRecordSize);
      return true;
    }
    // Only names of papers before a match are collected, and the list is used only in the failure
    // message.
    known += (known.empty() ? "" : ", ") + p.name();
  }
  return Fail(c, OptionError::kNotFound,
              "paper '" + std::string(value) + "' is not known to printer '" + c.printer.name() +
                  "' (papers: " + known + ")");
}

bool Media(Context& c, std::string_view, std::string_view value) {
  const auto media = settings::ReadMediaList(c.printer);
  const auto key = Number(value);
  std::string known;
  // A missing media list is treated as empty, so every value then fails with an empty list of
  // known media.
  for (auto rec : media.value_or(std::vector<settings::MediaRecord>{})) {
    MediaView m(rec.data());
    if ((key && m.key() == static_cast<std::uint32_t>(*key)) ||
        Lower(m.name()) == Lower(std::string(value))) {
      // Sets the medium's key and its class, and nothing else in the record changes.
      c.dm.set_mediaKey(m.key());
      c.dm.set_mediaCode(m.media_class());
      return true;
    }
    known += (known.empty() ? "" : ", ") + m.name();
  }
  return Fail(c, OptionError::kNotFound,
              "medium '" + std::string(value) + "' is not known to printer '" + c.printer.name() +
                  "' (media: " + known + ")");
}

bool Orientation(Context& c, std::string_view k, std::string_view v) {
  static constexpr std::pair<const char*, int> kWords[] = {{"portrait", 1}, {"landscape", 2}};
  const auto o = Choose(c, k, v, kWords);
  if (o) c.dm.set_dmOrientation(static_cast<std::int16_t>(*o));
  return o.has_value();
}

bool Copies(Context& c, std::string_view k, std::string_view v) {
  long n;
  if (!NumberIn(c, k, v, 1, 999, &n)) return false;
  c.dm.set_dmCopies(static_cast<std::int16_t>(n));
  return true;
}

bool Resolution(Context& c, std::string_view k, std::string_view v) {
  // Accepts 'N' or 'NxN': '600x600' passes, while '600x1200' and '600x' fail as not square; the
  // number then goes to both dmPrintQuality and dmYResolution.
  std::string_view dpi = v.substr(0, v.find('x'));
  if (dpi.size() != v.size() && v.substr(dpi.size() + 1) != dpi)
    return Fail(c, OptionError::kUsage, "option resolution: only square resolutions exist");
  long n;
  if (!NumberIn(c, k, dpi, 1, 4800, &n)) return false;
  c.dm.set_dmPrintQuality(static_cast<std::int16_t>(n));
  c.dm.set_dmYResolution(static_cast<std::int16_t>(n));
  return true;
}

bool Color(Context& c, std::string_view k, std::string_view v) {
  static constexpr std::pair<const char*, int> kWords[] = {
      {"color", 0}, {"colour", 0}, {"black", 1}, {"mono", 2}};
  const auto mode = Choose(c, k, v, kWords);
  if (!mode) return false;
  // color gives 4 planes and monochrome 0, black gives 1 plane and monochrome 0, and mono gives 1
  // plane and monochrome 1; FillGdiInfo reads monochrome 1 as a 1-bit device.
  c.dm.set_planeCount(*mode == 0 ? 4 : 1);
  c.dm.set_monochrome(*mode == 2 ? 1 : 0);
  return true;
}

bool Halftone(Context& c, std::string_view k, std::string_view v) {
  static constexpr std::pair<const char*, int> kWords[] = {
      {"dither", 1}, {"diffusion", 2}, {"joint", 3}, {"1", 1}, {"2", 2}, {"3", 3}};
  const auto m = Choose(c, k, v, kWords);
  if (m) c.dm.set_halftoneMethod(static_cast<std::uint32_t>(*m));
  return m.has_value();
}

bool Density(Context& c, std::string_view k, std::string_view v) {
  long n;
  if (!NumberIn(c, k, v, -50, 50, &n)) return false;
  const auto d = static_cast<std::int32_t>(n);
  // The key arrives lowered from ApplyJobOptions, so 'DENSITY-CYAN=5' still matches here, and
  // plain 'density' sets all four channels.
  if (k == "density" || k == "density-cyan") c.dm.set_densityCyan(d);
  if (k == "density" || k == "density-magenta") c.dm.set_densityMagenta(d);
  if (k == "density" || k == "density-yellow") c.dm.set_densityYellow(d);
  if (k == "density" || k == "density-black") c.dm.set_densityBlack(d);
  return true;
}

bool Fit(Context& c, std::string_view k, std::string_view v) {
  static constexpr std::pair<const char*, int> kWords[] = {
      {"auto", static_cast<int>(engine::Placement::kAuto)},
      {"fit", static_cast<int>(engine::Placement::kFit)},
      {"actual", static_cast<int>(engine::Placement::kActual)}};
  const auto f = Choose(c, k, v, kWords);
  // Placement is not stored in the record; it goes back to the caller in the result.
  if (f) c.result.placement = static_cast<engine::Placement>(*f);
  return f.has_value();
}

bool Rotate(Context& c, std::string_view k, std::string_view v) {
  static constexpr std::pair<const char*, int> kWords[] = {{"0", 0}, {"180", 1}};
  const auto r = Choose(c, k, v, kWords);
  if (r) c.dm.set_rotate180(static_cast<std::uint32_t>(*r));
  return r.has_value();
}

using Handler = bool (*)(Context&, std::string_view, std::string_view);
// Entries are looked up by the lowered key with exact comparison; several keys share Density,
// which tells them apart by the key it is given.
constexpr std::pair<const char*, Handler> kHandlers[] = {
    {"paper", Paper},
    {"media", Media},
    {"orientation", Orientation},
    {"copies", Copies},
    {"resolution", Resolution},
    {"color", Color},
    {"halftone", Halftone},
    {"density", Density},
    {"density-cyan", Density},
    {"density-magenta", Density},
    {"density-yellow", Density},
    {"density-black", Density},
    {"fit", Fit},
    {"rotate", Rotate},
};

}  // namespace

const char* JobOptionsHelp() {
  return "paper=NAME|KEY, media=NAME|KEY, orientation=portrait|landscape, copies=N, "
         "resolution=600|1200, color=color|black|mono, halftone=dither|diffusion|joint, "
         "density=-50..50 (or density-cyan/-magenta/-yellow/-black), fit=auto|fit|actual, "
         "rotate=0|180";
}

OptionResult ApplyJobOptions(std::span<std::uint8_t, kDevmodeSize> devmode,
                             const platform::PrinterHandle& printer,
                             const std::vector<std::string>& options) {
  // Options are applied in order into the caller's record, so a later option overrides an earlier
  // one with the same key, and on failure the options before the bad one stay applied.
  OptionResult result;
  Context c{DevmodeView(devmode.data()), printer, result};
  for (const auto& option : options) {
    const auto eq = option.find('=');
    const std::string key = Lower(option.substr(0, eq));
    const auto it = std::find_if(std::begin(kHandlers), std::end(kHandlers),
                                 [&](const auto& h) { return key == h.first; });
    // An option with no '=' fails here even if its text names a known key.
    if (eq == std::string::npos || it == std::end(kHandlers)) {
      Fail(c, OptionError::kUsage,
           "unknown option '" + option + "' (options: " + JobOptionsHelp() + ")");
      break;
    }
    // The value is passed as written, and only the key is lowered.
    if (!it->second(c, key, std::string_view(option).substr(eq + 1))) break;
  }
  return result;
}

}  // namespace vtx52::render
