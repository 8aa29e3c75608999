// A printed page as files: a PNG of the inks on white stock and a JSON record beside it.
#include "page_output.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "vtx52/json_text.h"
#include "vtx52/stream/format.h"
#include "vtx52/stream/png.h"

namespace vtx52::printer {
namespace {

using stream::DecodedPage;

// What one dot of each ink leaves of the red, green and blue of the stock, as the decoder's
// full-size composite draws it.
struct InkFilter {
  char letter;
  std::uint8_t keep[3];
};
constexpr InkFilter kInkFilters[] = {
    {'C', {0, 255, 255}}, {'M', {255, 0, 255}},   {'Y', {255, 255, 0}},
    {'K', {0, 0, 0}},     {'c', {128, 255, 255}}, {'m', {255, 128, 255}},
};

const std::uint8_t* FilterOf(char letter) {
  for (const auto& f : kInkFilters) {
    if (f.letter == letter) return f.keep;
  }
  return nullptr;
}

std::string Numbered(const char* prefix, std::uint64_t n, int width, const char* suffix) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%0*llu%s", prefix, width, static_cast<unsigned long long>(n),
                suffix);
  return buf;
}

// One composite row at full size into `rgb` (3 bytes a dot).
void CompositeRow(const DecodedPage& page, std::uint32_t y, std::vector<std::uint8_t>& plane_row,
                  std::vector<std::uint8_t>& rgb) {
  std::fill(rgb.begin(), rgb.end(), 255);
  for (int plane = 0; plane < page.ink_planes; ++plane) {
    const std::uint8_t* keep = FilterOf(page.plane_name(plane));
    if (!keep || page.dots[plane] == 0) continue;
    page.Row(plane, y, plane_row);
    for (std::size_t x = 0; x < page.width(); ++x) {
      if (!(plane_row[x / 8] & (0x80 >> (x % 8)))) continue;
      for (int k = 0; k < 3; ++k)
        rgb[3 * x + k] = static_cast<std::uint8_t>(rgb[3 * x + k] * keep[k] / 255);
    }
  }
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Only plain data crosses the libpng calls, which leave by longjmp on errors.
bool WriteScaledPng(std::FILE* file, const DecodedPage& page, int scale,
                    const std::atomic<bool>* cancel) {
  const std::uint32_t width = (page.width() + scale - 1) / scale;
  const std::uint32_t height = (page.height + scale - 1) / scale;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<std::uint8_t> plane_row(page.line_bytes), rgb(std::size_t{page.width()} * 3);
  std::vector<std::uint8_t> out(std::size_t{width} * 3);
  std::vector<std::uint32_t> sum(std::size_t{width} * 3), count(width);
  for (std::uint32_t oy = 0; oy < height; ++oy) {
    if (cancel && cancel->load(std::memory_order_relaxed)) {
      png_destroy_write_struct(&png, &info);
      return false;
    }
    std::fill(sum.begin(), sum.end(), 0);
    std::fill(count.begin(), count.end(), 0);
    for (std::uint32_t y = oy * scale; y < page.height && y < (oy + 1) * scale; ++y) {
      CompositeRow(page, y, plane_row, rgb);
      for (std::uint32_t x = 0; x < page.width(); ++x) {
        for (int k = 0; k < 3; ++k) sum[x / scale * 3 + k] += rgb[3 * x + k];
        ++count[x / scale];
      }
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = static_cast<std::uint8_t>(count[i / 3] ? sum[i] / count[i / 3] : 255);
    }
    png_write_row(png, out.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::optional<std::string> WritePicture(const std::filesystem::path& path, const DecodedPage& page,
                                        int scale, const std::atomic<bool>* cancel) {
  if (scale <= 1) return stream::WriteCompositePng(page, path, cancel);
  if (page.width() == 0 || page.height == 0) return "cannot write " + path.string() + ": no dots";
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
  if (!f || !WriteScaledPng(f.get(), page, scale, cancel)) return "cannot write " + path.string();
  return std::nullopt;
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
               int scale, std::string& error, const std::atomic<bool>* cancel) {
  const std::filesystem::path dir = JobDirectory(out_dir, job);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string png_name = Numbered("page-", page.number, 3, ".png");
  if (page.width() > 0 && page.height > 0) {
    // Drawn under a hidden name and renamed when whole, so that nobody who waits for the page's
    // picture ever reads one cut short by a stop.
    const std::filesystem::path part = dir / ("." + png_name + ".part");
    if (auto e = WritePicture(part, page, scale, cancel)) {
      std::filesystem::remove(part, ec);
      error = *e;
      return false;
    }
    std::filesystem::rename(part, dir / png_name, ec);
    if (ec) {
      std::filesystem::remove(part, ec);
      error = "cannot write " + (dir / png_name).string();
      return false;
    }
  }
  std::ofstream json(dir / Numbered("page-", page.number, 3, ".json"));
  json << DumpJson(PageRecord(page, scale, png_name), 2) << "\n";
  if (!json) {
    error = "cannot write the page record in " + dir.string();
    return false;
  }
  return true;
}

}  // namespace vtx52::printer
