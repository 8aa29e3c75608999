// Pages whose size cannot be placed on the paper: a document asking for a page far larger than
// any paper, printed at its actual size, ends with a message naming the page instead of
// wrapping its pixel sizes; fitted to the paper, the same page prints.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../engine/one_page_pdf.h"
#include "driver_fixture.h"
#include "vtx52/engine/page_source.h"
#include "vtx52/engine/print_job.h"

namespace vtx52::render::testing {
namespace {

namespace fs = std::filesystem;

class PlacementLimitsTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    dir = fs::temp_directory_path() /
          ("vtx52-placement-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    DriverTest::TearDown();
  }

  engine::PrintResult Print(const std::string& media_box, engine::Placement placement) {
    const fs::path file = dir / "page.pdf";
    std::ofstream(file, std::ios::binary)
        << engine::OnePagePdf("/MediaBox " + media_box, "0 0 0 rg 0 0 50 50 re f");
    Install();
    Settings();
    std::string error;
    auto source = engine::OpenPageSource(file, &error);
    EXPECT_TRUE(source) << error;
    if (!source) return {};
    engine::PrintOptions o;
    o.devmode = settings.data();
    o.printer = &printer_token;
    o.placement = placement;
    return engine::PrintDocument(DrvEnableDriver, *source, o);
  }

  fs::path dir;
};

TEST_F(PlacementLimitsTest, PageTooLargeForItsActualSizeIsRefused) {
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
    const auto result = Print(c.media_box, c.placement);
    EXPECT_EQ(result.ok, c.prints) << c.media_box << ": " << result.error;
    if (!c.prints) {
      EXPECT_NE(result.error.find("page 1"), std::string::npos) << result.error;
    }
  }
}

}  // namespace
}  // namespace vtx52::render::testing
