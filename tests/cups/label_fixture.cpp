// Test labels as raster and PDF, and ink by quarter of a decoded page.
#include "label_fixture.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <span>
#include <vector>

#include "run_program.h"
#include "vtx52/cups/printer_model.h"

namespace vtx52::testing {
namespace {

// Each block is drawn as one page: a rectangle of one colour on white.
struct Block {
  double x0, y0, x1, y1;  // fractions of the page, from the top left
  std::uint8_t r, g, b;
};
constexpr Block kBlocks[2] = {{0.10, 0.10, 0.45, 0.45, 0, 0, 0},
                              {0.55, 0.55, 0.90, 0.90, 255, 0, 0}};

}  // namespace

std::optional<TestPaper> LoadTestPaper(std::string* error) {
  // A null first argument makes LoadPpdModel load its default model.
  const auto model = cups::LoadPpdModel(nullptr, error);
  if (!model) return std::nullopt;
  const cups::PaperChoice* best = nullptr;
  std::uint64_t best_area = UINT64_MAX;
  for (const auto& p : model->papers) {
    // The const_cast is needed only because PaperView takes a non-const pointer; the record is
    // only read here.
    const PaperView v(const_cast<std::uint8_t*>(p.record.data()));
    // The area is widened to 64 bits before multiplying, so that a large width times length cannot
    // overflow.
    const std::uint64_t area = std::uint64_t{v.width()} * v.length();
    if ((v.kind() == 0 || v.kind() == 2) && area < best_area) {
      best = &p;
      best_area = area;
    }
  }
  if (best == nullptr) {
    *error = "no plain label among the papers";
    return std::nullopt;
  }
  const auto g = cups::GeometryOf(best->record);
  // 0.1 mm is converted to points by multiplying by 72/254: for example, 1016 tenths of a mm is
  // 288 pt.
  return TestPaper{best->keyword, best->record, g.page_width * 72.0 / 254.0,
                   g.page_length * 72.0 / 254.0};
}

// The first paper whose key matches is returned; if none matches, `error` is set and the result is
// empty.
std::optional<TestPaper> LoadPaperByKey(std::uint32_t key, std::string* error) {
  const auto model = cups::LoadPpdModel(nullptr, error);
  if (!model) return std::nullopt;
  for (const auto& p : model->papers) {
    if (PaperView(const_cast<std::uint8_t*>(p.record.data())).key() != key) continue;
    const auto g = cups::GeometryOf(p.record);
    return TestPaper{p.keyword, p.record, g.page_width * 72.0 / 254.0,
                     g.page_length * 72.0 / 254.0};
  }
  *error = "no paper of key " + std::to_string(key);
  return std::nullopt;
}

namespace {

bool WriteBlocks(const std::filesystem::path& path, const TestPaper& paper, int dpi,
                 std::span<const Block> blocks) {
  // A sketch for the chunked RGB format, one byte per colour: a 141.73 pt wide page at 600 dpi
  // gives 1181 pixels, so each line is 3543 bytes.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
  cups_page_header2_t h{};
  h.HWResolution[0] = h.HWResolution[1] = static_cast<unsigned>(dpi);
  // PageSize is rounded to whole points, while cupsPageSize keeps the exact value that the job
  // settings match on.
  h.PageSize[0] = static_cast<unsigned>(paper.width_pt + 0.5);
  h.PageSize[1] = static_cast<unsigned>(paper.length_pt + 0.5);
  h.cupsPageSize[0] = static_cast<float>(paper.width_pt);
  h.cupsPageSize[1] = static_cast<float>(paper.length_pt);
  h.cupsWidth = static_cast<unsigned>(paper.width_pt * dpi / 72.0);
  h.cupsHeight = static_cast<unsigned>(paper.length_pt * dpi / 72.0);
  h.cupsBitsPerColor = 8;
  h.cupsBitsPerPixel = 24;
  h.cupsBytesPerLine = h.cupsWidth * 3;
  h.cupsColorOrder = CUPS_ORDER_CHUNKED;
  h.cupsColorSpace = CUPS_CSPACE_RGB;
  h.cupsNumColors = 3;
  h.NumCopies = 1;
  // Because h is zero-initialised, copying at most size-1 bytes always leaves the name terminated.
  std::strncpy(h.cupsPageSizeName, paper.keyword.c_str(), sizeof h.cupsPageSizeName - 1);
  // Once ok is false, the && chain skips every later header and row, so the function stops writing
  // at the first failure.
  bool ok = r != nullptr;
  std::vector<unsigned char> line(h.cupsBytesPerLine);
  for (const auto& b : blocks) {
    // A header is written for each block, and that is what makes each block a separate page.
    ok = ok && cupsRasterWriteHeader2(r, &h);
    for (unsigned y = 0; ok && y < h.cupsHeight; ++y) {
      std::fill(line.begin(), line.end(), 255);
      // Rows are compared against fractions of the page height. With block 0 at 1181 columns, the
      // columns run from 118 up to 531.
      if (y >= b.y0 * h.cupsHeight && y < b.y1 * h.cupsHeight)
        for (auto x = static_cast<unsigned>(b.x0 * h.cupsWidth); x < b.x1 * h.cupsWidth; ++x) {
          line[3 * x] = b.r;
          line[3 * x + 1] = b.g;
          line[3 * x + 2] = b.b;
        }
      ok = cupsRasterWritePixels(r, line.data(), h.cupsBytesPerLine) == h.cupsBytesPerLine;
    }
  }
  // cupsRasterClose does not close the file descriptor, so the fd is closed separately, and this
  // happens even when opening the raster failed.
  if (r) cupsRasterClose(r);
  return close(fd) == 0 && ok;
}

}  // namespace

bool WriteLabelRaster(const std::filesystem::path& path, const TestPaper& paper, int dpi) {
  return WriteBlocks(path, paper, dpi, kBlocks);
}

bool WriteLabelRaster(const std::filesystem::path& path, const TestPaper& paper, int dpi,
                      int pages) {
  // A negative page count is treated as zero, and then no page is written at all.
  const std::vector<Block> blocks(static_cast<std::size_t>(std::max(pages, 0)), kBlocks[0]);
  return WriteBlocks(path, paper, dpi, blocks);
}

bool WriteLabelPdf(const std::filesystem::path& path, const TestPaper& paper, std::string* error) {
  const double w = paper.width_pt, h = paper.length_pt;
  std::ofstream ps(path.string() + ".ps");
  ps << "%!PS\n<< /PageSize [" << w << " " << h << "] >> setpagedevice\n";
  for (const auto& b : kBlocks) {
    // PostScript counts from the bottom left.
    ps << b.r / 255.0 << " " << b.g / 255.0 << " " << b.b / 255.0 << " setrgbcolor " << b.x0 * w
       << " " << (1 - b.y1) * h << " " << (b.x1 - b.x0) * w << " " << (b.y1 - b.y0) * h
       << " rectfill showpage\n";
  }
  ps.close();
  // Ghostscript turns the PostScript file written beside `path` into the PDF at `path`.
  const auto r = RunProgram({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                             "-sOutputFile=" + path.string(), path.string() + ".ps"});
  // `error` is set only when gs fails.
  if (r.exit_code != 0) *error = "gs failed: " + r.err;
  return r.exit_code == 0;
}

std::array<std::uint64_t, 4> InkByQuarter(const stream::DecodedPage& page,
                                          std::string_view planes) {
  std::array<std::uint64_t, 4> ink{};
  std::vector<std::uint8_t> row(page.line_bytes);
  // The page is split in half across the printable width, not across the row width, and across the
  // height in dots.
  const std::uint32_t half_x = page.setup.printableWidth() / 2, half_y = page.height / 2;
  for (int plane = 0; plane < page.ink_planes; ++plane) {
    // A plane is counted only if its name is among the letters in `planes`.
    if (planes.find(page.plane_name(plane)) == std::string_view::npos) continue;
    for (std::uint32_t y = 0; y < page.height; ++y) {
      page.Row(plane, y, row);
      for (std::uint32_t x = 0; x < page.width(); ++x)
        if ((row[x / 8] >> (7 - x % 8)) & 1) ++ink[(y >= half_y ? 2 : 0) + (x >= half_x ? 1 : 0)];
    }
  }
  return ink;
}

}  // namespace vtx52::testing
