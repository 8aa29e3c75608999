// The engine driving the driver through whole documents over the fake transform: the pages the
// transform rebuilds from the bands must be the pages the sources render.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../engine/one_page_pdf.h"
#include "../engine/srgb_raster_header.h"
#include "driver_fixture.h"
#include "vtx52/engine/print_job.h"

namespace vtx52::render::testing {
namespace {

namespace fs = std::filesystem;
using engine::PrintDocument;
using engine::PrintOptions;

const fs::path kSamples = fs::path(VTX52_SOURCE_DIR) / "samples";

// A PDF of `pages` pages of 4 x 6 inches with the given content stream each.
fs::path WritePdf(const fs::path& dir, const std::string& name, int pages,
                  const std::string& content) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  auto object = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (int i = 0; i < pages; ++i) {
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 288 432] /Contents " +
           std::to_string(4 + 2 * i) + " 0 R >>");
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream");
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (auto off : offsets) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  const fs::path path = dir / name;
  std::ofstream(path, std::ios::binary) << out;
  return path;
}

class PrintTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    dir = fs::temp_directory_path() /
          ("vtx52-render-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    DriverTest::TearDown();
  }

  engine::PrintResult Print(const fs::path& file,
                            engine::Placement placement = engine::Placement::kAuto) {
    Install();
    Settings();
    std::string error;
    auto source = engine::OpenPageSource(file, &error);
    EXPECT_TRUE(source) << error;
    if (!source) return {};
    PrintOptions o;
    o.devmode = settings.data();
    o.printer = &printer_token;
    o.placement = placement;
    o.on_page = [this](int page, int count) { progress.emplace_back(page, count); };
    return PrintDocument(DrvEnableDriver, *source, o, &facts);
  }

  // A one-page PDF of the given media box with a small black square.
  fs::path OnePage(const std::string& media_box) {
    const fs::path file = dir / "page.pdf";
    std::ofstream(file, std::ios::binary)
        << engine::OnePagePdf("/MediaBox " + media_box, "0 0 0 rg 0 0 50 50 re f");
    return file;
  }

  fs::path dir;
  engine::DeviceFacts facts;
  std::vector<std::pair<int, int>> progress;
};

TEST_F(PrintTest, PortraitLabelMatchesTheSourceRenderedWhole) {
  const auto result = Print(kSamples / "label-4x6.pdf");
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(world.pages.size(), 1u);
  // The label is the paper's size, so it prints at actual size from the paper's corner. The
  // reference is the same source drawing the whole page in one region.
  std::string error;
  auto source = engine::OpenPageSource(kSamples / "label-4x6.pdf", &error);
  ASSERT_TRUE(source) << error;
  const auto whole = source->RenderRegion(0, 600, 600, {0, 0, 2400, 3600}, &error);
  ASSERT_TRUE(whole) << error;
  const auto& printed = world.pages[0];
  const std::int32_t ox = facts.gdi.ptlPhysOffset.x, oy = facts.gdi.ptlPhysOffset.y;
  std::int64_t differing = 0, total = 0;
  for (std::int32_t y = 0; y < world.page_height; ++y)
    for (std::int32_t x = 0; x < world.page_width; ++x) {
      const auto* e =
          whole->data + static_cast<std::ptrdiff_t>(y + oy) * whole->stride + 4 * (x + ox);
      const auto* p = &printed[4 * (static_cast<std::size_t>(y) * world.page_width + x)];
      differing +=
          std::abs(e[0] - p[0]) > 8 || std::abs(e[1] - p[1]) > 8 || std::abs(e[2] - p[2]) > 8;
      ++total;
    }
  EXPECT_LT(differing, total / 1000) << differing << " of " << total << " pixels differ";
}

TEST_F(PrintTest, LandscapeBandsRebuildTheSamePageAsOneBand) {
  Settings().set_dmOrientation(2);
  ASSERT_TRUE(Print(kSamples / "label-4x6.pdf").ok);
  world.dwords["APGI_DWBANDINGFLAG"] = 1;
  ASSERT_TRUE(Print(kSamples / "label-4x6.pdf").ok);
  ASSERT_EQ(world.pages.size(), 2u);
  // A scaled image is sampled from where each region starts, so a few of its pixels may round
  // to the neighbouring source pixel; a band out of place or out of order differs by far more.
  const auto& banded = world.pages[0];
  const auto& whole = world.pages[1];
  ASSERT_EQ(banded.size(), whole.size());
  std::size_t off = 0;
  for (std::size_t i = 0; i < banded.size(); ++i) off += std::abs(banded[i] - whole[i]) > 2;
  EXPECT_LT(off, banded.size() / 10000) << "banded and unbanded landscape pages differ";
  EXPECT_TRUE(std::any_of(world.pages[0].begin(), world.pages[0].end(),
                          [](std::uint8_t b) { return b < 128; }));
}

TEST_F(PrintTest, WhitePageSendsOnlyWhiteBands) {
  const auto blank = WritePdf(dir, "blank.bin", 1, "");
  const auto result = Print(blank);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(world.pages.size(), 1u);
  EXPECT_TRUE(std::all_of(world.pages[0].begin(), world.pages[0].end(),
                          [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(world.Count(3), 31);
  EXPECT_EQ(world.Count(1), 1);
  EXPECT_EQ(world.Count(4), 1);
}

// A CUPS raster of the page's size at the printing resolution prints pixel for pixel: the ink
// of a small block lands exactly, and the paper around it, left undrawn, stays white.
TEST_F(PrintTest, RasterBlockPrintsWhereItIsAndNothingElse) {
  constexpr int kWidth = 2400, kHeight = 3600;  // 4 x 6 inches at 600 dpi
  constexpr int kLeft = 1001, kTop = 1501, kRight = 1203, kBottom = 1777;
  const fs::path raster = dir / "block.ras";
  const int fd = ::open(raster.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
  cups_page_header2_t h = engine::SrgbRasterHeader(kWidth, kHeight, 600);
  cupsRasterWriteHeader2(r, &h);
  std::vector<unsigned char> line(3 * kWidth);
  for (int y = 0; y < kHeight; ++y) {
    std::fill(line.begin(), line.end(), 0xFF);
    if (y >= kTop && y < kBottom) std::fill(&line[3 * kLeft], &line[3 * kRight], 0x20);
    cupsRasterWritePixels(r, line.data(), 3 * kWidth);
  }
  cupsRasterClose(r);
  ::close(fd);

  const auto result = Print(raster);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(world.pages.size(), 1u);
  const auto& page = world.pages[0];
  const std::int32_t ox = facts.gdi.ptlPhysOffset.x, oy = facts.gdi.ptlPhysOffset.y;
  std::int64_t wrong = 0;
  for (std::int32_t y = 0; y < world.page_height; ++y)
    for (std::int32_t x = 0; x < world.page_width; ++x) {
      const bool ink = x + ox >= kLeft && x + ox < kRight && y + oy >= kTop && y + oy < kBottom;
      const std::uint8_t* p = &page[4 * (static_cast<std::size_t>(y) * world.page_width + x)];
      wrong += p[0] != (ink ? 0x20 : 0xFF) || p[1] != p[0] || p[2] != p[0];
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(PrintTest, EveryPageOfADocumentPrints) {
  const auto doc = WritePdf(dir, "three", 3, "0 0 0 rg 20 20 100 100 re f");
  const auto result = Print(doc);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.pages, 3);
  EXPECT_EQ(world.pages.size(), 3u);
  EXPECT_EQ(world.Count(2), 3);
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
}

TEST_F(PrintTest, ImageFitsThePrintableAreaOverWhitePaper) {
  const auto result = Print(kSamples / "picture.png");
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(world.pages.size(), 1u);
  const auto& page = world.pages[0];
  // 240 x 160 fitted to 2272 pixels wide: 1514 rows tall, centred on the page.
  const std::int32_t top = (world.page_height - 1514) / 2;
  auto pixel = [&](std::int32_t x, std::int32_t y) {
    return &page[4 * (static_cast<std::size_t>(y) * world.page_width + x)];
  };
  EXPECT_EQ(pixel(2, top + 2)[0], 0xFF) << "transparent corner shows the paper";
  EXPECT_EQ(pixel(2, top + 2)[2], 0xFF);
  const auto* mid_left = pixel(30, top + 757);
  EXPECT_LT(mid_left[0], 60) << "the left edge of the picture is blue";
  EXPECT_GT(mid_left[2], 200);
  EXPECT_EQ(pixel(1000, top - 20)[1], 0xFF) << "above the picture is white";
}

TEST_F(PrintTest, FailingTransformStopsTheJob) {
  world.fail_code = 3;
  const auto result = Print(kSamples / "label-4x6.pdf");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.pages, 0);
  EXPECT_FALSE(result.error.empty());
  EXPECT_EQ(world.closed, 1);
}

TEST_F(PrintTest, MonochromeBandsAreHalftoned) {
  Settings().set_monochrome(1);
  // Count black pixels in the bands the transform receives.
  std::int64_t black = 0, white = 0;
  auto services = world.Services();
  auto exec = services.exec_transform;
  services.exec_transform = [&](void* c, std::int32_t code) {
    if (code == 3) {
      const DeviceRecordView rec(static_cast<FakeWorld::Context*>(c)->record);
      const auto* px = static_cast<const std::uint8_t*>(rec.pixels());
      for (std::uint32_t i = 0; i < rec.bandBytes(); ++i) {
        const int bits = __builtin_popcount(px[i]);
        white += bits;
        black += 8 - bits;
      }
      return 1;
    }
    return exec(c, code);
  };
  SetDriverServices(services);
  std::string error;
  auto source = engine::OpenPageSource(kSamples / "label-4x6.pdf", &error);
  ASSERT_TRUE(source);
  PrintOptions o;
  o.devmode = settings.data();
  o.printer = &printer_token;
  const auto result = PrintDocument(DrvEnableDriver, *source, o, &facts);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(facts.gdi.cBitsPixel, 1u);
  EXPECT_GT(black, white / 20) << "the label has ink";
  EXPECT_GT(white, black) << "mostly paper";
}

// Pages whose size cannot be placed on the paper: a document asking for a page far larger than
// any paper, printed at its actual size, ends with a message naming the page instead of
// wrapping its pixel sizes; fitted to the paper, the same page prints.
TEST_F(PrintTest, PageTooLargeForItsActualSizeIsRefused) {
  struct Case {
    const char* media_box;
    engine::Placement placement;
    bool prints;
  };
  const Case cases[] = {
      {"[0 0 2000000000 432]", engine::Placement::kActual, false},
      {"[0 0 288 2000000000]", engine::Placement::kActual, false},
      {"[0 0 2000000000 2000000000]", engine::Placement::kFit, true},
      {"[0 0 288 432]", engine::Placement::kActual, true},
  };
  for (const Case& c : cases) {
    const auto result = Print(OnePage(c.media_box), c.placement);
    EXPECT_EQ(result.ok, c.prints) << c.media_box << ": " << result.error;
    if (!c.prints) {
      EXPECT_NE(result.error.find("page 1"), std::string::npos) << result.error;
    }
  }
}

}  // namespace
}  // namespace vtx52::render::testing
