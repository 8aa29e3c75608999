// The job settings merge at device creation: application record or printer default,
// validation, defaults, scale and resolution.
#include "job_settings.h"

#include <algorithm>
#include <cstring>

namespace vtx52::render {

namespace {

// min(dmSize + dmDriverExtra, 1384) bytes of the application's record.
void CopyApplicationRecord(const std::uint8_t* app, DevmodeSpan out) {
  const std::size_t size = LoadLe16(app + DevmodeView::k_dmSize);
  const std::size_t extra = LoadLe16(app + DevmodeView::k_dmDriverExtra);
  std::memcpy(out.data(), app, std::min(size + extra, kDevmodeSize));
}

}  // namespace

bool BuildJobSettings(const std::uint8_t* app_devmode, void* printer, DevmodeSpan out) {
  const auto& s = GetDriverServices();
  std::fill(out.begin(), out.end(), 0);
  if (app_devmode)
    CopyApplicationRecord(app_devmode, out);
  else if (s.read_printer_devmode)
    s.read_printer_devmode(printer, out);
  const bool valid = s.validate_devmode && s.validate_devmode(out, printer);
  if (!valid) {
    std::fill(out.begin(), out.end(), 0);
    if (!s.make_default_devmode || !s.make_default_devmode(out, printer)) return false;
  }
  DevmodeView dm(out.data());
  // A scale below 1 would make an empty page; it counts as no scaling.
  if (dm.scalingEnabled() == 0 || dm.dmScale() < 1) dm.set_dmScale(100);
  // A 1-bit surface feeds one ink plane; four planes would print the other three solid.
  if (dm.monochrome() == 1) dm.set_planeCount(1);
  std::optional<Resolutions> list;
  if (s.resolutions) list = s.resolutions();
  SettleResolution(dm, list ? &*list : nullptr);
  return true;
}

void SettleResolution(DevmodeView dm, const Resolutions* list) {
  if (!list || list->pairs.empty()) return;
  const auto& pairs = list->pairs;
  ResolutionPair chosen;
  const std::int32_t q = dm.dmPrintQuality();
  if (q == -4 || q == -3) {
    chosen = pairs.size() >= 2 ? pairs[1] : pairs[0];
  } else if (q == -2 || q == -1) {
    chosen = pairs[0];
  } else {
    const ResolutionPair asked{q, dm.dmYResolution()};
    const bool listed = std::find(pairs.begin(), pairs.end(), asked) != pairs.end();
    chosen = listed ? asked : list->default_pair;
  }
  dm.set_dmPrintQuality(static_cast<std::int16_t>(chosen.first));
  dm.set_dmYResolution(static_cast<std::int16_t>(chosen.second));
}

}  // namespace vtx52::render
