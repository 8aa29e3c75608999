// The printer store as the real vtx52 uses it: printer names that try to leave it, a store other
// users can change, a damaged store, no home folder, and what `printer remove` takes away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Holds the exit code, or -1 when the program could not be started or did not exit normally.
// Standard output and error share one pipe, so they arrive mixed in the order they were written.
struct Outcome {
  int code = -1;
  std::string out;  // standard output and error together
};

// Runs bin/vtx52 in `cwd` with this process's environment, less the variables that choose a
// state directory, plus `env`.
Outcome Vtx52(std::vector<std::string> args, std::vector<std::string> env, const fs::path& cwd) {
  // The caller's entries come first. HOME, XDG_DATA_HOME and VTX52_STATE_DIR are dropped, so no
  // inherited value can pick a store; with an empty env the program sees none of them.
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    if (!v.starts_with("VTX52_STATE_DIR=") && !v.starts_with("HOME=") &&
        !v.starts_with("XDG_DATA_HOME="))
      env.emplace_back(v);
  }
  std::string program = std::string(VTX52_BIN_DIR) + "/vtx52";
  std::vector<char*> argv = {program.data()}, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int fds[2];
  // The read loop below ends only when every write end is closed, so a child that kept one open
  // would hang the test. The dup2 actions give the child descriptors 1 and 2 without
  // close-on-exec.
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};  // a virtual printer must not inherit it
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // This glibc extension starts the child in cwd without changing this process's directory.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  Outcome run;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    run.out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  // When spawning failed, rc is non-zero and code stays -1 without waiting on a pid of 0.
  if (rc == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.code = WEXITSTATUS(status);
  return run;
}

// The first NUL-separated word of /proc/<pid>/cmdline is compared, so a pid that has exited (empty
// read) or now belongs to another program gives false and is not signalled.
bool Running(pid_t pid) {
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
  std::string first;
  std::getline(cmdline, first, '\0');
  return fs::path(first).filename() == "vtx52-printer";
}

class StoreEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vtx52-store-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the new folder's name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // A virtual printer a failed test left running is stopped by its pid.
    std::error_code ec;
    // The error_code overloads keep a missing folder from throwing. Printers are signalled before
    // remove_all deletes their pid files.
    for (const auto& e : fs::recursive_directory_iterator(dir_, ec))
      if (e.path().filename() == "pid") {
        std::ifstream in(e.path());
        pid_t pid = 0;
        if (in >> pid && pid > 0 && Running(pid)) ::kill(pid, SIGTERM);
      }
    fs::remove_all(dir_, ec);
  }
  Outcome Run(std::vector<std::string> args) const {
    // The store lives in dir_/state, and vtx52 runs with dir_ as its working directory.
    return Vtx52(std::move(args), {"VTX52_STATE_DIR=" + state().string()}, dir_);
  }
  fs::path state() const { return dir_ / "state"; }
  fs::path dir_;
};

TEST_F(StoreEndToEnd, PrinterNamesThatWouldLeaveTheStoreAreRefusedBeforeAnythingIsMade) {
  const fs::path outside = dir_ / "outside";
  // Parent and current folder, a relative escape, an absolute path, a slash, a newline and an
  // empty name must each fail with exit code 2 before any folder is made.
  const std::string names[] = {"..", ".", "../outside", outside.string(), "a/b", "a\nb", ""};
  for (const auto& name : names) {
    const Outcome run = Run({"printer", "add", name, "--virtual"});
    EXPECT_EQ(run.code, 2) << name << ": " << run.out;
    EXPECT_NE(run.out.find("printer name"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(outside)) << name;
    EXPECT_FALSE(fs::exists(state() / "virtual")) << name;
    EXPECT_FALSE(fs::exists(state() / "out")) << name;
  }
  EXPECT_EQ(Run({"printer", "list"}).out.find("virtual"), std::string::npos);
}

TEST_F(StoreEndToEnd, RemovingAVirtualPrinterStopsItAndRemovesItsFolder) {
  ASSERT_EQ(Run({"printer", "add", "Shelf", "--virtual"}).code, 0);
  const fs::path folder = state() / "virtual" / "Shelf";
  std::ifstream pid_file(folder / "pid");
  pid_t pid = 0;
  ASSERT_TRUE(pid_file >> pid);
  EXPECT_TRUE(Running(pid));
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const Outcome removed = Run({"printer", "remove", "shelf"});  // names ignore case
  EXPECT_EQ(removed.code, 0) << removed.out;
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(state() / "virtual"));
  // The loop checks up to 100 times, 20 ms apart (about two seconds), for the printer process to
  // be gone.
  for (int i = 0; i < 100 && Running(pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(Running(pid));
}

// The pages a virtual printer printed are the user's output, like a file port's file.
TEST_F(StoreEndToEnd, RemovingAVirtualPrinterKeepsThePagesItPrinted) {
  ASSERT_EQ(Run({"printer", "add", "shelf", "--virtual"}).code, 0);
  const fs::path folder = state() / "virtual" / "shelf";
  fs::create_directories(folder / "out" / "job-000001");
  std::ofstream(folder / "out" / "job-000001" / "page-001.png") << "a printed page";

  const Outcome removed = Run({"printer", "remove", "shelf"});
  EXPECT_EQ(removed.code, 0) << removed.out;
  EXPECT_NE(removed.out.find((folder / "out").string()), std::string::npos) << removed.out;
  EXPECT_TRUE(fs::exists(folder / "out" / "job-000001" / "page-001.png"));
  // symlink_status looks at the entry itself, so a dangling link left in the folder also counts as
  // present.
  for (const char* gone : {"pid", "port", "printer.log", "control.sock"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / gone))) << gone;
}

TEST_F(StoreEndToEnd, StoreOthersCanChangeIsRefusedUntilMended) {
  ASSERT_EQ(Run({"printer", "add", "lab", "--port", "null:"}).code, 0);
  // Mode 0777 lets other users write the store. The refusal uses exit code 5 and names the command
  // that mends it.
  ASSERT_EQ(::chmod(state().c_str(), 0777), 0);
  const Outcome refused = Run({"printer", "list"});
  EXPECT_EQ(refused.code, 5) << refused.out;
  EXPECT_NE(refused.out.find("chmod go-w " + state().string()), std::string::npos) << refused.out;
  ASSERT_EQ(::chmod(state().c_str(), 0700), 0);
  const Outcome mended = Run({"printer", "list"});
  EXPECT_EQ(mended.code, 0) << mended.out;
  EXPECT_NE(mended.out.find("lab"), std::string::npos) << mended.out;
}

TEST_F(StoreEndToEnd, EmptyStoreIsReportedAsDamaged) {
  ASSERT_EQ(Run({"printer", "add", "lab", "--port", "null:"}).code, 0);
  { std::ofstream truncate(state() / "spooler.db", std::ios::trunc); }
  // The database has just been truncated to zero bytes. Listing fails with exit code 4, and the
  // file is left at size 0, not rebuilt.
  const Outcome run = Run({"printer", "list"});
  EXPECT_EQ(run.code, 4) << run.out;
  EXPECT_NE(run.out.find("damaged"), std::string::npos) << run.out;
  EXPECT_EQ(fs::file_size(state() / "spooler.db"), 0u);
}

TEST_F(StoreEndToEnd, WithoutAHomeTheVariableToSetIsNamed) {
  // No env is passed, and Vtx52 strips HOME, XDG_DATA_HOME and VTX52_STATE_DIR, so no store
  // location is known. Nothing named var may appear in the working directory.
  const Outcome run = Vtx52({"printer", "list"}, {}, dir_);
  EXPECT_EQ(run.code, 2) << run.out;
  EXPECT_NE(run.out.find("VTX52_STATE_DIR"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(dir_ / "var"));
}

}  // namespace
