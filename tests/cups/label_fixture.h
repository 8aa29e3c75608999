// Two-page test labels for the CUPS tests, as CUPS raster and as PDF, and how to tell from a
// decoded command stream where on the page the ink went.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "vtx52/cups/ppd_model.h"
#include "vtx52/stream/decoder.h"

namespace vtx52::testing {

// The paper the tests print on, from the device information: the smallest plain label (kind 0
// or 2), which keeps the tests quick; and its PPD keyword.
struct TestPaper {
  std::string keyword;
  cups::PaperBytes record{};
  double width_pt = 0, length_pt = 0;
};
std::optional<TestPaper> LoadTestPaper(std::string* error);
// The paper of this key, as the PPD names it.
std::optional<TestPaper> LoadPaperByKey(std::uint32_t key, std::string* error);

// Page 1: a black block in the top-left quarter. Page 2: a red block in the bottom-right
// quarter. Both on a white page of the paper's size.
bool WriteLabelRaster(const std::filesystem::path& path, const TestPaper& paper, int dpi);
// `pages` pages, each with the black block of page 1 above.
bool WriteLabelRaster(const std::filesystem::path& path, const TestPaper& paper, int dpi,
                      int pages);
// The same two pages as PDF (made with Ghostscript from PostScript).
bool WriteLabelPdf(const std::filesystem::path& path, const TestPaper& paper, std::string* error);

// Ink dots of a decoded page per quarter (top-left, top-right, bottom-left, bottom-right),
// summed over the planes named in `planes` ("CMYK" letters).
std::array<std::uint64_t, 4> InkByQuarter(const stream::DecodedPage& page, std::string_view planes);

// 0.1 mm to dots, as the printer's page setup counts them.
inline std::uint32_t Dots(std::uint32_t tenths_mm, std::uint32_t dpi) {
  return dpi * (tenths_mm * 1000 / 254) / 1000;
}

}  // namespace vtx52::testing
