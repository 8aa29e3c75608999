// rastertovtx52 run directly, as CUPS runs it but without cupsd: its command stream equals
// `vtx52 print` of the same raster on the same printer, and bad calls fail with an ERROR line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "label_fixture.h"
#include "run_program.h"
#include "vtx52/cups/printer_model.h"

namespace vtx52::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

const fs::path kBin = VTX52_BIN_DIR;

// A temporary directory with a printer store holding printer "blx" (port: a file), and the
// two-page label as CUPS raster at 600 dpi.
class FilterRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vtx52-filter-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    std::string error;
    const auto paper = LoadTestPaper(&error);
    ASSERT_TRUE(paper) << error;
    raster_ = dir_ / "label.ras";
    ASSERT_TRUE(WriteLabelRaster(raster_, *paper, 600));
    paper_key_ = PaperView(const_cast<std::uint8_t*>(paper->record.data())).key();
    const auto added =
        Vtx52({"printer", "add", "blx", "--port", "file:" + (dir_ / "print.bin").string()});
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
  }
  void TearDown() override { fs::remove_all(dir_); }

  ProgramOptions Env(std::vector<std::string> extra = {}) const {
    ProgramOptions o;
    o.extra_env = {"VTX52_STATE_DIR=" + (dir_ / "store").string(), "TMPDIR=" + dir_.string()};
    o.extra_env.insert(o.extra_env.end(), extra.begin(), extra.end());
    o.unset_env = {"PPD", "CONTENT_TYPE", "DEVICE_URI"};
    return o;
  }
  ProgramResult Vtx52(std::vector<std::string> args) const {
    args.insert(args.begin(), (kBin / "vtx52").string());
    return RunProgram(args, Env());
  }
  ProgramResult Filter(std::vector<std::string> args, std::vector<std::string> env,
                       const fs::path& stdin_file = {}) const {
    args.insert(args.begin(), (kBin / "rastertovtx52").string());
    auto o = Env(std::move(env));
    o.stdin_file = stdin_file;
    return RunProgram(args, o);
  }

  fs::path dir_;
  fs::path raster_;
  std::uint32_t paper_key_ = 0;
};

TEST_F(FilterRun, StreamEqualsVtx52PrintOfTheSameRaster) {
  // A store value that shapes the stream: the band height (installation default 114).
  const auto set = Vtx52({"printer", "data", "set", "blx", "APGD_DWBANDHEIGHT", "57"});
  ASSERT_EQ(set.exit_code, 0) << set.err;
  const auto printed = Vtx52(
      {"print", "-p", "blx", "-q", "-o", "paper=" + std::to_string(paper_key_), raster_.string()});
  ASSERT_EQ(printed.exit_code, 0) << printed.err;
  const std::string expected = ReadBytes(dir_ / "print.bin");
  ASSERT_GT(expected.size(), 1000u);

  const std::vector<std::string> env = {"PRINTER=blx", "CONTENT_TYPE=application/vnd.cups-raster"};
  const auto from_file = Filter({"7", "user", "label", "1", "", raster_.string()}, env);
  ASSERT_EQ(from_file.exit_code, 0) << from_file.err;
  EXPECT_TRUE(from_file.out == expected)
      << "filter " << from_file.out.size() << " bytes, vtx52 print " << expected.size();
  EXPECT_NE(from_file.err.find("PAGE: 1 1\n"), std::string::npos) << from_file.err;
  EXPECT_NE(from_file.err.find("PAGE: 2 1\n"), std::string::npos) << from_file.err;

  // In a CUPS pipeline the raster comes on standard input.
  const auto from_stdin = Filter({"7", "user", "label", "1", ""}, env, raster_);
  ASSERT_EQ(from_stdin.exit_code, 0) << from_stdin.err;
  EXPECT_TRUE(from_stdin.out == expected);

  // A queue with no printer of its name in the store prints with the installation defaults.
  const auto defaults =
      Filter({"7", "user", "label", "1", "", raster_.string()}, {"PRINTER=not-in-store"});
  ASSERT_EQ(defaults.exit_code, 0) << defaults.err;
  EXPECT_NE(defaults.err.find("installation defaults"), std::string::npos);
  EXPECT_FALSE(defaults.out == expected);
}

TEST_F(FilterRun, StreamIsWellFormedWithTheJobsSettings) {
  const auto r = Filter({"8", "user", "label", "2", "ColorModel=BlackOnly Resolution=1200dpi"},
                        {"PRINTER=no-such-printer"}, raster_);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto decoded = stream::DecodeAll(
      {reinterpret_cast<const std::uint8_t*>(r.out.data()), r.out.size()}, {.strict = true});
  ASSERT_FALSE(decoded.fault) << decoded.fault->reason;
  ASSERT_EQ(decoded.pages.size(), 2u);
  for (const auto& page : decoded.pages) {
    // The raster's own resolution wins over the option; black only and two copies are kept.
    EXPECT_EQ(page.setup.x_dpi(), 600);
    EXPECT_EQ(page.setup.flags() & 8, 8);
    EXPECT_EQ(page.ink_planes, 1);
    EXPECT_EQ(page.copies, 2);
  }
  const auto first = InkByQuarter(decoded.pages[0], "K");
  const auto second = InkByQuarter(decoded.pages[1], "K");
  EXPECT_GT(first[0], 100 * (first[3] + 1));
  EXPECT_GT(second[3], 100 * (second[0] + 1));
}

// The PPD of the printer in the store (from the shipped device information) passes cupstestppd,
// the filter check included.
TEST_F(FilterRun, PpdOfTheStorePrinterPassesCupstestppd) {
  if (FindProgram("cupstestppd").empty()) GTEST_SKIP() << "cupstestppd is not installed";
  const fs::path ppd = dir_ / "blx.ppd";
  const auto written = Vtx52({"cups", "ppd", "--printer", "blx", "-o", ppd.string()});
  ASSERT_EQ(written.exit_code, 0) << written.err;
  fs::create_directories(dir_ / "serverbin/filter");
  fs::create_symlink(kBin / "rastertovtx52", dir_ / "serverbin/filter/rastertovtx52");
  ProgramOptions o;
  o.extra_env = {"CUPS_SERVERBIN=" + (dir_ / "serverbin").string()};
  const auto r = RunProgram({"cupstestppd", ppd.string()}, o);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // Every paper of the store is offered.
  const std::string text = ReadBytes(ppd);
  std::size_t sizes = 0;
  for (auto at = text.find("\n*PageSize "); at != std::string::npos;
       at = text.find("\n*PageSize ", at + 1))
    ++sizes;
  std::string error;
  const auto model = cups::LoadPpdModel(nullptr, &error);
  ASSERT_TRUE(model) << error;
  EXPECT_EQ(sizes, model->papers.size());
}

TEST_F(FilterRun, BadCallsFailWithAnErrorLine) {
  const fs::path not_raster = dir_ / "text.txt";
  std::ofstream(not_raster) << "not a raster\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string message;
  };
  const Case kCases[] = {
      {"too few arguments", {"1", "user", "t", "1"}, {"PRINTER=blx"}, "expected job-id"},
      {"bad copies", {"1", "user", "t", "x", "", raster_.string()}, {"PRINTER=blx"}, "bad copies"},
      {"no queue", {"1", "user", "t", "1", "", raster_.string()}, {}, "PRINTER is not set"},
      {"not raster",
       {"1", "user", "t", "1", "", not_raster.string()},
       {"PRINTER=blx"},
       "not CUPS raster"},
  };
  for (const auto& c : kCases) {
    const auto r = Filter(c.args, c.env);
    EXPECT_EQ(r.exit_code, 1) << c.what;
    EXPECT_NE(r.err.find("ERROR: "), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.what;
  }
}

}  // namespace
}  // namespace vtx52::testing
