// A printed page as files: a PNG of the inks on white stock and a JSON record beside it.
#include "page_output.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "vtx52/json_text.h"
#include "vtx52/safe_file.h"
#include "vtx52/stream/format.h"
#include "vtx52/stream/preview.h"

namespace vtx52::printer {
namespace {

using stream::DecodedPage;

std::string Numbered(const char* prefix, std::uint64_t n, int width, const char* suffix) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%0*llu%s", prefix, width, static_cast<unsigned long long>(n),
                suffix);
  return buf;
}

// What the picture shows, for whoever reads it beside the page record.
nlohmann::json PictureRecord(const DecodedPage& page, int scale) {
  nlohmann::json inks = nlohmann::json::object();
  for (const auto& ink : stream::InkColours()) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", ink.rgb[0], ink.rgb[1], ink.rgb[2]);
    inks[std::string(1, ink.plane)] = {{"name", ink.name}, {"colour", hex}};
  }
  return {
      {"shows",
       "the label as printed: each pixel is the share of its dots each ink covers, a drop also "
       "covering drop_spread of each empty dot beside it and drop_corner_spread of each empty "
       "dot at its corners; the inks are laid as filters of their colours on label stock over "
       "white in linear light and written as sRGB"},
      {"dots_per_pixel", scale},
      {"pixels_per_inch", {page.setup.xResolution() / scale, page.setup.yResolution() / scale}},
      {"drop_spread", stream::kDropSpread},
      {"drop_corner_spread", stream::kDropCornerSpread},
      {"inks", inks},
  };
}

nlohmann::json PageRecord(const DecodedPage& page, int scale, const std::string& png_name) {
  const std::uint8_t flags = page.end ? page.end->flags : 0;
  nlohmann::json record = stream::PageToJson(page);
  record["png"] = png_name;
  record["scale"] = scale;
  record["picture"] = PictureRecord(page, scale);
  record["paper_kind"] = page.setup.kind();
  record["paper_width_dots"] = page.setup.width();
  record["paper_length_dots"] = page.setup.length();
  record["resolution"] = {page.setup.xResolution(), page.setup.yResolution()};
  record["page_end"] = {{"value", page.end ? page.end->value : 0}, {"flags", flags}};
  record["cut"] = (flags & 0x02) != 0;
  if (page.peaks)
    record["peaks"] = {{"blocks", page.peaks->blocks}, {"values", page.peaks->values}};
  return record;
}

}  // namespace

std::filesystem::path JobDirectory(const std::filesystem::path& out_dir, std::uint64_t job) {
  return out_dir / Numbered("job-", job, 6, "");
}

bool WritePage(const std::filesystem::path& out_dir, std::uint64_t job, const DecodedPage& page,
               int scale, std::string* error, const std::atomic<bool>* cancel) {
  const std::filesystem::path dir = JobDirectory(out_dir, job);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string png_name = Numbered("page-", page.number, 3, ".png");
  // No scale asked for: a preview at the pixels per inch people look at, not one per dot.
  if (scale <= 0) scale = stream::PreviewDotsPerPixel(page.setup.xResolution());
  // Both are written beside their names and renamed when whole, so that nobody who waits for a
  // page ever reads one cut short by a stop.
  if (page.width() > 0 && page.height > 0 &&
      !stream::WritePreviewPng(page, dir / png_name, scale, error, cancel))
    return false;
  return WriteFileSafely(dir / Numbered("page-", page.number, 3, ".json"),
                         DumpJson(PageRecord(page, scale, png_name), 2) + "\n", error);
}

}  // namespace vtx52::printer
