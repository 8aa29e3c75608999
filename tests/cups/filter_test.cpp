// rastertovtx52 run directly, as CUPS runs it but without cupsd: its command stream equals
// `vtx52 print` of the same raster on the same printer, and bad calls fail with an ERROR line.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "label_fixture.h"
#include "run_program.h"
#include "vtx52/cups/printer_model.h"
#include "vtx52/platform/spooler.h"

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

// Colour and black only are choices of one option table: the command line's color=... and the
// PPD's ColorModel=... (or lp's print-color-mode=...) make the same stream, also when the
// printer's default settings are black only, as the colour page sets them.
TEST_F(FilterRun, ColourModeStreamsEqualVtx52Print) {
  struct Case {
    const char* cli;
    std::vector<std::string> cups;
  };
  const Case kCases[] = {
      {"color=black", {"ColorModel=BlackOnly", "print-color-mode=monochrome"}},
      {"color=color", {"ColorModel=RGB", "print-color-mode=color"}},
  };
  for (const bool black_default : {false, true}) {
    if (black_default) {
      platform::SpoolerOptions options;
      options.state_dir = dir_ / "store";
      auto spooler = platform::Spooler::Open(options);
      ASSERT_TRUE(spooler);
      auto printer = spooler->OpenPrinter("blx", platform::Access::kAdminister);
      ASSERT_TRUE(printer);
      auto info = printer->GetInfo();
      ASSERT_TRUE(info && info->devmode && info->devmode->size() == kDevmodeSize);
      std::vector<std::uint8_t> record = *info->devmode;
      const DevmodeView v(record.data());
      v.set_monoTint(1);
      v.set_tintSelect(255);
      v.set_planeCount(1);
      ASSERT_TRUE(printer->SetDefaultDevmode(std::span<const std::uint8_t>(record)));
    }
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.cli) + (black_default ? ", black only by default" : ""));
      fs::remove(dir_ / "print.bin");
      const auto printed =
          Vtx52({"print", "-p", "blx", "-q", "-o", "paper=" + std::to_string(paper_key_), "-o",
                 c.cli, raster_.string()});
      ASSERT_EQ(printed.exit_code, 0) << printed.err;
      const std::string expected = ReadBytes(dir_ / "print.bin");
      ASSERT_GT(expected.size(), 1000u);
      for (const auto& option : c.cups) {
        const auto r =
            Filter({"9", "user", "label", "1", option, raster_.string()}, {"PRINTER=blx"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.out == expected)
            << option << ": filter " << r.out.size() << " bytes, vtx52 print " << expected.size();
      }
    }
  }
}

// The cutter options of the command line reach each page's page-end command, as the PPD's do.
TEST_F(FilterRun, CutOptionsReachThePageEndCommand) {
  struct Case {
    std::vector<std::string> cli;
    std::string ppd;
    std::array<std::uint8_t, 2> flags;  // of pages 1 and 2
  };
  const Case kCases[] = {
      {{"cut=off"}, "VTX52CutControl=False", {0x00, 0x00}},
      // Before the first label, and every second label: page 1 opens, page 2 cuts.
      {{"cut=on", "cut-first=on", "cut-last=off", "cut-between=every-n", "cut-count=2"},
       "VTX52CutControl=True VTX52CutFirst=True VTX52CutLast=False VTX52CutBetween=EveryN "
       "VTX52CutCount=2",
       {0x01, 0x02}},
      // After every label and after the last one; but the test's short label (under the
      // cutter's 38.1 mm with its gap) is cut only with the next one, every second label.
      {{"cut=on", "cut-first=off", "cut-last=on", "cut-between=every-n", "cut-count=1"},
       "VTX52CutControl=True VTX52CutFirst=False VTX52CutLast=True VTX52CutBetween=EveryN "
       "VTX52CutCount=1",
       {0x04, 0x06}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ppd);
    fs::remove(dir_ / "print.bin");
    std::vector<std::string> args = {"print", "-p", "blx",
                                     "-q",    "-o", "paper=" + std::to_string(paper_key_)};
    for (const auto& o : c.cli) args.insert(args.end(), {"-o", o});
    args.push_back(raster_.string());
    const auto printed = Vtx52(args);
    ASSERT_EQ(printed.exit_code, 0) << printed.err;
    const std::string bytes = ReadBytes(dir_ / "print.bin");
    const auto decoded = stream::DecodeAll(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, {.strict = true});
    ASSERT_FALSE(decoded.fault) << decoded.fault->reason;
    ASSERT_EQ(decoded.pages.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      ASSERT_TRUE(decoded.pages[i].end) << "page " << i + 1;
      EXPECT_EQ(decoded.pages[i].end->flags, c.flags[i]) << "page " << i + 1;
    }
    const auto filtered =
        Filter({"10", "user", "label", "1", c.ppd, raster_.string()}, {"PRINTER=blx"});
    ASSERT_EQ(filtered.exit_code, 0) << filtered.err;
    EXPECT_TRUE(filtered.out == bytes) << "the filter's stream differs";
  }
}

// The names lp -o takes are accepted by vtx52 print and print what the own names print.
TEST_F(FilterRun, StandardOptionNamesPrintAsTheOwnNames) {
  const auto print = [&](const std::vector<std::string>& options) {
    fs::remove(dir_ / "print.bin");
    std::vector<std::string> args = {"print", "-p", "blx", "-q"};
    for (const auto& o : options) args.insert(args.end(), {"-o", o});
    args.push_back(raster_.string());
    const auto r = Vtx52(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return ReadBytes(dir_ / "print.bin");
  };
  const std::string paper = "paper=" + std::to_string(paper_key_);
  const std::string own = print({paper, "color=black", "resolution=600", "orientation=portrait",
                                 "fit=fit", "copies=2", "media=1"});
  ASSERT_GT(own.size(), 1000u);
  const std::string standard = print(
      {"media=" + std::to_string(paper_key_), "print-color-mode=monochrome", "print-quality=normal",
       "orientation-requested=3", "print-scaling=fit", "copies=2", "media-type=1"});
  EXPECT_TRUE(standard == own) << standard.size() << " and " << own.size() << " bytes";
}

// The help of vtx52 print is made from the option table: names, values, standard names and
// the defaults of a new printer.
TEST_F(FilterRun, PrintHelpListsTheOptionTable) {
  const auto help = Vtx52({"print", "--help"});
  ASSERT_EQ(help.exit_code, 0) << help.err;
  for (const char* line :
       {"cut-between=none|every-n|each-copy-set|each-copy-set-every-n", "cut-count=1..9999",
        "color=color|black|mono  (also print-color-mode)",
        "fit=auto|fit|actual|fill  (also print-scaling)", "media-tracking=continuous|gap|mark",
        "Halftoning; default: joint", "Cutter; default: off"})
    EXPECT_NE(help.out.find(line), std::string::npos) << line << "\n" << help.out;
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
    EXPECT_EQ(page.setup.xResolution(), 600);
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

// A pipe that the filter reads as standard input, fed by a thread that never closes it while the
// test runs: the filter cannot wait for its end and must decide from what it got.
class OpenPipe {
 public:
  OpenPipe(const fs::path& path, std::string bytes) : path_(path), bytes_(std::move(bytes)) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Read and write, so that opening it never waits and it never reports its end.
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    thread_ = std::thread([this] { Feed(); });
  }
  ~OpenPipe() {
    done_ = true;
    thread_.join();
    ::close(fd_);
  }

 private:
  void Feed() {
    std::size_t at = 0;
    while (!done_ && at < bytes_.size()) {
      const ssize_t n = ::write(fd_, bytes_.data() + at, bytes_.size() - at);
      if (n > 0) at += static_cast<std::size_t>(n);
      pollfd p{fd_, POLLOUT, 0};
      if (n <= 0) ::poll(&p, 1, 20);
    }
  }
  fs::path path_;
  std::string bytes_;
  int fd_ = -1;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The first page header's `field` in a raster written on this machine (its own byte order).
void SetHeaderWord(std::string& raster, std::size_t field, std::uint32_t value) {
  std::memcpy(raster.data() + 4 + field, &value, sizeof value);
}

// Standard input is read page by page: input that is not raster is refused at its first bytes,
// a page that declares more than a page may hold is refused at its header, and bytes after the
// last page that are not a page header fail the job rather than quietly dropping what they held.
TEST_F(FilterRun, StandardInputIsTakenPageByPageNotToItsEnd) {
  const std::string label = ReadBytes(raster_);
  std::string huge = label;
  SetHeaderWord(huge, offsetof(cups_page_header2_t, cupsHeight), 0x7FFFFFFF);
  struct Case {
    const char* what;
    std::string input;
    int exit_code;
    std::string says;
  } cases[] = {
      {"zeros", std::string(256 * 1024, '\0'), 1, "not CUPS raster"},
      {"text", "%!PS-Adobe-3.0\nshowpage\n", 1, "not CUPS raster"},
      {"a page too large", huge, 1, "more than a page may hold"},
      {"pages then bytes that are no raster", label + std::string(4096, 'x'), 1,
       "bytes after page 2 are not a page header"},
  };
  const std::vector<std::string> env = {"PRINTER=blx"};
  int n = 0;
  for (const auto& c : cases) {
    const fs::path fifo = dir_ / ("input-" + std::to_string(n++));
    OpenPipe pipe(fifo, c.input);
    ProgramOptions o = Env(env);
    o.stdin_file = fifo;
    o.timeout = std::chrono::seconds(30);
    auto args =
        std::vector<std::string>{(kBin / "rastertovtx52").string(), "9", "user", "label", "1", ""};
    const auto r = RunProgram(args, o);
    EXPECT_FALSE(r.timed_out) << c.what;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
  }
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find("rastertovtx52-"), std::string::npos)
        << e.path() << " was left behind";
}

// CUPS cancels a job with SIGTERM; the filter's temporary folder goes with it.
TEST_F(FilterRun, CancelledFilterLeavesNoTemporaryFolder) {
  const std::string label = ReadBytes(raster_);
  const fs::path fifo = dir_ / "input";
  OpenPipe pipe(fifo, label.substr(0, label.size() / 3));  // the first page, cut short
  ProgramOptions o = Env({"PRINTER=blx"});
  o.stdin_file = fifo;
  const pid_t pid = StartProgram({(kBin / "rastertovtx52").string(), "9", "user", "label", "1", ""},
                                 dir_ / "log", o);
  ASSERT_GT(pid, 0);
  const auto work_dirs = [&] {
    int found = 0;
    for (const auto& e : fs::directory_iterator(dir_))
      found += e.path().filename().string().starts_with("rastertovtx52-");
    return found;
  };
  for (int i = 0; i < 500 && work_dirs() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(work_dirs(), 1) << ReadBytes(dir_ / "log");
  // Wait until the copy has the bytes so far, then cancel.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(StopProgram(pid, std::chrono::seconds(10)));
  EXPECT_EQ(work_dirs(), 0) << ReadBytes(dir_ / "log");
}

// Copies above what the printer takes are cut once, and the PAGE lines report the copies that
// the stream carries.
TEST_F(FilterRun, CopiesReportedAreTheCopiesSent) {
  const auto r = Filter({"10", "user", "label", "65536", "", raster_.string()}, {"PRINTER=blx"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto decoded = stream::DecodeAll(
      {reinterpret_cast<const std::uint8_t*>(r.out.data()), r.out.size()}, {.strict = true});
  ASSERT_FALSE(decoded.fault) << decoded.fault->reason;
  ASSERT_EQ(decoded.pages.size(), 2u);
  const int sent = decoded.pages[0].copies;
  EXPECT_GT(sent, 1);
  EXPECT_LT(sent, 32767);
  for (int page : {1, 2})
    EXPECT_NE(r.err.find("PAGE: " + std::to_string(page) + " " + std::to_string(sent) + "\n"),
              std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace vtx52::testing
