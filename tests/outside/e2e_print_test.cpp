// End to end: the sample label printed with `vtx52 print` through the spooler's socket:// port
// to the virtual printer over TCP; the printer's pages are the job's pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "printer_fixture.h"
#include "server_fixture.h"
#include "spawn_helper.h"
#include "vtx52/stream/decoder.h"
#include "vtx52/stream/preview.h"

namespace vtx52::printer {
namespace {

using namespace testing;

const std::string kPrinterProgram = std::string(VTX52_BIN_DIR) + "/vtx52-printer";
const std::string kCli = std::string(VTX52_BIN_DIR) + "/vtx52";

// The largest dot count of the columns the transform counts: from the plane's left offset on,
// below 5124 columns at 1200 dpi and 2562 otherwise.
std::uint32_t CountedPeak(const stream::DecodedPage& page, int plane) {
  const std::uint32_t r = page.setup.yResolution();
  const std::uint32_t offset =
      page.setup.leftOffset() > r * 20 / 1000 ? page.setup.leftOffset() - r * 20 / 1000 : 0;
  const std::uint32_t limit = r == 1200 ? 5124 : 2562;
  const auto columns = page.ColumnCounts(plane);
  std::uint32_t peak = 0;
  for (std::uint32_t x = 0; x < columns.size() && offset + x < limit; ++x) {
    peak = std::max(peak, columns[x]);
  }
  return peak;
}

TEST(EndToEnd, SampleLabelPrintsOnTheVirtualPrinterOverTcp) {
  TempDir dir;
  const auto vp = dir.path() / "vp";
  const auto port_file = dir.path() / "port";
  const pid_t printer = Start(kPrinterProgram,
                              {"serve", "--port", "0", "--port-file", port_file.string(),
                               "--state-dir", vp.string(), "--page-ms", "0", "--keep-streams"},
                              dir.path() / "printer.log");
  ASSERT_GT(printer, 0);
  struct Stop {
    pid_t pid;
    ~Stop() {
      ::kill(pid, SIGTERM);
      Wait(pid);
    }
  } stop{printer};
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(port_file); }));
  const std::string port = "socket://127.0.0.1:" + std::to_string(std::stoi(ReadFile(port_file)));

  const std::vector<std::string> env = {"VTX52_STATE_DIR=" + (dir.path() / "spool").string()};
  const auto log = dir.path() / "vtx52.log";
  ASSERT_EQ(Wait(Start(kCli, {"printer", "add", "LBL", "--port", port}, log, env)), 0)
      << ReadFile(log);
  const std::string sample = std::string(VTX52_SOURCE_DIR) + "/samples/label-4x6.pdf";
  ASSERT_EQ(Wait(Start(kCli, {"print", sample, "-p", "LBL"}, log, env)), 0) << ReadFile(log);

  const auto job = vp / "out" / "job-000001";
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(job / "page-001.json"); }, 30))
      << ReadFile(dir.path() / "printer.log");

  // Decode what the printer received, as it arrived, and compare page by page.
  const std::string bytes = ReadFile(job / "job.prn");
  stream::DecodeOptions strict;
  strict.strict = true;
  const auto decoded = stream::DecodeAll(
      Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), strict);
  ASSERT_FALSE(decoded.fault) << decoded.fault->reason;
  ASSERT_FALSE(decoded.pages.empty());
  std::uint64_t ink_dots = 0;
  for (const auto& page : decoded.pages) {
    SCOPED_TRACE("page " + std::to_string(page.number));
    char name[32];
    std::snprintf(name, sizeof name, "page-%03zu", page.number);
    const auto expected_png = dir.path() / (std::string(name) + "-expected.png");
    std::string error;
    // The printer draws its preview at about 150 pixels per inch.
    ASSERT_TRUE(stream::WritePreviewPng(
        page, expected_png, stream::PreviewDotsPerPixel(page.setup.xResolution()), &error))
        << error;
    EXPECT_EQ(ReadFile(job / (std::string(name) + ".png")), ReadFile(expected_png));

    const auto record = nlohmann::json::parse(ReadFile(job / (std::string(name) + ".json")));
    ASSERT_TRUE(page.peaks);
    const std::uint16_t n = page.peaks->blocks;
    for (int plane = 0; plane < page.ink_planes; ++plane) {
      EXPECT_EQ(record["dots"][std::string(1, page.plane_name(plane))], page.dots[plane]);
      ink_dots += page.dots[plane];
      const int row = page.ink_planes == 1 ? 3 : plane;
      const auto first = page.peaks->values.begin() + row * n;
      const std::uint32_t sent = *std::max_element(first, first + n);
      EXPECT_EQ(sent, CountedPeak(page, plane)) << "plane " << page.plane_name(plane);
    }
  }
  EXPECT_GT(ink_dots, 0u);  // the label has ink, so the comparisons above compare something
}

}  // namespace
}  // namespace vtx52::printer
