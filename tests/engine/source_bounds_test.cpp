// Page sources given hostile or awkward pages: every pixel that carries ink lies inside the
// reported ink bounds, the bounds stay inside the page, and pages or rasters whose sizes cannot
// be drawn are refused with a message instead of an allocation failure.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_dir_test.h"
#include "one_page_pdf.h"
#include "srgb_raster_header.h"
#include "vtx52/engine/page_source.h"

namespace vtx52::engine {
namespace {

namespace fs = std::filesystem;

class SourceBoundsTest : public FileDirTest {
 protected:
  fs::path Pdf(const std::string& name, const std::string& page_entries,
               const std::string& content) {
    return Write(name, OnePagePdf(page_entries, content));
  }
};

// The smallest rectangle holding every pixel that is not white; empty when there is none.
RECTL InkedPixels(const RegionPixels& px) {
  RECTL r{px.width, px.height, 0, 0};
  for (std::int32_t y = 0; y < px.height; ++y)
    for (std::int32_t x = 0; x < px.width; ++x) {
      const std::uint8_t* p = px.data + y * px.stride + 4 * x;
      if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
      r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
           std::max(r.bottom, y + 1)};
    }
  return r;
}

// Drawn whole at an awkward scale, each page's ink lies inside its bounds, and the bounds lie
// inside the page; ink that leaves the page is cut at its edge.
TEST_F(SourceBoundsTest, PdfInkStaysInsideItsBounds) {
  struct Case {
    const char* name;
    std::string page;
    std::string content;
  };
  const std::string box = "/MediaBox [0 0 100 60]";
  const Case cases[] = {
      {"wide stroke", box, "0 0 0 RG 9 w 20 20 m 80 20 l S"},
      {"curve", box, "1 0 0 rg 50 30 m 50 52 l 90 52 90 8 50 8 c f"},
      {"thin hairline", box, "0 0 1 RG 0 w 10.3 10.7 m 90.2 49.6 l S"},
      {"rectangle past the edges", box, "0 0 0 rg -40 -40 100 70 re f"},
      {"far outside", box,
       "0 0 0 rg 100000 100000 m 200000 100000 l 200000 200000 l f 10 10 5 5 re f"},
      {"huge fill", box, "0 0 0 rg -2000000 -2000000 4000000 4000000 re f"},
      {"crop box", "/MediaBox [-50 -50 150 150] /CropBox [0 0 100 60]",
       "0 1 0 rg -50 -50 120 90 re f"},
      {"content with errors", box,
       "0 0 0 rg 10 10 20 20 re f ] ) >> /Nope 12 Tf (x) Tj q q q 0 1 0 rg 50 20 5 5 re f BI"},
      {"smoothed text",
       box + " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
             ">> >> >>",
       "BT /F1 41 Tf -3.3 9.1 Td (Wjg) Tj ET"},
      {"turned", box + " /Rotate 270", "0 0 0 RG 6 w 95 30 m 95 55 l S"},
      {"image", box,
       "q 37.3 0 0 21.1 3.2 4.4 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /I true ID \x10\x80\x20"
       "\xff\x00\x00\x00\xff\x00\x00\x00\xff\nEI Q"},
  };
  const double dpi_x = 173, dpi_y = 211;
  for (const Case& c : cases) {
    std::string error;
    auto source = OpenPageSource(Pdf("page.pdf", c.page, c.content), &error);
    ASSERT_TRUE(source) << c.name << ": " << error;
    const PageSize size = source->page_size(0);
    const auto w = static_cast<std::int32_t>(std::ceil(size.width * dpi_x / 72));
    const auto h = static_cast<std::int32_t>(std::ceil(size.height * dpi_y / 72));
    const auto page = source->RenderRegion(0, dpi_x, dpi_y, {0, 0, w, h}, &error);
    ASSERT_TRUE(page) << c.name << ": " << error;
    const auto ink = source->InkBounds(0, dpi_x, dpi_y);
    ASSERT_TRUE(ink) << c.name;
    EXPECT_GE(ink->left, 0) << c.name;
    EXPECT_GE(ink->top, 0) << c.name;
    EXPECT_LE(ink->right, w) << c.name;
    EXPECT_LE(ink->bottom, h) << c.name;
    const RECTL drawn = InkedPixels(*page);
    ASSERT_LT(drawn.left, drawn.right)
        << c.name << ": nothing drawn; ink bounds " << ink->left << "," << ink->top << ","
        << ink->right << "," << ink->bottom;
    EXPECT_LE(ink->left, drawn.left) << c.name;
    EXPECT_LE(ink->top, drawn.top) << c.name;
    EXPECT_GE(ink->right, drawn.right) << c.name;
    EXPECT_GE(ink->bottom, drawn.bottom) << c.name;
  }
}

// A media box of thousands of metres, or a resolution no printer has, is a clear refusal,
// not an attempt to draw a surface larger than memory.
TEST_F(SourceBoundsTest, PdfPageTooLargeToDrawIsRefused) {
  struct Case {
    const char* name;
    std::string media_box;
    double dpi;
  };
  const Case cases[] = {
      {"huge media box", "/MediaBox [0 0 14000000 14000000]", 1200},
      {"huge resolution", "/MediaBox [0 0 288 432]", 1e12},
      {"no resolution", "/MediaBox [0 0 288 432]", 0},
      {"negative resolution", "/MediaBox [0 0 288 432]", -600},
  };
  for (const Case& c : cases) {
    std::string error;
    auto source = OpenPageSource(Pdf("big.pdf", c.media_box, "0 0 0 rg 0 0 10 10 re f"), &error);
    ASSERT_TRUE(source) << c.name << ": " << error;
    EXPECT_FALSE(source->RenderRegion(0, c.dpi, c.dpi, {0, 0, 10, 10}, &error)) << c.name;
    EXPECT_NE(error.find("page 1"), std::string::npos) << c.name << ": " << error;
    EXPECT_FALSE(source->InkBounds(0, c.dpi, c.dpi)) << c.name;
  }
}

// An uncompressed raster stream holding `header` and then `data` as they are, however they lie.
std::string RawRaster(const cups_page_header2_t& header, const std::string& data) {
  std::string bytes(4 + sizeof header, '\0');
  const std::uint32_t sync = CUPS_RASTER_SYNCv1;
  std::memcpy(bytes.data(), &sync, 4);
  std::memcpy(bytes.data() + 4, &header, sizeof header);
  return bytes + data;
}

// A 16 x 4 sRGB page at 300 dpi whose only ink is a black pixel at (13, 2).
cups_page_header2_t SmallPage() {
  return SrgbRasterHeader(16, 4, 300);
}
std::string SmallPageData(std::size_t line_bytes) {
  std::string data(4 * line_bytes, '\xff');
  data.replace(2 * line_bytes + 3 * 13, 3, 3, '\0');
  return data;
}

// Headers that lie about the page's sizes are refused with a message naming the file and the
// fault before any line is allocated, or read so that the page's one black pixel is drawn
// inside the ink bounds.
TEST_F(SourceBoundsTest, RasterHeadersThatLieAreRefusedOrReadSafely) {
  struct Case {
    const char* name;
    void (*change)(cups_page_header2_t&);
    const char* refusal;  // a part of the message, or null when the page is read
  };
  const Case cases[] = {
      {"pixel size too large", [](cups_page_header2_t& h) { h.cupsBitsPerPixel = 96; },
       "pixel size"},
      {"pixel size too small", [](cups_page_header2_t& h) { h.cupsBitsPerPixel = 8; },
       "pixel size"},
      {"line of a gigabyte", [](cups_page_header2_t& h) { h.cupsBytesPerLine = 0x3FFFFFFFu; },
       "too long"},
      {"huge line", [](cups_page_header2_t& h) { h.cupsBytesPerLine = 0xFFFFFFF0u; }, "page"},
      {"huge width",
       [](cups_page_header2_t& h) {
         h.cupsWidth = 0x50000000u;
         h.cupsBytesPerLine = 0xF0000000u;
       },
       "page"},
      {"huge height", [](cups_page_header2_t& h) { h.cupsHeight = 0xFFFFFFFFu; }, "ends inside"},
      {"tiny resolution", [](cups_page_header2_t& h) { h.HWResolution[0] = 1; }, nullptr},
      {"truthful", [](cups_page_header2_t&) {}, nullptr},
  };
  for (const Case& c : cases) {
    cups_page_header2_t h = SmallPage();
    c.change(h);
    std::ofstream(dir / "page.ras", std::ios::binary) << RawRaster(h, SmallPageData(48));
    std::string error;
    auto source = OpenPageSource(dir / "page.ras", &error);
    if (c.refusal) {
      EXPECT_FALSE(source) << c.name;
      EXPECT_NE(error.find("page.ras"), std::string::npos) << c.name << ": " << error;
      EXPECT_NE(error.find(c.refusal), std::string::npos) << c.name << ": " << error;
      continue;
    }
    ASSERT_TRUE(source) << c.name << ": " << error;
    const PageSize size = source->page_size(0);
    const double dpi = 300;
    const auto w = static_cast<std::int32_t>(std::ceil(size.width * dpi / 72));
    const auto h_px = static_cast<std::int32_t>(std::ceil(size.height * dpi / 72));
    const auto page = source->RenderRegion(0, dpi, dpi, {0, 0, w, h_px}, &error);
    ASSERT_TRUE(page) << c.name << ": " << error;
    const RECTL drawn = InkedPixels(*page);
    const auto ink = source->InkBounds(0, dpi, dpi);
    ASSERT_TRUE(ink) << c.name;
    ASSERT_LT(drawn.left, drawn.right) << c.name << ": the black pixel is lost";
    EXPECT_LE(ink->left, drawn.left) << c.name;
    EXPECT_LE(ink->top, drawn.top) << c.name;
    EXPECT_GE(ink->right, drawn.right) << c.name;
    EXPECT_GE(ink->bottom, drawn.bottom) << c.name;
    // Far finer than the raster, the bounds still hold the ink and no arithmetic wraps.
    const auto fine = source->InkBounds(0, 1e9, 1e9);
    ASSERT_TRUE(fine) << c.name;
    EXPECT_GE(fine->left, 0) << c.name;
    EXPECT_GE(fine->top, 0) << c.name;
    EXPECT_LT(fine->left, fine->right) << c.name;
    EXPECT_LT(fine->top, fine->bottom) << c.name;
  }
}

// Regions that do not lie inside the page (negative, turned inside out, or as wide as a
// RECTL reaches), asked for at no resolution or of a page the document does not have, are
// refused with a message by both kinds of vector source.
TEST_F(SourceBoundsTest, RegionsOutsideThePageAreRefused) {
  const fs::path pdf = Pdf("page.pdf", "/MediaBox [0 0 100 60]", "0 0 0 rg 10 10 20 20 re f");
  const fs::path raster = dir / "page.ras";
  std::ofstream(raster, std::ios::binary) << RawRaster(SmallPage(), SmallPageData(48));
  const RECTL regions[] = {
      {-5, 0, 10, 4}, {0, -1, 10, 4}, {10, 0, 5, 4}, {0, 3, 10, 3}, {INT32_MIN, 0, INT32_MAX, 4}};
  for (const fs::path& file : {pdf, raster}) {
    std::string error;
    auto source = OpenPageSource(file, &error);
    ASSERT_TRUE(source) << error;
    for (const RECTL& r : regions) {
      error.clear();
      EXPECT_FALSE(source->RenderRegion(0, 300, 300, r, &error))
          << file.filename() << " " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
      EXPECT_NE(error.find("region"), std::string::npos) << error;
    }
    for (const double dpi : {0.0, -300.0, std::nan("")}) {
      error.clear();
      EXPECT_FALSE(source->RenderRegion(0, dpi, 300, {0, 0, 10, 4}, &error)) << dpi;
      EXPECT_FALSE(source->RenderRegion(0, 300, dpi, {0, 0, 10, 4}, &error)) << dpi;
      EXPECT_NE(error.find("resolution"), std::string::npos) << error;
    }
    for (const int page : {-1, 1}) {
      error.clear();
      EXPECT_FALSE(source->RenderRegion(page, 300, 300, {0, 0, 10, 4}, &error)) << page;
      EXPECT_NE(error.find("page " + std::to_string(page + 1)), std::string::npos) << error;
    }
    EXPECT_TRUE(source->RenderRegion(0, 300, 300, {0, 0, 10, 4}, &error)) << error;
  }
}

}  // namespace
}  // namespace vtx52::engine
