// Page sources: chosen by content, rendering regions and images, and clear refusals of files
// that are unreadable or of no supported kind.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "file_dir_test.h"
#include "one_page_pdf.h"
#include "srgb_raster_header.h"
#include "vtx52/bytes.h"
#include "vtx52/engine/page_source.h"

namespace vtx52::engine {
namespace {

namespace fs = std::filesystem;
const fs::path kSamples = fs::path(VTX52_SOURCE_DIR) / "samples";

using SourcesTest = FileDirTest;

TEST_F(SourcesTest, KindComesFromTheContentNotTheName) {
  fs::copy_file(kSamples / "label-4x6.pdf", dir / "label.png");
  fs::copy_file(kSamples / "picture.png", dir / "picture.pdf");
  std::string error;
  auto pdf = OpenPageSource(dir / "label.png", &error);
  ASSERT_TRUE(pdf) << error;
  EXPECT_STREQ(pdf->format(), "PDF");
  EXPECT_NEAR(pdf->page_size(0).width, 288, 0.01);
  EXPECT_NEAR(pdf->page_size(0).height, 432, 0.01);
  auto png = OpenPageSource(dir / "picture.pdf", &error);
  ASSERT_TRUE(png) << error;
  EXPECT_STREQ(png->format(), "PNG");
  EXPECT_TRUE(png->is_image());
}

TEST_F(SourcesTest, RefusalsNameTheFileAndTheFault) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  const Case cases[] = {
      {"notes.pdf", "just some text\n", "unsupported file type"},
      {"empty.png", "", "empty"},
      {"broken.pdf", "%PDF-1.4\nthis is not a document", "not a readable PDF"},
      {"broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "garbage", "PNG"},
      {"broken.jpg", "\xFF\xD8\xFF\xE0 truncated", "JPEG"},
      {"broken.ras", "RaS2 short", "raster"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(OpenPageSource(Write(c.name, c.bytes), &error)) << c.name;
    EXPECT_NE(error.find(c.name), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(OpenPageSource(dir / "missing.pdf", &error));
  EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
}

// A document is read again from its start, so only regular files are taken; a pipe with no
// writer is refused at once instead of waiting in open.
TEST_F(SourcesTest, FilesThatCannotBeReadTwiceAreRefused) {
  std::filesystem::create_directory(dir / "folder.pdf");
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  const struct {
    std::filesystem::path path;
    const char* says;
  } kCases[] = {
      {dir / "folder.pdf", "is a directory"},
      {dir / "pipe.png", "is not a regular file"},
      {"/dev/null", "is not a regular file"},
  };
  for (const auto& c : kCases) {
    std::string error;
    EXPECT_FALSE(OpenPageSource(c.path, &error)) << c.path;
    EXPECT_NE(error.find(c.path.string() + ": " + c.says), std::string::npos) << error;
  }
}

TEST_F(SourcesTest, PdfRegionsAgreeWithTheWholePage) {
  std::string error;
  auto pdf = OpenPageSource(kSamples / "label-4x6.pdf", &error);
  ASSERT_TRUE(pdf) << error;
  const auto whole = pdf->RenderRegion(0, 100, 100, {0, 0, 400, 600}, &error);
  const auto part = pdf->RenderRegion(0, 100, 100, {37, 250, 337, 330}, &error);
  ASSERT_TRUE(whole && part) << error;
  ASSERT_EQ(part->width, 300);
  ASSERT_EQ(part->height, 80);
  int differing = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 300; ++x)
      differing += std::memcmp(part->data + y * part->stride + 4 * x,
                               whole->data + (y + 250) * whole->stride + 4 * (x + 37), 3) != 0;
  EXPECT_LT(differing, 300 * 80 / 200);
  // Red first: the red swatch at (18..48, 140..170) pt from the bottom.
  const std::uint8_t* red = whole->data + (600 - 155 * 100 / 72) * whole->stride + 4 * 45;
  EXPECT_GT(red[0], 200);
  EXPECT_LT(red[2], 50);
}

// A page turned by its /Rotate entry is shown turned: a mark in the bottom-left corner of the
// unturned portrait page appears top-left on the landscape page, and its ink bounds say so.
TEST_F(SourcesTest, PdfPageRotationIsApplied) {
  const std::string content = "0 0 0 rg 0 0 20 20 re f";
  const std::string pdf = OnePagePdf("/MediaBox [0 0 288 432] /Rotate 90", content);
  std::string error;
  auto source = OpenPageSource(Write("turned.pdf", pdf), &error);
  ASSERT_TRUE(source) << error;
  EXPECT_NEAR(source->page_size(0).width, 432, 0.01);
  EXPECT_NEAR(source->page_size(0).height, 288, 0.01);
  const auto page = source->RenderRegion(0, 72, 72, {0, 0, 432, 288}, &error);
  ASSERT_TRUE(page) << error;
  auto red = [&](int x, int y) { return page->data[y * page->stride + 4 * x]; };
  EXPECT_EQ(red(5, 5), 0);
  EXPECT_EQ(red(427, 5), 255);
  EXPECT_EQ(red(5, 283), 255);
  const auto ink = source->InkBounds(0, 72, 72);
  ASSERT_TRUE(ink);
  EXPECT_LE(ink->left, 0);
  EXPECT_LE(ink->top, 0);
  EXPECT_GE(ink->right, 20);
  EXPECT_LT(ink->right, 100);
  EXPECT_GE(ink->bottom, 20);
  EXPECT_LT(ink->bottom, 100);
}

TEST_F(SourcesTest, PngTransparencyShowsThePaper) {
  std::string error;
  auto png = OpenPageSource(kSamples / "picture.png", &error);
  ASSERT_TRUE(png) << error;
  const auto img = png->DecodeImage(0, &error);
  ASSERT_TRUE(img) << error;
  EXPECT_EQ(img->pixels.width, 240);
  EXPECT_EQ(img->pixels.data[0], 0xFF);
  EXPECT_EQ(img->pixels.data[2], 0xFF);
  EXPECT_NEAR(png->page_size(0).width, 240 * 72 / 300.0, 0.01);
}

fs::path WriteJpeg(const fs::path& path, bool cmyk) {
  FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = 16;
  c.image_height = 8;
  c.input_components = cmyk ? 4 : 3;
  c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&c);
  c.density_unit = 1;
  c.X_density = c.Y_density = 150;
  jpeg_start_compress(&c, TRUE);
  // Pure red: RGB 255,0,0, or inverted CMYK with no cyan and full magenta and yellow.
  std::vector<std::uint8_t> row(16 * c.input_components);
  for (int x = 0; x < 16; ++x) {
    std::uint8_t* p = &row[x * c.input_components];
    if (cmyk) {
      p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
    } else {
      p[0] = 255, p[1] = 0, p[2] = 0;
    }
  }
  for (int y = 0; y < 8; ++y) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
  return path;
}

TEST_F(SourcesTest, JpegInRgbAndCmyk) {
  for (const bool cmyk : {false, true}) {
    std::string error;
    auto jpg = OpenPageSource(WriteJpeg(dir / "red.photo", cmyk), &error);
    ASSERT_TRUE(jpg) << error;
    EXPECT_STREQ(jpg->format(), "JPEG");
    // CMYK files carry no JFIF density; RGB ones do.
    if (!cmyk) {
      EXPECT_NEAR(jpg->page_size(0).width, 16 * 72 / 150.0, 0.01) << "the file's own density";
    }
    const auto img = jpg->DecodeImage(0, &error);
    ASSERT_TRUE(img);
    const std::uint8_t* p = img->pixels.data + 4 * 5;
    EXPECT_GT(p[0], 230) << cmyk;
    EXPECT_LT(p[1], 30) << cmyk;
    EXPECT_LT(p[2], 30) << cmyk;
  }
}

// A 128 x 128 photo of noise, so that every block carries data: a few tens of kilobytes.
std::vector<std::uint8_t> NoisyJpeg() {
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = c.image_height = 128;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::uint32_t seed = 12345;
  std::vector<std::uint8_t> row(3 * 128);
  for (int y = 0; y < 128; ++y) {
    for (auto& b : row) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// The offset of the first marker `code` (0xFF code) of a JPEG file.
std::size_t Marker(const std::vector<std::uint8_t>& f, std::uint8_t code) {
  for (std::size_t i = 0; i + 1 < f.size(); ++i)
    if (f[i] == 0xFF && f[i + 1] == code) return i;
  ADD_FAILURE() << "no marker " << int{code};
  return 0;
}

// libjpeg only warns about damaged data and fills what it could not decode with grey; such a
// file would print as a picture with holes, so it is refused. A header that declares far more
// pixels than the file could hold is refused before anything is decoded.
TEST_F(SourcesTest, DamagedJpegsAreRefused) {
  const auto good = NoisyJpeg();
  // Sound files still open, including one padded before its end marker as some writers do (more
  // padding than the decoder reads ahead with the last bits of the image).
  auto padded = good;
  padded.insert(padded.end() - 2, 8, 0x00);
  for (const auto& [name, bytes] : {std::pair{"good.jpg", good}, std::pair{"padded.jpg", padded}}) {
    std::string error;
    EXPECT_TRUE(OpenPageSource(Write(name, std::string(bytes.begin(), bytes.end())), &error))
        << name << ": " << error;
  }
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* says;
  };
  const Case cases[] = {
      {"half.jpg", [](auto& f) { f.resize(f.size() / 2); }, "Premature end"},
      {"huffman.jpg",
       [](auto& f) {
         // Stuffed 0xFF bytes: runs of one bits, which no Huffman table of the file holds. They
         // go near the end of the data, where the decoder takes every code the careful way.
         const std::size_t data = f.size() - 300;
         for (std::size_t i = data; i < data + 64; i += 2) f[i] = 0xFF, f[i + 1] = 0x00;
       },
       "bad Huffman code"},
      {"huge.jpg",
       [](auto& f) {
         // Frame header: marker, length, precision, then height and width.
         const std::size_t sof = Marker(f, 0xC0);
         StoreBe16(&f[sof + 5], 9000);
         StoreBe16(&f[sof + 7], 9000);
       },
       "declares 9000 x 9000 pixels"},
  };
  for (const auto& c : cases) {
    auto bytes = good;
    c.damage(bytes);
    std::string error;
    EXPECT_FALSE(OpenPageSource(Write(c.name, std::string(bytes.begin(), bytes.end())), &error))
        << c.name;
    EXPECT_NE(error.find(c.name), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// A two-page RGB raster at 300 dpi: page 1 black left half, page 2 all grey 128.
fs::path WriteRaster(const fs::path& path, bool truncate) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
  cups_page_header2_t h = SrgbRasterHeader(60, 40, 300);
  std::vector<std::uint8_t> line(180);
  for (int page = 0; page < 2; ++page) {
    cupsRasterWriteHeader2(r, &h);
    for (int x = 0; x < 60; ++x) std::memset(&line[3 * x], page == 0 ? (x < 30 ? 0 : 255) : 128, 3);
    const int rows = truncate && page == 1 ? 10 : 40;
    for (int y = 0; y < rows; ++y) cupsRasterWritePixels(r, line.data(), 180);
  }
  cupsRasterClose(r);
  ::close(fd);
  return path;
}

TEST_F(SourcesTest, CupsRasterPagesReadInAnyOrder) {
  std::string error;
  auto ras = OpenPageSource(WriteRaster(dir / "job", false), &error);
  ASSERT_TRUE(ras) << error;
  EXPECT_STREQ(ras->format(), "CUPS raster");
  ASSERT_EQ(ras->page_count(), 2);
  EXPECT_NEAR(ras->page_size(0).width, 60 * 72 / 300.0, 0.01);
  // Page 2, then page 1 (the stream is read again), at half the resolution.
  const auto second = ras->RenderRegion(1, 150, 150, {0, 0, 30, 20}, &error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(second->data[4 * 29], 128);
  const auto first = ras->RenderRegion(0, 150, 150, {10, 5, 20, 10}, &error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->data[0], 0) << "column 10 at 150 dpi is column 21 of the black half";
  EXPECT_EQ(first->data[4 * 9], 255) << "column 19 is column 39, white";
  // At the raster's own resolution: pixels taken one for one, and paper past the page's edge.
  const auto native = ras->RenderRegion(0, 300, 300, {25, 30, 70, 45}, &error);
  ASSERT_TRUE(native) << error;
  auto at = [&](int x, int y) { return native->data + y * native->stride + 4 * x; };
  for (const auto& [x, y, value] : std::vector<std::array<int, 3>>{
           {4, 0, 0}, {5, 0, 255}, {34, 9, 255}, {4, 9, 0}, {35, 0, 255}, {0, 10, 255}}) {
    const std::uint8_t* p = at(x, y);
    EXPECT_EQ(p[0], value) << x << "," << y;
    EXPECT_EQ(p[2], value) << x << "," << y;
    EXPECT_EQ(p[3], 0xFF) << x << "," << y;
  }
  // Ink bounds: page 1's black half, with at most a pixel of margin, at either resolution.
  for (const double dpi : {300.0, 150.0}) {
    const auto ink = ras->InkBounds(0, dpi, dpi);
    ASSERT_TRUE(ink);
    const std::int32_t right = static_cast<std::int32_t>(30 * dpi / 300),
                       bottom = static_cast<std::int32_t>(40 * dpi / 300);
    EXPECT_EQ(ink->left, 0);
    EXPECT_EQ(ink->top, 0);
    EXPECT_GE(ink->right, right) << dpi;
    EXPECT_LE(ink->right, right + 2) << dpi;
    EXPECT_GE(ink->bottom, bottom) << dpi;
  }
  EXPECT_FALSE(OpenPageSource(WriteRaster(dir / "cut", true), &error));
  EXPECT_NE(error.find("page 2"), std::string::npos) << error;
}

}  // namespace
}  // namespace vtx52::engine
