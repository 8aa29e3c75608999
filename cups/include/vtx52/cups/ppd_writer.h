// Writes the printer's PPD file from the PPD model: papers, custom size, resolutions, colour
// modes, media, the driver options and the filter line. Generated, never kept by hand.
#pragma once

#include <string>
#include <string_view>

#include "vtx52/cups/ppd_model.h"

namespace vtx52::cups {

// The name of the raster filter and the MIME type of what it writes.
inline constexpr std::string_view kFilterName = "rastertovtx52";
inline constexpr std::string_view kStreamMimeType = "application/vnd.vtx52-commands";

// The PPD text (ISO Latin-1, lines ending in a line feed). `version` goes into *FileVersion.
std::string WritePpd(const PpdModel& model, std::string_view version);

// A length in 0.1 mm as PostScript points with two decimals ("283.46").
std::string Points(std::uint32_t tenths_mm);

}  // namespace vtx52::cups
