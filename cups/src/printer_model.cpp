// Gathering the PPD model from the device information and the printer data store.
#include "vtx52/cups/printer_model.h"

#include <algorithm>

#include "vtx52/devinfo.h"
#include "vtx52/settings/devmode_ops.h"
#include "vtx52/settings/printer_store.h"

namespace vtx52::cups {
namespace {

constexpr std::uint32_t kResolutionsId = 1006;
constexpr std::uint32_t kMaxCopiesId = 1004;
constexpr char kModelName[] = "Brightlane BLX-7700C";

// The square resolutions of the list, the default (element 0) first.
std::vector<int> Resolutions(const devinfo::DeviceInfo& info) {
  std::vector<int> out;
  const auto block = info.Values(kResolutionsId);
  if (!block) return out;
  for (std::uint32_t i = 0; i < block->count; ++i) {
    const auto x = block->Word(i, 0), y = block->Word(i, 1);
    // An entry is skipped if a word is missing, x and y differ, or the value is not positive as a
    // signed 32-bit number. Duplicates keep their first place, so the default stays first.
    if (!x || !y || *x != *y || static_cast<std::int32_t>(*x) <= 0) continue;
    const int dpi = static_cast<int>(*x);
    if (std::find(out.begin(), out.end(), dpi) == out.end()) out.push_back(dpi);
  }
  return out;
}

// Copies each record's bytes into a value-initialised fixed-size record, so any bytes past the
// source's length stay zero.
template <typename Out, typename In>
std::vector<Out> Copy(const std::vector<In>& in) {
  std::vector<Out> out;
  for (const auto& r : in) {
    Out o{};
    std::copy(r.begin(), r.end(), o.begin());
    out.push_back(o);
  }
  return out;
}

// The printer's default record when it is this driver's, else the installation defaults.
std::optional<DevmodeBytes> Defaults(const platform::PrinterHandle* printer) {
  DevmodeBytes d{};
  if (printer != nullptr && settings::ReadPrinterDevmode(*printer, d) &&
      settings::IsDriverDevmode(d))
    return d;
  // The record is zeroed again so that the default is built from an all-zero record, not from
  // whatever the read or another driver's record left in it.
  d.fill(0);
  if (!settings::MakeDefaultDevmode(d, printer)) return std::nullopt;
  return d;
}

}  // namespace

// Papers and media stored for the printer take precedence. The device information's lists fill in
// only when the store gives none or there is no printer, and a missing copy limit becomes 1. Any
// failure leaves a message in *error and returns nothing.
std::optional<PpdModel> LoadPpdModel(const platform::PrinterHandle* printer, std::string* error) {
  const auto info = devinfo::DeviceInfo::Open();
  if (!info) {
    *error = "the device information file (libvtx52di.dif) cannot be read";
    return std::nullopt;
  }
  std::vector<PaperBytes> papers;
  std::vector<MediaBytes> media;
  if (printer != nullptr) {
    if (auto stored = settings::ReadPaperList(*printer)) papers = Copy<PaperBytes>(*stored);
    if (auto stored = settings::ReadMediaList(*printer)) media = Copy<MediaBytes>(*stored);
  }
  if (papers.empty()) papers = Copy<PaperBytes>(info->Papers());
  if (media.empty()) media = Copy<MediaBytes>(info->Media());
  const auto defaults = Defaults(printer);
  auto resolutions = Resolutions(*info);
  if (!defaults || resolutions.empty()) {
    *error = "the device information has no default settings or no resolutions";
    return std::nullopt;
  }
  auto model = BuildPpdModel(kModelName, papers, media, std::move(resolutions),
                             info->Scalar(kMaxCopiesId).value_or(1), *defaults);
  // BuildPpdModel drops paper records with key 0 and the custom-size record, so a non-empty list
  // can still leave no paper.
  if (model.papers.empty()) {
    *error = "there is no paper to offer";
    return std::nullopt;
  }
  return model;
}

}  // namespace vtx52::cups
