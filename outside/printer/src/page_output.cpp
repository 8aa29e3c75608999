// A printed page as files: a PNG of the inks on white stock and a JSON record beside it.
#include "page_output.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "vtx52/json_text.h"
#include "vtx52/safe_file.h"
#include "vtx52/stream/format.h"
#include "vtx52/stream/png.h"

namespace vtx52::printer {
namespace {

using stream::DecodedPage;

std::string Numbered(const char* prefix, std::uint64_t n, int width, const char* suffix) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%0*llu%s", prefix, width, static_cast<unsigned long long>(n),
                suffix);
  return buf;
}

nlohmann::json PageRecord(const DecodedPage& page, int scale, const std::string& png_name) {
  const std::uint8_t flags = page.end ? page.end->flags : 0;
  nlohmann::json record = stream::PageToJson(page);
  record["png"] = png_name;
  record["scale"] = scale;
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
  // Both are written beside their names and renamed when whole, so that nobody who waits for a
  // page ever reads one cut short by a stop.
  if (page.width() > 0 && page.height > 0 &&
      !stream::WriteCompositePng(page, dir / png_name, error, cancel, scale))
    return false;
  return WriteFileSafely(dir / Numbered("page-", page.number, 3, ".json"),
                         DumpJson(PageRecord(page, scale, png_name), 2) + "\n", error);
}

}  // namespace vtx52::printer
