// The real vtx52-printer program: serving, control client, clean stop, one-shot printing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "server_fixture.h"
#include "spawn_helper.h"
#include "vtx52/devinfo.h"

namespace vtx52::printer {
namespace {

using namespace testing;

// Path of the server program in the build's binary directory.
const std::string kProgram = std::string(VTX52_BIN_DIR) + "/vtx52-printer";

// The child's standard output and error both go to out_file, which is truncated on each start.
pid_t Start(const std::vector<std::string>& args, const std::filesystem::path& out_file) {
  return testing::Start(kProgram, args, out_file);
}

// Returns the exit code, or -1 when the program failed to start or did not exit normally.
int RunProgram(const std::vector<std::string>& args, const std::filesystem::path& out_file) {
  return Wait(Start(args, out_file));
}

// A status query on its own session.
std::string Status(std::uint16_t port) {
  // ConnectTo's result is not checked: a failed connect returns -1, and the following calls then
  // fail, leaving an empty reply.
  const int fd = ConnectTo(port);
  const char req[] = "STATUS\n";
  ::send(fd, req, sizeof req - 1, MSG_NOSIGNAL);
  std::string reply;
  char buf[4096];
  ::shutdown(fd, SHUT_WR);
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
    reply.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  // The first line of the reply is dropped and the rest returned. A reply without a newline gives
  // an empty string.
  const auto nl = reply.find('\n');
  return nl == std::string::npos ? "" : reply.substr(nl + 1);
}

// Returns an empty vector when the device information has no template for this id.
ByteVec Template(const devinfo::DeviceInfo& info, int id) {
  const auto t = info.Template(static_cast<std::uint32_t>(id));
  return t ? ByteVec(t->begin(), t->end()) : ByteVec{};
}

class Program : public ::testing::Test {
 protected:
  // Every test of this fixture is skipped when the device information file is missing from the
  // binary directory.
  void SetUp() override {
    if (!std::filesystem::exists(std::string(VTX52_BIN_DIR) + "/libvtx52di.dif"))
      GTEST_SKIP() << "the device information file is not part of this build";
  }
  TempDir dir_;
};

// The real server runs on a port the system picks. The test sends a setting job and a cleaning
// job, raises faults through ctl, and stops the server with SIGTERM. It then checks that the
// control socket is gone, that ctl status exits 3, and that the setting persisted in state.json.
TEST_F(Program, ServesSettingAndOperationJobsAndStopsOnSigterm) {
  const auto info = devinfo::DeviceInfo::Open();
  ASSERT_TRUE(info);
  const std::string state = (dir_.path() / "state").string();
  const auto port_file = dir_.path() / "port";
  // With port 0 the number is known only from port_file, so the file is polled for before being
  // read.
  const pid_t pid = Start({"serve", "--port", "0", "--port-file", port_file.string(), "--state-dir",
                           state, "--page-ms", "0"},
                          dir_.path() / "serve.log");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(port_file); }));
  const auto port = static_cast<std::uint16_t>(std::stoi(ReadFile(port_file)));

  // A setting job made of the real templates: sleep timer 7 minutes, then store.
  ByteVec job = Template(*info, 6000);
  Append(job, Template(*info, 6024));
  Append(job, {2, 0});
  Append(job, Template(*info, 7000));
  Append(job, {7, 0, 0, 60});
  Append(job, Template(*info, 7014));
  SendJob(port, job);
  // The explicit length of 9 keeps the embedded NUL bytes, which would otherwise end the string.
  const std::string utl_sleep_7 = std::string("UTL:\x00\x00\x1e\x3f\x07", 9);
  // The server log is shown if the setting never appears in the status.
  ASSERT_TRUE(WaitUntil([&] { return Status(port).find(utl_sleep_7) != std::string::npos; }))
      << ReadFile(dir_.path() / "serve.log");

  // A cleaning: operation command selector 2.
  ByteVec clean = Template(*info, 6000);
  Append(clean, Template(*info, 6029));
  SendJob(port, clean);
  EXPECT_TRUE(WaitUntil([&] { return Status(port).find("PRG:") != std::string::npos; }));
  EXPECT_TRUE(
      WaitUntil([&] { return Status(port).find("END:\x01\x02\x81") != std::string::npos; }, 6));

  EXPECT_EQ(
      RunProgram({"ctl", "--state-dir", state, "fault", "cover-open"}, dir_.path() / "ctl.log"), 0);
  // The explicit length keeps the trailing NUL, so the match covers all six bytes.
  EXPECT_NE(Status(port).find(std::string("DOC:\x02\x00", 6)), std::string::npos);
  // A fault name ctl does not know makes it exit 2 and write "unknown fault" to its log.
  EXPECT_EQ(
      RunProgram({"ctl", "--state-dir", state, "fault", "lightning"}, dir_.path() / "ctl.log"), 2);
  EXPECT_NE(ReadFile(dir_.path() / "ctl.log").find("unknown fault"), std::string::npos);

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(Wait(pid), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "state" / "control.sock"));
  EXPECT_EQ(RunProgram({"ctl", "--state-dir", state, "status"}, dir_.path() / "ctl.log"), 3);
  EXPECT_NE(ReadFile(dir_.path() / "state" / "state.json").find("\"sleep_minutes\": 7"),
            std::string::npos);
}

// One-shot printing of a file. A truncated stream exits 4 and reports its offset. A missing file
// exits 3. A good file with --scale 2 exits 0 and writes its page. A port that is not a number
// makes serve exit 2.
TEST_F(Program, PrintsOneStreamOrRefusesItWithItsOffset) {
  const std::string state = (dir_.path() / "state").string();
  const auto bad = dir_.path() / "bad.prn";
  const auto good = dir_.path() / "good.prn";
  {
    ByteVec s = Job(OnePage());
    // bad.prn gets only the first 30 bytes of the job.
    std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(s.data()), 30);
    std::ofstream(good, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
  }
  const auto log = dir_.path() / "print.log";
  EXPECT_EQ(RunProgram({"print", bad.string(), "--state-dir", state}, log), 4);
  EXPECT_NE(ReadFile(log).find("refused at offset"), std::string::npos) << ReadFile(log);
  EXPECT_EQ(
      RunProgram({"print", (dir_.path() / "missing.prn").string(), "--state-dir", state}, log), 3);
  EXPECT_EQ(RunProgram({"print", good.string(), "--state-dir", state, "--scale", "2"}, log), 0)
      << ReadFile(log);
  EXPECT_TRUE(
      std::filesystem::exists(dir_.path() / "state" / "out" / "job-000001" / "page-001.png"));
  EXPECT_EQ(RunProgram({"serve", "--port", "x"}, log), 2);
}

}  // namespace
}  // namespace vtx52::printer
