// The virtual printer's preview: the drops' spread, the inks' colours and the preview resolution.
#include "vtx52/stream/preview.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace vtx52::stream {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kSize = 64;  // dots each way

// A CMYK page of kSize x kSize dots; `ink(plane, x, y)` says where each plane has a dot.
DecodedPage MakePage(const std::function<bool(int, std::uint32_t, std::uint32_t)>& ink) {
  DecodedPage page;
  page.number = 1;
  page.line_bytes = kSize / 8;
  page.height = kSize;
  page.plane_text = "CMYK";
  page.ink_planes = 4;
  page.max_block_lines = kSize;
  for (int plane = 0; plane < 4; ++plane) {
    RasterBlock block{plane, 0, kSize, std::vector<std::uint8_t>(kSize * kSize / 8, 0)};
    for (std::uint32_t y = 0; y < kSize; ++y)
      for (std::uint32_t x = 0; x < kSize; ++x)
        if (ink(plane, x, y)) {
          block.bits[y * page.line_bytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
          ++page.dots[plane];
        }
    page.blocks.push_back(std::move(block));
  }
  return page;
}

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vtx52-preview-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The mean sRGB colour of the preview at `dots_per_pixel`, and its size in pixels.
  std::array<double, 3> MeanColour(const DecodedPage& page, int dots_per_pixel,
                                   png_uint_32* width = nullptr) {
    std::string error;
    const auto path = dir_ / "page.png";
    EXPECT_TRUE(WritePreviewPng(page, path, dots_per_pixel, &error)) << error;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    if (width) *width = image.width;
    std::array<double, 3> sum{};
    for (std::size_t i = 0; i < rgb.size(); ++i) sum[i % 3] += rgb[i];
    for (auto& s : sum) s /= static_cast<double>(rgb.size() / 3);
    return sum;
  }

  fs::path dir_;
};

TEST_F(PreviewTest, SolidInksReadAsTheirColours) {
  const struct {
    const char* what;
    std::function<bool(int, std::uint32_t, std::uint32_t)> ink;
    std::array<int, 3> low, high;  // bounds of the mean colour
  } kCases[] = {
      {"paper", [](int, auto, auto) { return false; }, {255, 255, 255}, {255, 255, 255}},
      // Black ink alone, and black over the three colours as the colour separation makes it.
      {"black", [](int p, auto, auto) { return p == 3; }, {0, 0, 0}, {45, 45, 45}},
      {"rich black", [](int, auto, auto) { return true; }, {0, 0, 0}, {20, 20, 20}},
      // Cyan and magenta: a dark blue, not a light violet.
      {"navy", [](int p, auto, auto) { return p <= 1; }, {0, 0, 60}, {40, 40, 140}},
      {"cyan", [](int p, auto, auto) { return p == 0; }, {0, 120, 200}, {40, 200, 255}},
  };
  for (const auto& c : kCases) {
    const auto mean = MeanColour(MakePage(c.ink), 4);
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(mean[k], c.low[k]) << c.what << " channel " << k;
      EXPECT_LE(mean[k], c.high[k]) << c.what << " channel " << k;
    }
  }
  // Blue shows more than red in navy.
  const auto navy = MeanColour(MakePage([](int p, auto, auto) { return p <= 1; }), 4);
  EXPECT_GT(navy[2], navy[0] + 30);
}

TEST_F(PreviewTest, DropsSpreadIntoTheirNeighbours) {
  auto linear = [](double srgb) {
    const double c = srgb / 255;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double black = linear(30);  // what black ink lets through
  // Every second dot of black: the drops close most of the gaps between them, as on stock; the
  // halftone reads nearly as dark as solid black, far from the mean of ink and paper.
  const auto half = MeanColour(
      MakePage([](int p, std::uint32_t x, std::uint32_t y) { return p == 3 && (x + y) % 2 == 0; }),
      4);
  const double gap_covered = 1 - std::pow(1 - kDropSpread, 4);
  EXPECT_NEAR(linear(half[1]), 1 - (0.5 + 0.5 * gap_covered) * (1 - black), 0.01);
  EXPECT_LT(half[1], 60);
  // A lone dot also covers part of the cells beside and at the corners of it.
  const auto sparse = MeanColour(MakePage([](int p, std::uint32_t x, std::uint32_t y) {
                                   return p == 3 && x % 4 == 0 && y % 4 == 0;
                                 }),
                                 4);
  const double coverage = (1 + 4 * kDropSpread + 4 * kDropCornerSpread) / 16;
  EXPECT_NEAR(linear(sparse[1]), 1 - coverage * (1 - black), 0.01);
}

TEST_F(PreviewTest, ThePreviewHasAboutOneHundredFiftyPixelsPerInch) {
  EXPECT_EQ(PreviewDotsPerPixel(600), 4);
  EXPECT_EQ(PreviewDotsPerPixel(1200), 8);
  EXPECT_EQ(PreviewDotsPerPixel(150), 1);
  EXPECT_EQ(PreviewDotsPerPixel(0), 1);
  png_uint_32 width = 0;
  const auto page = MakePage([](int p, auto, auto) { return p == 3; });
  MeanColour(page, 4, &width);
  EXPECT_EQ(width, kSize / 4);
  MeanColour(page, 1, &width);
  EXPECT_EQ(width, kSize);
  // Full resolution and preview agree on a solid area.
  EXPECT_NEAR(MeanColour(page, 1)[0], MeanColour(page, 8)[0], 1.0);
}

}  // namespace
}  // namespace vtx52::stream
