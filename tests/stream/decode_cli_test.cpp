// vtx52 decode, run as a program: exit codes, the check's fault line, JSON and PNG output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "stream_fixture.h"

// Passed to posix_spawn so the child runs with this test's environment.
extern char** environ;

namespace vtx52::stream {
namespace {

namespace fs = std::filesystem;
using testing::StreamMaker;
using testing::V;

// Status stays -1 when the spawn fails or the child does not exit normally.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// An unopened file gives an empty string, so a run that never wrote output reads as empty.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DecodeCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer.
    std::string d = (fs::temp_directory_path() / "vtx52-decode-XXXXXX").string();
    ASSERT_NE(mkdtemp(d.data()), nullptr);
    dir_ = d;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const char* name, const std::vector<std::uint8_t>& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  // argv holds pointers into args, which lives until the call returns. The stdout and stderr files
  // are truncated on each run, so one run's output never mixes with the previous run's.
  Result Run(std::vector<std::string> args) {
    args.insert(args.begin(), {std::string(VTX52_BIN_DIR) + "/vtx52", "decode"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Result r;
    // posix_spawn runs argv[0] as a path, without a search of PATH.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
  }

  fs::path dir_;
};

StreamMaker OnePage() {
  StreamMaker s;
  // One page: job header, page setup, copies, a CMYK header for two blocks, two blocks around a
  // blank count, then the page end and the job end.
  s.Cmd('K', {1}).Page(2).Count('n', 1).Header("CMYK", 2);
  s.Block({0xF0, 0x0F}).Count('E', 2).Block({0xFF, 0xFF}).End(1).End(2);
  return s;
}

TEST_F(DecodeCli, ListsChecksAndDrawsAStream) {
  const fs::path good = Write("good.prn", OnePage().bytes());
  Result r = Run({good.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("00000005  p  page setup kind=1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("page 1: 16 x 1 dots"), std::string::npos) << r.out;

  r = Run({"--check", good.string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("well formed, 9 commands, 1 pages"), std::string::npos) << r.out;

  r = Run({"--json", good.string()});
  EXPECT_EQ(r.status, 0);
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["pages"][0]["dots"]["K"], 16);
  EXPECT_EQ(j["commands"][5]["blocks"], 2);

  const fs::path pictures = dir_ / "planes";
  r = Run({"--planes", pictures.string(), good.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* name : {"page-1.png", "page-1-C.png", "page-1-M.png", "page-1-K.png"})
    EXPECT_TRUE(fs::exists(pictures / name)) << name;
}

TEST_F(DecodeCli, ReportsTheFirstFaultWithItsOffset) {
  auto bytes = OnePage().bytes();
  // Sixty bytes stop inside the 'u' command, which begins at offset 57, the offset the fault
  // names.
  bytes.resize(60);  // inside the 'u' command
  const fs::path cut = Write("cut.prn", bytes);
  Result r = Run({"--check", cut.string()});
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("fault at offset 57: stream ends early"), std::string::npos) << r.err;
  r = Run({"--check", "--json", cut.string()});
  EXPECT_EQ(nlohmann::json::parse(r.out)["fault"]["offset"], 57);
}

// The same fault is malformed input (4) however it is asked for; a missing file is not found
// (3) and a folder or pipe is no readable stream (4).
TEST_F(DecodeCli, ExitCodesFollowTheInputNotTheOutputFormat) {
  auto bytes = OnePage().bytes();
  bytes.resize(60);
  const std::string cut = Write("cut.prn", bytes).string();
  fs::create_directory(dir_ / "folder.prn");
  ASSERT_EQ(::mkfifo((dir_ / "pipe.prn").c_str(), 0600), 0);
  // An empty "says" always matches, so those cases check only the exit status.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } kCases[] = {
      {{cut}, 4, ""},
      {{"--check", cut}, 4, "fault at offset 57"},
      {{"--json", cut}, 4, ""},
      {{"--check", "--json", cut}, 4, ""},
      {{(dir_ / "missing.prn").string()}, 3, "no such file"},
      {{(dir_ / "folder.prn").string()}, 4, "is a directory"},
      {{"--check", (dir_ / "pipe.prn").string()}, 4, "is not a regular file"},
  };
  for (const auto& c : kCases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST_F(DecodeCli, JsonWritesBytesThatAreNotTextEscaped) {
  StreamMaker s;
  // Letters 0x80 and 0xFF still list without error, but the strict check rejects them with a
  // reason naming 0x80.
  s.Cmd('K', {1}).Cmd(static_cast<char>(0x80), {}).Cmd(static_cast<char>(0xFF), {2});
  const fs::path file = Write("letters.prn", s.bytes());
  Result r = Run({"--json", file.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["commands"][1]["letter"], "\\x80");
  EXPECT_EQ(j["commands"][2]["letter"], "\\xFF");
  r = Run({"--check", "--json", file.string()});
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(nlohmann::json::parse(r.out)["fault"]["reason"].get<std::string>().find("0x80"),
            std::string::npos);
}

TEST_F(DecodeCli, CheckFindsAPageLongerThanItsPaper) {
  // A 4 x 6 in label at 1200 dpi whose blank count lost its high byte's meaning: 0x0003 became
  // 0x0103, and the page grew to 30,000 lines.
  V setup(40, 0);
  // Only the listed fields are set; every other byte of the 40-byte setup stays zero.
  setup[1] = 3;
  StoreBe16(setup.data() + 2, 7200);
  StoreBe16(setup.data() + 12, 4660);
  StoreBe16(setup.data() + 18, 584);
  StoreBe16(setup.data() + 30, 1200);
  StoreBe16(setup.data() + 32, 1200);
  StreamMaker s;
  s.Cmd('K', {1}).Cmd('p', setup).Header("K", 584 * 114).Count('E', 0x0103).End(1).End(2);
  const fs::path file = Write("long.prn", s.bytes());
  Result r = Run({"--check", file.string()});
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("page 1 runs past its paper"), std::string::npos) << r.out << r.err;
}

}  // namespace
}  // namespace vtx52::stream
