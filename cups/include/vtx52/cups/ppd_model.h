// What the printer's PPD offers: papers, media, resolutions and the default job settings, taken
// from the device information and the printer's stored lists. The PPD writer and the raster
// filter both work from this one model, so a PPD choice always maps back to the same setting.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vtx52/records.h"

namespace vtx52::cups {

using PaperBytes = std::array<std::uint8_t, kPaperRecordSize>;
using MediaBytes = std::array<std::uint8_t, kMediaRecordSize>;
using DevmodeBytes = std::array<std::uint8_t, kDevmodeSize>;

// Key of the user-defined paper size; it becomes the PPD's custom page size.
inline constexpr std::uint32_t kCustomPaperKey = 256;

struct PaperChoice {
  std::string keyword;  // PPD option keyword, unique in the model
  std::string text;     // the paper's own name
  PaperBytes record{};
};

struct MediaChoice {
  std::string keyword;
  std::string text;
  MediaBytes record{};
};

// Limits of the custom page size, in 0.1 mm, from the user paper's kind.
struct CustomSizeLimits {
  std::uint32_t min_width = 0, max_width = 0;
  std::uint32_t min_length = 0, max_length = 0;
  std::uint32_t left = 0, bottom = 0, right = 0, top = 0;  // the user paper's margins
};

struct PpdModel {
  std::string manufacturer;
  std::string model_name;
  std::vector<PaperChoice> papers;  // the preset papers, in table order
  std::optional<PaperBytes> custom_paper;
  std::vector<MediaChoice> media;
  std::vector<int> resolutions;  // square resolutions in dpi, the default first
  std::uint32_t max_copies = 1;
  DevmodeBytes defaults{};  // the default job settings; the PPD's defaults are read from it
};

// Builds the model from paper and media records (as stored: 224 and 180 bytes each), the
// resolution list and the default settings. Papers with key 0, free media slots and records of
// the wrong size are left out; keywords are derived from the names and made unique.
PpdModel BuildPpdModel(std::string_view model_name, const std::vector<PaperBytes>& papers,
                       const std::vector<MediaBytes>& media, std::vector<int> resolutions,
                       std::uint32_t max_copies, const DevmodeBytes& defaults);

// The custom size limits of the user paper's kind; nullopt when its kind allows no user size.
std::optional<CustomSizeLimits> CustomLimits(const PaperBytes& user_paper);

// A PPD keyword made of the letters and digits of `text` (at most 40 characters); `fallback`
// when nothing is left.
std::string MakeKeyword(std::string_view text, std::string_view fallback);

// Finds a paper by PPD keyword or, failing that, by page size in points (within one point).
const PaperChoice* FindPaper(const PpdModel& model, std::string_view keyword);
const PaperChoice* FindPaperBySize(const PpdModel& model, double width_pt, double length_pt);
const MediaChoice* FindMedia(const PpdModel& model, std::string_view keyword);

// Page geometry of a paper as the driver prints it, in 0.1 mm: the whole page (with the gaps of
// a kind-8 label) and the printable area within it, measured from the top left corner.
struct PageGeometry {
  std::uint32_t page_width = 0, page_length = 0;
  std::uint32_t offset_x = 0, offset_y = 0;
  std::uint32_t printable_width = 0, printable_length = 0;
};
PageGeometry GeometryOf(const PaperBytes& paper);

}  // namespace vtx52::cups
