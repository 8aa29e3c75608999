// The whole way through a private cupsd: `vtx52 cups install` adds the queue, lp prints a
// two-page PDF label, and the bytes the printer receives are the label's command stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "label_fixture.h"
#include "shared_cupsd.h"

namespace vtx52::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const fs::path kBin = VTX52_BIN_DIR;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs vtx52 with an empty printer store, so the queue takes the installation defaults.
ProgramResult Vtx52(const PrivateCupsd& cupsd, std::vector<std::string> args) {
  args.insert(args.begin(), (kBin / "vtx52").string());
  ProgramOptions o;
  o.extra_env = {"VTX52_STATE_DIR=" + (cupsd.root() / "tmp/store").string()};
  return RunProgram(args, o);
}

ProgramResult Install(const PrivateCupsd& cupsd, const std::string& queue, const fs::path& out) {
  return Vtx52(cupsd, {"cups", "install", queue, "--uri", "file://" + out.string(), "--serverbin",
                       (cupsd.root() / "serverbin").string(), "--server", cupsd.socket_path()});
}

// Prints the label with `options` and returns the decoded stream the printer got.
stream::DecodeResult PrintLabel(const PrivateCupsd& cupsd, const std::string& queue,
                                const fs::path& pdf, const fs::path& out,
                                const std::vector<std::string>& options) {
  std::string error;
  const int job = cupsd.Print(queue, pdf, options, &error);
  EXPECT_GT(job, 0) << error;
  const JobEnd end = cupsd.WaitForJob(job, seconds(60));
  EXPECT_EQ(end.state, 9) << end.reasons << "\n" << cupsd.LogTail(60);
  const std::string bytes = ReadBytes(out);
  return stream::DecodeAll({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                           {.strict = true});
}

TEST(CupsPrint, TwoPagePdfBecomesTheLabelsCommandStream) {
  VTX52_REQUIRE_CUPSD(cupsd);
  std::string error;
  const auto paper = LoadTestPaper(&error);
  ASSERT_TRUE(paper) << error;
  const fs::path pdf = cupsd->root() / "tmp/label.pdf";
  ASSERT_TRUE(WriteLabelPdf(pdf, *paper, &error)) << error;
  const fs::path out = cupsd->root() / "out/blx.bin";
  const auto installed = Install(*cupsd, "blx", out);
  ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;

  const std::string size = "PageSize=" + paper->keyword;
  const auto colour = PrintLabel(*cupsd, "blx", pdf, out, {size});
  ASSERT_FALSE(colour.fault) << colour.fault->reason;
  ASSERT_EQ(colour.pages.size(), 2u);
  const PaperView p(const_cast<std::uint8_t*>(paper->record.data()));
  for (const auto& page : colour.pages) {
    EXPECT_EQ(page.setup.xResolution(), 600);
    EXPECT_EQ(page.setup.yResolution(), 600);
    EXPECT_EQ(page.setup.length(), Dots(p.length(), 600));
    EXPECT_EQ(page.setup.flags() & 8, 0);  // colour
    EXPECT_EQ(page.ink_planes, 4);
  }
  // Page 1: black in the top-left quarter. Page 2: red (magenta and yellow) bottom right.
  const auto black = InkByQuarter(colour.pages[0], "K");
  EXPECT_GT(black[0], 100 * (black[1] + black[2] + black[3] + 1));
  const auto red = InkByQuarter(colour.pages[1], "MY");
  EXPECT_GT(red[3], 100 * (red[0] + red[1] + red[2] + 1));
  const auto cyan = InkByQuarter(colour.pages[1], "C");
  EXPECT_LT(cyan[3], red[3] / 10);

  // The PPD's options reach the job settings (the second page only, to keep 1200 dpi quick).
  const auto mono =
      PrintLabel(*cupsd, "blx", pdf, out,
                 {size, "ColorModel=BlackOnly", "Resolution=1200dpi", "copies=2", "page-ranges=2"});
  ASSERT_FALSE(mono.fault) << mono.fault->reason;
  ASSERT_EQ(mono.pages.size(), 1u);
  const auto& page = mono.pages[0];
  EXPECT_EQ(page.setup.xResolution(), 1200);
  EXPECT_EQ(page.setup.length(), Dots(p.length(), 1200));
  EXPECT_EQ(page.setup.flags() & 8, 8);
  EXPECT_EQ(page.ink_planes, 1);
  EXPECT_EQ(page.copies, 2);
  const auto grey = InkByQuarter(page, "K");
  EXPECT_GT(grey[3], 100 * (grey[0] + 1));
}

TEST(CupsPrint, RemoveTakesTheQueueAway) {
  VTX52_REQUIRE_CUPSD(cupsd);
  ASSERT_EQ(Install(*cupsd, "blx-gone", cupsd->root() / "out/gone.bin").exit_code, 0);
  EXPECT_EQ(cupsd->Client("lpstat", {"-p", "blx-gone"}).exit_code, 0);
  const auto removed =
      Vtx52(*cupsd, {"cups", "remove", "blx-gone", "--server", cupsd->socket_path()});
  EXPECT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_NE(cupsd->Client("lpstat", {"-p", "blx-gone"}).exit_code, 0);
}

// What vtx52 cups install asks of a private scheduler: its own ServerBin, a socket URI given
// by hand with the same SNMP handling as one made from the store, and a queue name CUPS takes.
TEST(CupsPrint, InstallKeepsToThePrivateSchedulerAndSaysWhatIsWrong) {
  VTX52_REQUIRE_CUPSD(cupsd);
  const auto no_serverbin = Vtx52(*cupsd, {"cups", "install", "blx-bin", "--uri",
                                           "file:///dev/null", "--server", cupsd->socket_path()});
  EXPECT_EQ(no_serverbin.exit_code, 2);
  EXPECT_NE(no_serverbin.err.find("give its ServerBin with --serverbin"), std::string::npos)
      << no_serverbin.err;
  EXPECT_NE(cupsd->Client("lpstat", {"-p", "blx-bin"}).exit_code, 0);

  const auto bad_name =
      Vtx52(*cupsd, {"cups", "install", "my label", "--uri", "file:///dev/null", "--serverbin",
                     (cupsd->root() / "serverbin").string(), "--server", cupsd->socket_path()});
  EXPECT_EQ(bad_name.exit_code, 2);
  EXPECT_NE(bad_name.err.find("letters, digits and punctuation except"), std::string::npos)
      << bad_name.err;

  const auto socket = Vtx52(
      *cupsd, {"cups", "install", "blx-socket", "--uri", "socket://127.0.0.1:9", "--serverbin",
               (cupsd->root() / "serverbin").string(), "--server", cupsd->socket_path()});
  ASSERT_EQ(socket.exit_code, 0) << socket.err;
  const auto uri = cupsd->Client("lpstat", {"-v", "blx-socket"});
  EXPECT_NE(uri.out.find("socket://127.0.0.1:9/?snmp=false"), std::string::npos) << uri.out;
}

}  // namespace
}  // namespace vtx52::testing
