// CUPS job -> job settings record: paper, resolution, media, driver options, copies.
#include "vtx52/cups/job_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "vtx52/settings/job_option_table.h"
#include "vtx52/settings/media_names.h"

namespace vtx52::cups {
namespace {

struct Unit {
  std::string_view suffix;
  double points;
};
constexpr Unit kUnits[] = {{"mm", 72.0 / 25.4}, {"cm", 72.0 / 2.54}, {"in", 72.0}, {"pt", 1.0}};

std::string_view Lookup(const OptionMap& map, std::string_view key) {
  const auto it = map.find(key);
  return it == map.end() ? std::string_view() : std::string_view(it->second);
}

std::uint32_t ToTenthsMm(double points) {
  return static_cast<std::uint32_t>(std::lround(std::clamp(points, 0.0, 1e6) * 254.0 / 72.0));
}

// "Custom.WxH" with an optional unit ("Custom.50x30mm"); sizes in points.
std::optional<std::pair<double, double>> ParseCustomSize(std::string_view text) {
  if (!text.starts_with("Custom.")) return std::nullopt;
  text.remove_prefix(7);
  double scale = 1.0;
  for (const auto& u : kUnits)
    if (text.ends_with(u.suffix)) {
      scale = u.points;
      text.remove_suffix(u.suffix.size());
      break;
    }
  const auto x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  double w = 0, h = 0;
  const auto r1 = std::from_chars(text.data(), text.data() + x, w);
  const auto r2 = std::from_chars(text.data() + x + 1, text.data() + text.size(), h);
  if (r1.ec != std::errc() || r2.ec != std::errc() || w <= 0 || h <= 0) return std::nullopt;
  return std::pair{w * scale, h * scale};
}

void SetPresetPaper(const PaperChoice& paper, const DevmodeView& r) {
  const PaperView p(const_cast<std::uint8_t*>(paper.record.data()));
  r.set_dmPaperSize(static_cast<std::int16_t>(p.key()));
  r.set_dmFields(r.dmFields() | DevmodeView::kDmPaperSize);
}

void SetCustomPaper(double width_pt, double length_pt, const DevmodeView& r) {
  r.set_dmPaperSize(static_cast<std::int16_t>(kCustomPaperKey));
  r.set_dmPaperWidth(
      static_cast<std::int16_t>(std::min<std::uint32_t>(ToTenthsMm(width_pt), 32767)));
  r.set_dmPaperLength(
      static_cast<std::int16_t>(std::min<std::uint32_t>(ToTenthsMm(length_pt), 32767)));
  r.set_dmFields(r.dmFields() | DevmodeView::kDmPaperSize | DevmodeView::kDmPaperWidth |
                 DevmodeView::kDmPaperLength);
}

bool SamePageSize(const PaperChoice& p, double width_pt, double length_pt) {
  const PageGeometry g = GeometryOf(p.record);
  return std::fabs(g.page_width * 72.0 / 254.0 - width_pt) <= 1.0 &&
         std::fabs(g.page_length * 72.0 / 254.0 - length_pt) <= 1.0;
}

// The paper a job's own option names: by keyword, media name or name (several papers share a
// size, and the raster's size alone cannot tell them apart).
const PaperChoice* NamedPaper(const PpdModel& model, std::string_view text) {
  if (const auto* p = FindPaper(model, text)) return p;
  for (const auto& p : model.papers) {
    const PaperView v(const_cast<std::uint8_t*>(p.record.data()));
    if (settings::PaperMediaName(v) == text || p.text == text) return &p;
  }
  return nullptr;
}

std::string PaperList(const PpdModel& model) {
  std::string out;
  for (const auto& p : model.papers) out += (out.empty() ? "" : ", ") + p.keyword;
  return out;
}

// The paper: as rendered (by name, else by size, else a custom size), else as asked for. A paper
// the job names that has the rendered size wins over the rendered name; a job that names a size
// the pages do not have is refused rather than printed on another size.
void ApplyPaper(const PpdModel& model, const OptionMap& options, const OptionMap& job,
                const std::optional<RasterPage>& page, const DevmodeView& r, MappingNotes& notes) {
  std::vector<std::string_view> named;
  if (const auto size = Lookup(job, "PageSize"); !size.empty()) named.push_back(size);
  for (std::string_view media = Lookup(job, "media"); !media.empty();) {
    const auto comma = media.find(',');
    named.push_back(media.substr(0, comma));
    media = comma == std::string_view::npos ? std::string_view() : media.substr(comma + 1);
  }
  if (page && page->width_pt > 0 && page->length_pt > 0) {
    for (const auto text : named) {
      if (FindMedia(model, text) != nullptr) continue;  // lp's media may name the type too
      const auto* paper = NamedPaper(model, text);
      const auto size = settings::SizeOfName(text);
      if (paper != nullptr && SamePageSize(*paper, page->width_pt, page->length_pt))
        return SetPresetPaper(*paper, r);
      if (paper == nullptr && !size) continue;
      const bool custom = size && size->custom &&
                          std::fabs(size->width * 72.0 / 254.0 - page->width_pt) <= 1.0 &&
                          std::fabs(size->length * 72.0 / 254.0 - page->length_pt) <= 1.0;
      if (paper == nullptr &&
          (custom ||
           FindPaperBySize(model, size->width * 72.0 / 254.0, size->length * 72.0 / 254.0) ==
               FindPaperBySize(model, page->width_pt, page->length_pt)))
        continue;
      const std::string asked =
          paper != nullptr ? paper->text : settings::DescribeSize(size->width, size->length);
      notes.refused =
          "the job asks for paper '" + std::string(text) + "' (" + asked + ") but its pages are " +
          settings::DescribeSize(page->width_pt * 254.0 / 72.0, page->length_pt * 254.0 / 72.0) +
          "; the queue's papers are " + PaperList(model);
      return;
    }
    if (const auto* p = FindPaper(model, page->page_size_name)) return SetPresetPaper(*p, r);
    if (const auto* p = FindPaperBySize(model, page->width_pt, page->length_pt))
      return SetPresetPaper(*p, r);
    return SetCustomPaper(page->width_pt, page->length_pt, r);
  }
  std::string_view asked = Lookup(options, "PageSize");
  if (asked.empty()) asked = Lookup(options, "media").substr(0, Lookup(options, "media").find(','));
  if (asked.empty()) return;
  if (const auto* p = NamedPaper(model, asked)) return SetPresetPaper(*p, r);
  if (const auto size = ParseCustomSize(asked)) return SetCustomPaper(size->first, size->second, r);
  notes.ignored.push_back("page size " + std::string(asked));
}

void ApplyResolution(const PpdModel& model, const OptionMap& options,
                     const std::optional<RasterPage>& page, const DevmodeView& r) {
  int dpi = page ? page->x_dpi : 0;
  if (dpi == 0) {
    const std::string_view asked = Lookup(options, "Resolution");
    std::from_chars(asked.data(), asked.data() + asked.size(), dpi);
  }
  if (std::find(model.resolutions.begin(), model.resolutions.end(), dpi) == model.resolutions.end())
    return;
  r.set_dmPrintQuality(static_cast<std::int16_t>(dpi));
  r.set_dmYResolution(static_cast<std::int16_t>(dpi));
}

void ApplyMedia(const PpdModel& model, const OptionMap& options,
                const std::optional<RasterPage>& page, const DevmodeView& r, MappingNotes& notes) {
  const MediaChoice* media = page ? FindMedia(model, page->media_type) : nullptr;
  const std::string_view asked = Lookup(options, "MediaType");
  if (media == nullptr && !asked.empty()) media = FindMedia(model, asked);
  if (media == nullptr) {
    if (!asked.empty()) notes.ignored.push_back("media type " + std::string(asked));
    return;
  }
  settings::SetMedium(r, MediaView(const_cast<std::uint8_t*>(media->record.data())));
}

// The PPD's driver options of the job option table. A job's own choice wins, then its standard
// option (print-color-mode) or a grey raster, then the PPD's default.
void ApplyDriverOptions(const OptionMap& defaults, const OptionMap& job,
                        const std::optional<RasterPage>& page, const DevmodeView& r,
                        MappingNotes& notes) {
  for (const auto& option : settings::JobOptions()) {
    if (!settings::IsPpdChoiceOption(option)) continue;
    std::string_view choice = Lookup(job, option.ppd);
    std::optional<std::int32_t> value;
    if (!choice.empty()) {
      value = settings::ParseJobValue(option, choice);
    } else if (const auto standard = Lookup(job, option.standard); !standard.empty()) {
      // A standard value the driver has no choice for (print-color-mode=auto) decides nothing.
      value = settings::ParseJobValue(option, standard);
    }
    if (!value && choice.empty() && option.setting == settings::JobSetting::kColor && page &&
        page->grey)
      value = settings::ParseJobValue(option, "BlackOnly");
    if (!value && choice.empty()) {
      choice = Lookup(defaults, option.ppd);
      if (!choice.empty()) value = settings::ParseJobValue(option, choice);
    }
    if (value)
      settings::WriteJobSetting(option.setting, *value, r);
    else if (!choice.empty())
      notes.ignored.push_back(std::string(option.ppd) + "=" + std::string(choice));
  }
}

// The settings pages' rules that follow from the paper, with the paper of the model.
void ApplyPaperRules(const PpdModel& model, const DevmodeView& r) {
  for (const auto& p : model.papers) {
    const PaperView v(const_cast<std::uint8_t*>(p.record.data()));
    if (static_cast<std::int16_t>(v.key()) == r.dmPaperSize())
      return settings::ApplyPaperRules(r, &v);
  }
  settings::ApplyPaperRules(r, nullptr);
}

}  // namespace

MappingNotes ApplyJobSettings(const PpdModel& model, const OptionMap& ppd_defaults,
                              const OptionMap& job_options, const std::optional<RasterPage>& page,
                              int copies, const DevmodeView& record) {
  MappingNotes notes;
  OptionMap merged = ppd_defaults;
  for (const auto& [k, v] : job_options) merged[k] = v;
  // The raster is already laid out on the page the way the job asked for.
  record.set_dmOrientation(1);
  record.set_dmFields(record.dmFields() | DevmodeView::kDmOrientation | DevmodeView::kDmCopies);
  ApplyPaper(model, merged, job_options, page, record, notes);
  if (!notes.refused.empty()) return notes;
  ApplyResolution(model, merged, page, record);
  ApplyMedia(model, merged, page, record, notes);
  ApplyDriverOptions(ppd_defaults, job_options, page, record, notes);
  ApplyPaperRules(model, record);
  // Cut here to what the printer takes, so that the copies reported are the copies sent.
  const int most = static_cast<int>(std::min<std::uint32_t>(model.max_copies, 32767));
  record.set_dmCopies(static_cast<std::int16_t>(std::clamp(copies, 1, std::max(most, 1))));
  return notes;
}

}  // namespace vtx52::cups
