// Maps a CUPS job onto the job settings record: the PPD's defaults, the job's options and what
// the raster says about the page (page size, resolution, media type) and the copies.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vtx52/cups/ppd_model.h"

namespace vtx52::cups {

// option keyword -> choice keyword
using OptionMap = std::map<std::string, std::string, std::less<>>;

// What the first page's raster header says.
struct RasterPage {
  std::string page_size_name;  // cupsPageSizeName (may be empty)
  double width_pt = 0, length_pt = 0;
  int x_dpi = 0, y_dpi = 0;
  std::string media_type;  // MediaType (may be empty)
  bool grey = false;       // a grey or black-only colour space
};

// Reads the "*DefaultKeyword: choice" lines of a PPD file (files over 4 MiB, and lines over 255
// bytes, are refused as malformed). nullopt with a message when it cannot be read.
std::optional<OptionMap> ReadPpdDefaults(const std::filesystem::path& ppd, std::string* error);

// Parses a CUPS option string ("a=b c='d e' f"; a bare name is "name=true").
OptionMap ParseOptionString(std::string_view text);

// Notes on what was not applied (unknown choices), for the filter's log.
struct MappingNotes {
  std::vector<std::string> ignored;
  std::string refused;  // why the job cannot print as asked; empty when it can
};

// Applies, in order: the PPD defaults, then the job's options (which win), then the raster page
// (page size, resolution and media type as rendered), then the copies, onto `record` (which
// holds the printer's default settings). The result still needs validation.
MappingNotes ApplyJobSettings(const PpdModel& model, const OptionMap& ppd_defaults,
                              const OptionMap& job_options, const std::optional<RasterPage>& page,
                              int copies, const DevmodeView& record);

}  // namespace vtx52::cups
