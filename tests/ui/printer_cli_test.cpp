// vtx52 printer, run as the real program against a fresh state directory.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "../platform/temp_state.h"

// environ is read so the child starts from this process's environment.
extern char** environ;

namespace {

struct Outcome {
  // code stays -1 when the pipe or the spawn fails, or when the child does not exit normally, for
  // example if a signal ends it.
  int code = -1;
  std::string out;  // stdout and stderr together
};

// Runs bin/vtx52 with `args`, VTX52_STATE_DIR set to `state` and the `extra` variables.
Outcome Vtx52(const std::string& state, std::vector<std::string> args,
              std::vector<std::string> extra = {}) {
  // The state directory comes first, then the extra variables. The parent's variables are copied
  // after them except for any starting with VTX52_, so a setting in the developer's shell cannot
  // override or duplicate the ones a test chooses.
  std::vector<std::string> env_strings = {"VTX52_STATE_DIR=" + state};
  env_strings.insert(env_strings.end(), extra.begin(), extra.end());
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("VTX52_", 0) != 0) env_strings.push_back(*e);
  // These arrays hold pointers into env_strings, program and args, which all live until
  // posix_spawn has copied them.
  std::vector<char*> env, argv;
  for (auto& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);
  std::string program = std::string(VTX52_BIN_DIR) + "/vtx52";
  argv.push_back(program.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout and stderr both go to the pipe's write end, and the child closes its copy
  // of the read end.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  Outcome run;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0)
    run.out.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  // If the spawn failed, the read loop still ends, because no write end is left open, and code
  // stays -1.
  if (rc == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.code = WEXITSTATUS(status);
  return run;
}

class PrinterCliTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = vtx52::platform::testing::MakeTempDir(); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The program is pointed at dir_/state, and TearDown removes dir_ with everything the run left
  // in it.
  std::string state() const { return (dir_ / "state").string(); }
  std::filesystem::path dir_;
};

TEST_F(PrinterCliTest, ManagesAPrinterFromAddToRemove) {
  const std::string out = "file:" + (dir_ / "out.prn").string();
  struct Step {
    std::vector<std::string> args;
    int code;
    const char* shows;
  } steps[] = {
      {{"printer", "add", "lab", "--port", out}, 0, "Added printer \"lab\""},
      {{"printer", "add", "lab", "--port", "null:"}, 1, "already exists"},
      {{"printer", "add", "bad", "--port", "lpt1:"}, 2, "\"lpt1:\""},
      {{"printer", "list"}, 0, "lab\tfile:"},
      {{"printer", "show", "lab"}, 0, "  paper:           \"Die-cut Label"},
      {{"printer", "show", "--raw", "lab"}, 0, "APUI_DWBUTTONFLG [dword, 4 bytes]"},
      {{"printer", "show", "nobody"}, 3, "no printer named \"nobody\""},
      {{"printer", "data", "set", "lab", "APUI_BSCALING", "0x10"}, 0, ""},
      {{"printer", "data", "get", "lab", "APUI_BSCALING"}, 0, "16 (0x00000010)"},
      {{"printer", "data", "set", "lab", "APUI_BSCALING", "-1"}, 2, "is not a dword value"},
      {{"printer", "data", "get", "lab", "APUI_BSCALING"}, 0, "16 (0x00000010)"},
      {{"printer", "data", "set", "lab", "APUI_REGPOSITION", "01:02:03", "--type", "binary"},
       0,
       ""},
      {{"printer", "data", "get", "lab", "APUI_REGPOSITION"}, 0, "01 02 03"},
      {{"printer", "data", "delete", "lab", "APUI_REGPOSITION"}, 0, ""},
      {{"printer", "data", "get", "lab", "APUI_REGPOSITION"}, 3, "has no value"},
      {{"printer", "defaults", "lab"}, 0, "dmDriverExtra = 1164"},
      {{"printer", "remove", "lab"}, 0, "Removed printer"},
      {{"printer", "remove", "lab"}, 3, "no printer named"},
      {{"printer"}, 2, ""},
  };
  // A step whose expected text is "" always matches, so only its exit code is really checked.
  for (const auto& s : steps) {
    const Outcome run = Vtx52(state(), s.args);
    std::string line;
    for (const auto& a : s.args) line += a + " ";
    EXPECT_EQ(run.code, s.code) << line << "\n" << run.out;
    EXPECT_NE(run.out.find(s.shows), std::string::npos) << line << "\n" << run.out;
  }
}

// Without the device information the printer is not left behind half installed.
TEST_F(PrinterCliTest, FailedInstallationLeavesNoPrinter) {
  // The device information file is pointed at a path that does not exist, so the installation
  // cannot complete. The following list then shows that no "lab" entry was kept.
  const Outcome add = Vtx52(state(), {"printer", "add", "lab", "--port", "null:"},
                            {"VTX52_DIF_PATH=" + (dir_ / "missing.dif").string()});
  EXPECT_EQ(add.code, 1) << add.out;
  EXPECT_NE(add.out.find("installing \"lab\" failed"), std::string::npos) << add.out;
  const Outcome list = Vtx52(state(), {"printer", "list"});
  EXPECT_EQ(list.code, 0);
  EXPECT_EQ(list.out.find("lab"), std::string::npos) << list.out;
}

// What the driver reports about a printer installed from the real device information.
TEST_F(PrinterCliTest, CapsShowsWhatApplicationsAreTold) {
  // The printer is installed on the null: port from the real device information file, and every
  // step below queries it.
  ASSERT_EQ(Vtx52(state(), {"printer", "add", "lab", "--port", "null:"}).code, 0);
  struct Step {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int code;
    const char* shows;
  } steps[] = {
      {{"printer", "caps", "lab"}, {}, 0, "Resolutions: 600 x 600 dpi, 1200 x 1200 dpi"},
      {{"printer", "caps", "lab"}, {}, 0, "Bins: 7 \"Automatic\""},
      {{"printer", "caps", "nobody"}, {}, 3, "no printer named \"nobody\""},
      {{"printer", "caps"}, {}, 2, "NAME is required"},
      {{"printer", "caps", "lab"},
       {"VTX52_DIF_PATH=" + (dir_ / "missing.dif").string()},
       1,
       "device information file cannot be read"},
  };
  for (const auto& s : steps) {
    const Outcome run = Vtx52(state(), s.args, s.env);
    EXPECT_EQ(run.code, s.code) << run.out;
    EXPECT_NE(run.out.find(s.shows), std::string::npos) << run.out;
  }

  const Outcome run = Vtx52(state(), {"printer", "caps", "lab", "--json"});
  ASSERT_EQ(run.code, 0) << run.out;
  // stdout and stderr are captured together, so parsing the whole output also shows that --json
  // prints nothing besides the JSON.
  const auto caps = nlohmann::json::parse(run.out);
  EXPECT_EQ(caps["resolutions"], nlohmann::json::parse("[[600, 600], [1200, 1200]]"));
  EXPECT_EQ(caps["copies"], 999);
  EXPECT_EQ(caps["color_device"], true);
  EXPECT_EQ(caps["pages_per_side"], nlohmann::json::parse("[1, 2, 4]"));
  ASSERT_FALSE(caps["papers"].empty());
  ASSERT_FALSE(caps["media"].empty());
  // The default settings name the default paper, which is one of the printer's papers.
  bool listed = false;
  for (const auto& p : caps["papers"]) {
    EXPECT_GT(p["width_mm"].get<double>(), 0.0) << p;
    // media_ready has to equal the name of one of the listed papers.
    listed = listed || p["name"] == caps["media_ready"];
  }
  EXPECT_TRUE(listed) << caps["media_ready"];
}

}  // namespace
