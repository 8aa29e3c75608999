// Where the labels are cut: one table of pages, copies and cutter choices and the cuts the
// virtual printer makes, printed with `vtx52 print -o ...` and through the CUPS filter with the
// PPD's choices and CUPS's copies. Both streams are printed by the real virtual printer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "label_fixture.h"
#include "run_program.h"

namespace vtx52::testing {
namespace {

namespace fs = std::filesystem;

// The folder holding the built programs, set at build time.
const fs::path kBin = VTX52_BIN_DIR;

// A die-cut label long enough (40 mm and its gap) for the cutter to cut each label on its own.
constexpr std::uint32_t kCuttablePaper = 266;

// One row: the raster's page count, the copies, the cutter switches, the between mode and its
// count, and the number of cuts the printer must report.
struct CutCase {
  const char* what;
  int pages;
  int copies;
  bool cut;
  bool first;
  bool last;
  const char* between;  // the command line's choice; the PPD's is looked up below
  int count;
  std::uint64_t cuts;  // made by the printer
};

// With cut=on and every-n counting labels: the copies of a page are labels too.
const CutCase kCases[] = {
    {"cutter off", 2, 3, false, true, true, "every-n", 1, 0},
    {"nothing asked", 2, 3, true, false, false, "none", 1, 0},
    {"after the last label", 2, 1, true, false, true, "none", 1, 1},
    {"before the first and after the last", 2, 3, true, true, true, "none", 1, 2},
    {"every label of three copies", 1, 3, true, false, false, "every-n", 1, 3},
    {"every second of six copies", 1, 6, true, false, false, "every-n", 2, 3},
    {"every second of three pages", 3, 1, true, false, false, "every-n", 2, 1},
    {"every second of three pages, and the last", 3, 1, true, false, true, "every-n", 2, 2},
    {"every second across pages of copies", 2, 3, true, false, true, "every-n", 2, 3},
    {"every third of seven copies, and the last", 1, 7, true, false, true, "every-n", 3, 3},
    {"each copy set", 2, 3, true, false, true, "each-copy-set", 1, 2},
    {"each copy set and every second copy", 2, 3, true, false, false, "each-copy-set-every-n", 2,
     4},
};

// Maps the command-line name to the PPD choice; any other name, "none" included, becomes "None".
const char* PpdBetween(std::string_view between) {
  if (between == "every-n") return "EveryN";
  if (between == "each-copy-set") return "EachCopySet";
  if (between == "each-copy-set-every-n") return "EachCopySetEveryN";
  return "None";
}

// The PPD's booleans are True/False and the command line's are on/off.
std::string OnOff(bool on, bool ppd) {
  return ppd ? (on ? "True" : "False") : (on ? "on" : "off");
}

class CutTable : public ::testing::Test {
 protected:
  // Each test gets a temporary folder, the cuttable paper and a printer "blx" whose port is a
  // file, print.bin, in that folder.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vtx52-cuts-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    std::string error;
    paper_ = LoadPaperByKey(kCuttablePaper, &error);
    ASSERT_TRUE(paper_) << error;
    const auto added =
        Vtx52({"printer", "add", "blx", "--port", "file:" + (dir_ / "print.bin").string()});
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The store and temporary files stay in the test folder, and PPD, CONTENT_TYPE and DEVICE_URI
  // are removed so that values from the surrounding environment cannot reach the programs.
  ProgramOptions Env() const {
    ProgramOptions o;
    o.extra_env = {"VTX52_STATE_DIR=" + (dir_ / "store").string(), "TMPDIR=" + dir_.string(),
                   "PRINTER=blx"};
    o.unset_env = {"PPD", "CONTENT_TYPE", "DEVICE_URI"};
    return o;
  }
  ProgramResult Vtx52(std::vector<std::string> args) const {
    args.insert(args.begin(), (kBin / "vtx52").string());
    return RunProgram(args, Env());
  }

  // The cuts the virtual printer makes printing `stream`, on a printer of its own.
  std::optional<std::uint64_t> CutsOf(const std::string& stream, const std::string& name) {
    // The stream is written to a file of its own and printed by the virtual printer with a state
    // folder per name, so each count starts from zero.
    const fs::path file = dir_ / (name + ".prn");
    std::ofstream(file, std::ios::binary) << stream;
    const fs::path state = dir_ / ("printer-" + name);
    const auto r =
        RunProgram({(kBin / "vtx52-printer").string(), "print", file.string(), "--state-dir",
                    state.string(), "--out-dir", (state / "out").string()},
                   Env());
    if (r.exit_code != 0) {
      ADD_FAILURE() << "vtx52-printer: " << r.out << r.err;
      return std::nullopt;
    }
    std::ifstream in(state / "state.json");
    const std::string json{std::istreambuf_iterator<char>(in), {}};
    std::smatch m;
    // The cut count is read from state.json with a pattern, not a JSON parser. Returning nullopt
    // after ADD_FAILURE also makes the caller's comparison fail.
    if (!std::regex_search(json, m, std::regex("\"cuts\"\\s*:\\s*([0-9]+)"))) {
      ADD_FAILURE() << "no cut counter in " << json;
      return std::nullopt;
    }
    return std::stoull(m[1]);
  }

  fs::path dir_;
  std::optional<TestPaper> paper_;
};

TEST_F(CutTable, CommandLineAndCupsCutWhereTheTableSays) {
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const fs::path raster = dir_ / ("label-" + std::to_string(c.pages) + ".ras");
    // One raster per page count, written once and reused by later rows with the same count.
    if (!fs::exists(raster)) {
      ASSERT_TRUE(WriteLabelRaster(raster, *paper_, 600, c.pages));
    }
    const std::string tag = std::to_string(++n);

    // The previous row's print.bin is removed, so a print that writes nothing cannot pass with old
    // bytes.
    fs::remove(dir_ / "print.bin");
    std::vector<std::string> args = {"print", "-p", "blx",
                                     "-q",    "-o", "paper=" + std::to_string(kCuttablePaper)};
    for (const std::string& o :
         {"copies=" + std::to_string(c.copies), "cut=" + OnOff(c.cut, false),
          "cut-first=" + OnOff(c.first, false), "cut-last=" + OnOff(c.last, false),
          std::string("cut-between=") + c.between, "cut-count=" + std::to_string(c.count)})
      args.insert(args.end(), {"-o", o});
    args.push_back(raster.string());
    const auto printed = Vtx52(args);
    ASSERT_EQ(printed.exit_code, 0) << printed.err;
    std::ifstream in(dir_ / "print.bin", std::ios::binary);
    const std::string cli{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(CutsOf(cli, "cli-" + tag), c.cuts) << "vtx52 print";

    // CUPS passes the job options as one space-separated argument.
    const std::string options =
        "PageSize=" + paper_->keyword + " VTX52CutControl=" + OnOff(c.cut, true) +
        " VTX52CutFirst=" + OnOff(c.first, true) + " VTX52CutLast=" + OnOff(c.last, true) +
        " VTX52CutBetween=" + PpdBetween(c.between) + " VTX52CutCount=" + std::to_string(c.count);
    // Filter arguments in CUPS order: job id, user, title, copies, options and file. Copies come
    // as an argument here, not as an option.
    const auto filtered = RunProgram({(kBin / "rastertovtx52").string(), "11", "user", "label",
                                      std::to_string(c.copies), options, raster.string()},
                                     Env());
    ASSERT_EQ(filtered.exit_code, 0) << filtered.err;
    // The filter writes its stream to standard output, and the printer must cut it the same way as
    // the command line's print.
    EXPECT_EQ(CutsOf(filtered.out, "cups-" + tag), c.cuts) << "rastertovtx52";
  }
}

}  // namespace
}  // namespace vtx52::testing
