// The language monitor and the status monitor, with the test receiver standing in for the status
// monitor program of the driver's directory: when it is started, what it is told, and when not.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <sstream>

#include "langmon_fixture.h"
#include "stream_fixture.h"
#include "vtx52/settings/printer_data_names.h"

extern char** environ;

namespace vtx52::langmon {
namespace {

using testing::DriverSettings;
namespace fs = std::filesystem;

class StatusMonitorTest : public testing::LanguageMonitorTest {
 protected:
  void SetUp() override {
    LanguageMonitorTest::SetUp();
    if (HasFatalFailure()) return;
    fs::create_symlink(fs::path(VTX52_BIN_DIR) / "lm_receiver", dir_ / "driver" / "vtx52sm");
    ::setenv("VTX52_RECEIVER_LOG", log().c_str(), 1);
    ::setenv("VTX52_RECEIVER_IDLE_MS", "5000", 1);
  }
  void TearDown() override {
    for (const pid_t pid : ReceiverPids()) ::kill(pid, SIGTERM);
    ::unsetenv("VTX52_RECEIVER_LOG");
    ::unsetenv("VTX52_RECEIVER_IDLE_MS");
    for (pid_t pid : started_) ::waitpid(pid, nullptr, 0);
    LanguageMonitorTest::TearDown();
  }
  fs::path log() const { return dir_ / "receiver.log"; }
  std::string port() const { return printer_->uri(); }

  void SetStartFlag(std::optional<std::uint32_t> value) {
    if (!value) {
      handle_->DeleteData(settings::names::kStatusMonitorStartFlag);
      return;
    }
    ASSERT_TRUE(handle_->SetDword(settings::names::kStatusMonitorStartFlag, *value));
  }

  std::vector<std::string> LogLines() const {
    std::istringstream in(testing::ReadFile(log()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Waits until the log holds a line that begins with `prefix`.
  bool WaitForLine(const std::string& prefix, int ms = 8000) const {
    for (int i = 0; i < ms / 25; ++i) {
      for (const auto& line : LogLines())
        if (line.starts_with(prefix)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  std::size_t Count(const std::string& prefix) const {
    std::size_t n = 0;
    for (const auto& line : LogLines()) n += line.starts_with(prefix);
    return n;
  }
  std::vector<pid_t> ReceiverPids() const {
    std::vector<pid_t> pids;
    for (const auto& line : LogLines())
      if (line.starts_with("start pid=")) pids.push_back(std::atoi(line.c_str() + 10));
    return pids;
  }
  // Starts the receiver as the user would, not for a job.
  void StartReceiver() {
    std::string program = (fs::path(VTX52_BIN_DIR) / "lm_receiver").string();
    std::string argument = std::string(testing::kPrinter) + ";" + port() + ";drex;";
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    started_.push_back(pid);
    ASSERT_TRUE(WaitForLine("start pid=")) << testing::ReadFile(log());
  }
  std::string JobLine(int type, std::uint32_t id, bool overlay, bool with_names = true) const {
    return "type=" + std::to_string(type) + " job=" + std::to_string(id) +
           " document=" + (with_names ? "label.pdf" : "") +
           " datatype=" + (with_names ? "RAW" : "") + " overlay=" + (overlay ? "1" : "0");
  }

  std::vector<pid_t> started_;
};

TEST_F(StatusMonitorTest, NoStartUnlessTheStartFlagIsZero) {
  for (const auto flag : {std::optional<std::uint32_t>(), std::optional<std::uint32_t>(1)}) {
    SetStartFlag(flag);
    const auto [id, ended] =
        Print(printer::testing::Job(printer::testing::OnePage()), DriverSettings());
    EXPECT_TRUE(ended) << spooler_->last_error().message;
  }
  EXPECT_FALSE(fs::exists(log()));
}

// When the driver's directory cannot be found there is no status monitor to start: the job start
// fails, no monitor runs, and the job's status text says why, with the printer's name, in the
// words of the device information file. The driver's record loses its directory after the port
// monitor started the document, so the language monitor itself is still found.
TEST_F(StatusMonitorTest, WithoutTheDriverDirectoryTheJobStartFailsAndTheJobSaysWhy) {
  SetStartFlag(0);
  script_.on_start = [this](std::uint32_t) {
    ASSERT_TRUE(spooler_->AddDriver({testing::kDriver, "libvtx52gi.so", "", "libvtx52lm.so"}))
        << spooler_->last_error().message;
  };
  const auto stream = printer::testing::Job(printer::testing::OnePage());
  const auto [id, ended] = Print(stream, DriverSettings());
  EXPECT_FALSE(ended);
  const std::string expected =
      std::string(testing::kPrinter) +
      ": The status monitor cannot be started because the printer driver's files were not found.";
  EXPECT_NE(handle_->last_error().message.find(expected), std::string::npos)
      << handle_->last_error().message;
  const auto job = handle_->GetJob(id);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->status_text, expected);
  EXPECT_EQ(job->status & (platform::kJobPrinted | platform::kJobError), platform::kJobError);
  EXPECT_FALSE(fs::exists(log()));
}

TEST_F(StatusMonitorTest, StartsTheMonitorForAJobAndTellsItStartAndEnd) {
  SetStartFlag(0);
  const auto [id, ended] =
      Print(printer::testing::Job(printer::testing::OnePage()), DriverSettings());
  EXPECT_TRUE(ended) << spooler_->last_error().message;
  ASSERT_TRUE(WaitForLine("type=1")) << testing::ReadFile(log());
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 3u) << testing::ReadFile(log());
  EXPECT_TRUE(lines[0].starts_with("start pid="));
  EXPECT_NE(lines[0].find(" mode=lmex printer=label port=" + port() + " "), std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[1], JobLine(0, id, false));
  EXPECT_EQ(lines[2], JobLine(1, id, false, false));
}

TEST_F(StatusMonitorTest, AJobOverAFormStartsTheMonitorInOverlayMode) {
  SetStartFlag(0);
  const auto [id, ended] = Print(printer::testing::Job(printer::testing::OnePage()),
                                 DriverSettings(0, DevmodeView::kOverlayPrint));
  EXPECT_TRUE(ended) << spooler_->last_error().message;
  ASSERT_TRUE(WaitForLine("type=1")) << testing::ReadFile(log());
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find(" mode=lmol "), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], JobLine(0, id, true));
  EXPECT_EQ(lines[2], JobLine(1, id, true, false));
}

TEST_F(StatusMonitorTest, ARunningMonitorIsToldWithoutASecondStart) {
  SetStartFlag(0);
  StartReceiver();
  // A setting command job is told like any other one while a monitor runs.
  const std::string command_job = "// *** Setting Command *** //";
  const std::uint32_t id = handle_->StartDoc({command_job, "RAW", DriverSettings()});
  const auto stream = printer::testing::Job(printer::testing::OnePage());
  ASSERT_EQ(handle_->Write(stream), stream.size());
  EXPECT_TRUE(handle_->EndDoc()) << handle_->last_error().message;
  ASSERT_TRUE(WaitForLine("type=1")) << testing::ReadFile(log());
  EXPECT_EQ(Count("start "), 1u);
  EXPECT_EQ(Count("type=0 job=" + std::to_string(id) + " document=" + command_job), 1u);
}

TEST_F(StatusMonitorTest, ACommandJobStartsNoMonitor) {
  SetStartFlag(0);
  const std::string command_job = "// *** Setting Command *** //";
  const std::uint32_t id = handle_->StartDoc({command_job, "RAW", DriverSettings()});
  const auto stream = printer::testing::Job(printer::testing::OnePage());
  ASSERT_EQ(handle_->Write(stream), stream.size());
  EXPECT_TRUE(handle_->EndDoc()) << handle_->last_error().message;
  EXPECT_NE(id, 0u);
  EXPECT_FALSE(fs::exists(log()));
}

// Document events that show the monitor on the user's side close the one the job would use.
TEST_F(StatusMonitorTest, DocEventModeThreeClosesTheMonitorAndStartsNone) {
  SetStartFlag(0);
  StartReceiver();
  const auto [id, ended] =
      Print(printer::testing::Job(printer::testing::OnePage()), DriverSettings(3));
  EXPECT_TRUE(ended) << spooler_->last_error().message;
  ASSERT_TRUE(WaitForLine("type=2")) << testing::ReadFile(log());
  int status = 0;
  EXPECT_EQ(::waitpid(started_.front(), &status, 0), started_.front());
  started_.clear();
  EXPECT_EQ(LogLines().back(), "type=2 job=0 document= datatype= overlay=0");
  EXPECT_EQ(Count("start "), 1u);
  EXPECT_EQ(Count("type=0"), 0u);
  EXPECT_NE(id, 0u);
}

}  // namespace
}  // namespace vtx52::langmon
