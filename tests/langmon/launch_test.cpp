// Starting the status monitor for the user who printed: never without a session of that user,
// and from root as that user, inside the user's session.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "vtx52/langmon/mailslot.h"
#include "vtx52/langmon/monitor_launch.h"
#include "vtx52/langmon/monitor_names.h"

namespace vtx52::langmon {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary directory, passed as the last argument to FindUserSession and
// StartStatusMonitor as the root where a per-user folder named by the uid is looked for; TearDown
// removes it and clears VTX52_RUN_DIR.
class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vtx52-launch-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so it needs the string's writable buffer; on failure
    // it returns null and the test stops.
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    dir_ = pattern;
  }
  void TearDown() override {
    ::unsetenv("VTX52_RUN_DIR");
    // The error_code overload keeps a failed removal from throwing inside TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(LaunchTest, NoSessionOfTheUserStartsNothing) {
  // No folder for this uid exists under the fresh dir_, so no session can be found: root uses
  // 65534, any other user uses its own uid plus one.
  const uid_t other = ::geteuid() == 0 ? 65534 : ::geteuid() + 1;
  std::string why;
  EXPECT_FALSE(FindUserSession(other, dir_));
  // The command line is "printer;port;mode;", and the failure must come with a reason in why.
  EXPECT_FALSE(StartStatusMonitor(fs::path(VTX52_BIN_DIR) / "lm_receiver", "label;null:;lmex;",
                                  other, &why, dir_));
  EXPECT_FALSE(why.empty());
}

TEST_F(LaunchTest, ARuntimeDirectoryOthersCanWriteIsNoSession) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_TRUE(nobody);
  const auto runtime = dir_ / std::to_string(nobody->pw_uid);
  fs::create_directory(runtime);
  ASSERT_EQ(::chown(runtime.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  // A world-writable folder (0777) is refused; the same folder at 0700 is accepted, and the
  // session's environment then points XDG_RUNTIME_DIR at it.
  ASSERT_EQ(::chmod(runtime.c_str(), 0777), 0);
  EXPECT_FALSE(FindUserSession(nobody->pw_uid, dir_));
  ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
  const auto session = FindUserSession(nobody->pw_uid, dir_);
  ASSERT_TRUE(session);
  EXPECT_NE(std::find(session->environment.begin(), session->environment.end(),
                      "XDG_RUNTIME_DIR=" + runtime.string()),
            session->environment.end());
}

TEST_F(LaunchTest, RootStartsTheMonitorAsTheUserInItsSession) {
  if (::geteuid() != 0) GTEST_SKIP() << "starting a program as another user needs root";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_TRUE(nobody);
  const uid_t uid = nobody->pw_uid;
  ::chmod(dir_.c_str(), 0755);
  // dir_ was opened to 0755 above because mkdtemp makes it 0700, and a process running as uid has
  // to pass through it.
  const auto runtime = dir_ / std::to_string(uid);
  fs::create_directory(runtime);
  ASSERT_EQ(::chown(runtime.c_str(), uid, nobody->pw_gid), 0);
  ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
  // The session's bus.
  const int bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying at most size-1 bytes into the zeroed address keeps sun_path terminated even if the
  // path is cut short.
  std::strncpy(address.sun_path, (runtime / "bus").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(bus, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const auto run_dir = runtime / "vtx52";
  ::setenv("VTX52_RUN_DIR", run_dir.c_str(), 1);

  std::string why;
  const auto pid = StartStatusMonitor(fs::path(VTX52_BIN_DIR) / "lm_receiver", "label;null:;lmex;",
                                      uid, &why, dir_);
  ASSERT_TRUE(pid) << why;
  const auto log = run_dir / "receiver.log";
  std::string text;
  // Rereads the whole log every 25 ms, for up to 400 tries (10 s), until it holds one complete
  // line.
  for (int i = 0; i < 400 && text.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream in(log);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The pid in the line must equal the returned one, so the started process is the receiver
  // itself, running as uid.
  EXPECT_NE(text.find("start pid=" + std::to_string(*pid) + " uid=" + std::to_string(uid) +
                      " mode=lmex printer=label port=null: runtime=" + runtime.string()),
            std::string::npos)
      << text;
  // Root may still tell it to close.
  EXPECT_TRUE(SendMonitorMessage(MailslotPath(run_dir, "label", "null:"),
                                 {MonitorMessageType::kClose, 0, "", "", false}, &why))
      << why;
  // Signal 0 only checks that the process still exists; this waits up to 10 s for it to go.
  for (int i = 0; i < 400 && ::kill(*pid, 0) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_NE(::kill(*pid, 0), 0) << "the monitor did not close";
  ::close(bus);
}

}  // namespace
}  // namespace vtx52::langmon
