// The real vtx52-printer against hostile clients: text that is not UTF-8, pages that would take
// hours to draw, clients that never read, idle and dripping connections, jobs that add up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <chrono>

#include "server_fixture.h"
#include "spawn_helper.h"

namespace vtx52::printer {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

const std::string kProgram = std::string(VTX52_BIN_DIR) + "/vtx52-printer";

// A vtx52-printer serving on a private directory, stopped by its pid at the end.
class RunningPrinter {
 public:
  explicit RunningPrinter(std::vector<std::string> args, std::vector<std::string> env = {}) {
    const auto port_file = dir_.path() / "port";
    args.insert(args.begin(), {"serve", "--port", "0", "--port-file", port_file.string(),
                               "--state-dir", state_dir(), "--page-ms", "0"});
    pid_ = Start(kProgram, args, log(), env);
    if (pid_ > 0 && WaitUntil([&] { return std::filesystem::exists(port_file); }))
      port_ = static_cast<std::uint16_t>(std::stoi(ReadFile(port_file)));
  }
  ~RunningPrinter() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait(pid_);
    }
  }
  std::uint16_t port() const { return port_; }
  std::string state_dir() const { return (dir_.path() / "state").string(); }
  std::filesystem::path log() const { return dir_.path() / "serve.log"; }
  bool Alive() const { return pid_ > 0 && ::kill(pid_, 0) == 0; }
  // One control command through the program's own client: its exit code and reply.
  std::pair<int, std::string> Ctl(const std::vector<std::string>& words) const {
    std::vector<std::string> args = {"ctl", "--state-dir", state_dir()};
    args.insert(args.end(), words.begin(), words.end());
    const auto out = dir_.path() / "ctl.out";
    const int code = Wait(Start(kProgram, args, out));
    return {code, ReadFile(out)};
  }
  nlohmann::json Describe() const {
    const auto [code, reply] = Ctl({"status"});
    return code == 0 ? nlohmann::json::parse(reply) : nlohmann::json();
  }
  // SIGTERM, then the exit code (-1 when it had to be killed after `seconds`).
  int Stop(double seconds = 10) {
    ::kill(pid_, SIGTERM);
    const bool gone =
        WaitUntil([&] { return ::waitpid(pid_, &status_, WNOHANG) == pid_; }, seconds);
    if (!gone) return -1;
    pid_ = -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int status_ = 0;
  std::uint16_t port_ = 0;
};

// Sends "STATUS" on a session of its own; true when a whole answer comes within `seconds`.
bool StatusAnswered(std::uint16_t port, double seconds = 10) {
  const int fd = ConnectTo(port);
  if (fd < 0) return false;
  const char req[] = "STATUS\n";
  ::send(fd, req, sizeof req - 1, MSG_NOSIGNAL);
  std::string reply;
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  bool whole = false;
  while (!whole && Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    reply.append(buf, static_cast<std::size_t>(n));
    const auto nl = reply.find('\n');
    whole = reply.rfind("OK ", 0) == 0 && nl != std::string::npos &&
            reply.size() - nl - 1 >= std::stoul(reply.substr(3, nl - 3));
  }
  ::close(fd);
  return whole;
}

// A page setup block: `line_bytes` a line, printable width and paper length as given, 1200 dpi.
ByteVec PageSetupOf(std::uint16_t length, std::uint16_t printable_width, std::uint16_t line_bytes) {
  ByteVec b(40, 0);
  b[1] = 3;
  StoreBe16(b.data() + 2, length);
  StoreBe16(b.data() + 12, printable_width);
  StoreBe16(b.data() + 18, line_bytes);
  StoreBe16(b.data() + 30, 1200);
  StoreBe16(b.data() + 32, 1200);
  return b;
}

ByteVec Feed(std::uint16_t lines) {
  return Command('e',
                 {static_cast<std::uint8_t>(lines >> 8), static_cast<std::uint8_t>(lines), 0, 0});
}

class HostileClient : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(std::string(VTX52_BIN_DIR) + "/libvtx52di.dif"))
      GTEST_SKIP() << "the device information file is not part of this build";
  }
};

TEST_F(HostileClient, TextThatIsNotUtf8IsEscapedAndThePrinterServesOn) {
  RunningPrinter p({});
  ASSERT_NE(p.port(), 0) << ReadFile(p.log());

  auto [code, reply] = p.Ctl({"fault", "\xFF"});
  EXPECT_EQ(code, 2) << reply;
  EXPECT_NE(reply.find("\\\\xFF"), std::string::npos) << reply;  // \xFF inside a JSON string
  EXPECT_TRUE(StatusAnswered(p.port()));

  // A job whose plane order text is not text is refused; its reason names the bytes.
  ByteVec job = Command('K', {0, 0, 0, 0});
  Append(job, Command('p', PageSetupOf(0, 64, 8)));
  Append(job, Command('u', {0xFF, 0xFE, 0x80, 0xC3, 0, 0, 0, 0, 0, 0, 0, 8}));
  SendJob(p.port(), job);
  ASSERT_TRUE(WaitUntil([&] { return p.Describe()["state"]["counters"]["refused_jobs"] == 1; }))
      << ReadFile(p.log());
  const std::string error = p.Describe()["last_error"];
  EXPECT_NE(error.find("\\xFF\\xFE\\x80\\xC3"), std::string::npos) << error;
  EXPECT_TRUE(StatusAnswered(p.port()));
  EXPECT_EQ(p.Stop(), 0) << ReadFile(p.log());
}

TEST_F(HostileClient, AJobThatWouldDrawForHoursIsRefusedAtOnce) {
  RunningPrinter p({});
  ASSERT_NE(p.port(), 0) << ReadFile(p.log());
  // Two hundred bytes: lines of 65,535 bytes, and feeds summing a million lines.
  ByteVec job = Command('K', {0, 0, 0, 0});
  Append(job, Command('p', PageSetupOf(7200, 4660, 65535)));
  for (int i = 0; i < 16; ++i) Append(job, Feed(62500));
  Append(job, Command('s', {0, 0, 1, 0}));
  Append(job, Command('s', {0, 0, 2, 0}));

  const auto sent = Clock::now();
  SendJob(p.port(), job);
  EXPECT_TRUE(StatusAnswered(p.port()));
  ASSERT_TRUE(WaitUntil([&] { return p.Describe()["state"]["counters"]["refused_jobs"] == 1; }, 10))
      << ReadFile(p.log());
  const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
  const std::string error = p.Describe()["last_error"];
  EXPECT_NE(error.find("wider than its printable width"), std::string::npos) << error;
  RecordProperty("refused_after_ms", static_cast<int>(seconds * 1000));
  EXPECT_EQ(p.Stop(), 0);
}

TEST_F(HostileClient, StatusAndStopAreAnsweredWhileAHugePageIsDrawn) {
  // Without the device information only the page setup bounds the page: 65,536 dots by 82,000
  // lines is a page it allows, and drawing it takes minutes.
  RunningPrinter p({}, {"VTX52_DIF_PATH=/nonexistent/vtx52.dif"});
  ASSERT_NE(p.port(), 0) << ReadFile(p.log());
  ByteVec job = Command('K', {0, 0, 0, 0});
  Append(job, Command('p', PageSetupOf(65535, 65535, 8192)));
  for (int i = 0; i < 41; ++i) Append(job, Feed(2000));
  Append(job, Command('s', {0, 0, 1, 0}));
  SendJob(p.port(), job);
  ASSERT_TRUE(WaitUntil([&] { return p.Describe()["job_state"] == 2; }, 10)) << ReadFile(p.log());
  EXPECT_TRUE(StatusAnswered(p.port()));
  EXPECT_EQ(p.Describe()["job_state"], 2);  // still drawing
  EXPECT_EQ(p.Stop(), 0);
}

// Sends `chunk` again and again without reading; the bytes the peer took before it stopped
// reading (at most `cap`).
std::size_t SendUntilBlocked(int fd, const std::string& chunk, std::size_t cap) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::size_t sent = 0;
  int stuck = 0;
  while (sent < cap && stuck < 3) {
    const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      stuck = 0;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 300) == 0) ++stuck;
    } else {
      break;
    }
  }
  return sent;
}

TEST_F(HostileClient, AClientThatDoesNotReadIsNotReadEither) {
  RunningPrinter p({"--max-output-kb", "64"});
  ASSERT_NE(p.port(), 0) << ReadFile(p.log());
  const int fd = ConnectTo(p.port());
  std::string requests;
  for (int i = 0; i < 4096; ++i) requests += "STATUS\n";
  // Kernel buffers on both sides take a few MiB; a server that reads on takes all 24 MiB.
  const std::size_t sent = SendUntilBlocked(fd, requests, 24u << 20);
  EXPECT_LT(sent, 24u << 20);
  const auto held = p.Describe()["connections"]["held_bytes"].get<std::size_t>();
  EXPECT_LT(held, 512u << 10);
  EXPECT_TRUE(StatusAnswered(p.port()));
  ::close(fd);
  EXPECT_EQ(p.Stop(), 0);
}

TEST_F(HostileClient, IdleAndDrippingConnectionsCannotLockOutStatusOrJobs) {
  RunningPrinter p({"--max-connections", "4", "--request-ms", "1000"});
  ASSERT_NE(p.port(), 0) << ReadFile(p.log());
  std::vector<int> fds;
  for (int i = 0; i < 8; ++i) {
    fds.push_back(ConnectTo(p.port()));
    if (i % 2) ::send(fds.back(), "\x1B", 1, MSG_NOSIGNAL);  // a job that never goes on
  }
  EXPECT_TRUE(StatusAnswered(p.port()));
  SendJob(p.port(), Job(OnePage()));
  EXPECT_TRUE(WaitUntil([&] { return p.Describe()["state"]["counters"]["jobs"] == 1; }, 10));

  // A request that never ends is closed after its time, while the connection stays quiet.
  const int slow = ConnectTo(p.port());
  ::send(slow, "STAT", 4, MSG_NOSIGNAL);
  pollfd pf{slow, POLLIN, 0};
  ASSERT_EQ(::poll(&pf, 1, 10000), 1);
  char c = 0;
  EXPECT_EQ(::recv(slow, &c, 1, 0), 0);
  ::close(slow);
  for (int fd : fds) ::close(fd);
  EXPECT_EQ(p.Stop(), 0);
}

TEST_F(HostileClient, UnfinishedJobsTogetherStayWithinTheBound) {
  RunningPrinter p({"--max-held-mb", "1", "--max-job-mb", "16"});
  ASSERT_NE(p.port(), 0) << ReadFile(p.log());
  std::string start = "\x1BK";
  start += std::string(100 << 10, '\0');
  const int first = ConnectTo(p.port());
  ASSERT_EQ(SendUntilBlocked(first, start, start.size()), start.size());
  std::vector<int> later;
  const std::string more(1 << 20, '\x1B');
  for (int i = 0; i < 3; ++i) {
    later.push_back(ConnectTo(p.port()));
    SendUntilBlocked(later.back(), more, 8u << 20);
  }
  const auto held = p.Describe()["connections"]["held_bytes"].get<std::size_t>();
  // The oldest job is read on; the others wait once the bound is reached (a first byte each
  // tells them from status sessions).
  EXPECT_LE(held, (1u << 20) + start.size() + later.size());
  EXPECT_TRUE(StatusAnswered(p.port()));
  ::close(first);
  for (int fd : later) ::close(fd);
  EXPECT_EQ(p.Stop(), 0);
}

}  // namespace
}  // namespace vtx52::printer
