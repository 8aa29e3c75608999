// Port addresses and delivery of jobs to a TCP listener.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "temp_state.h"

namespace vtx52::platform {
namespace {

using testing::TempState;

TEST(PortNameTest, AcceptsTheThreeKindsAndExplainsTheRest) {
  struct Case {
    const char* name;
    bool good;
  } cases[] = {
      {"null:", true},
      {"file:/var/spool/out.prn", true},
      {"socket://127.0.0.1:9100", true},
      {"socket://printer.local:9100", true},
      {"socket://[::1]:9100", true},
      {"", false},
      {"null:x", false},
      {"file:", false},
      {"file:out.prn", false},
      {"file:/tmp/dir/", false},
      {"socket://", false},
      {"socket://host", true},  // the raw printing port 9100
      {"socket://[::1]", true},
      {"socket://host:", false},
      {"socket://[::1]:", false},
      {"socket://host:0", false},
      {"socket://host:65536", false},
      {"socket://host:91x", false},
      {"socket://:9100", false},
      {"socket://ho st:9100", false},
      {"socket://[::1:9100", false},
      {"usb://x", false},
      {"file:/a\nb", false},
  };
  for (const auto& c : cases) {
    const auto why = CheckPortName(c.name);
    EXPECT_EQ(why.empty(), c.good) << c.name << ": " << why;
    if (!c.good) {
      EXPECT_NE(why.find('"'), std::string::npos) << why;  // names the input
    }
  }
}

TEST(PortNameTest, ASocketAddressWithoutAPortIsStoredWithPort9100) {
  const struct {
    const char* given;
    const char* stored;
  } kCases[] = {
      {"socket://printer.local", "socket://printer.local:9100"},
      {"socket://192.0.2.7", "socket://192.0.2.7:9100"},
      {"socket://[::1]", "socket://[::1]:9100"},
      {"socket://192.0.2.7:9101", "socket://192.0.2.7:9101"},
      {"socket://[::1]:631", "socket://[::1]:631"},
      {"file:/tmp/out.prn", "file:/tmp/out.prn"},
      {"null:", "null:"},
      {"socket://host:", "socket://host:"},  // malformed: left for the check to refuse
  };
  for (const auto& c : kCases) EXPECT_EQ(CompletePortName(c.given), c.stored) << c.given;
}

// A listener on 127.0.0.1 that collects everything sent on each connection.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd_, 4), 0);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }
  // Accepts `n` connections and returns what each sent.
  std::vector<std::string> Collect(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      const int c = ::accept(fd_, nullptr, nullptr);
      std::string data;
      char buf[4096];
      ssize_t got;
      while ((got = ::read(c, buf, sizeof buf)) > 0)
        data.append(buf, static_cast<std::size_t>(got));
      ::close(c);
      out.push_back(data);
    }
    return out;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class SocketPortTest : public TempState {};

TEST_F(SocketPortTest, APrinterAddedWithoutAPortNumberPrintsToPort9100) {
  AddAndOpen("label", "socket://127.0.0.1");
  EXPECT_EQ(spooler_->OpenPrinter("label", Access::kUse)->GetInfo()->port_name,
            "socket://127.0.0.1:9100");
}

TEST_F(SocketPortTest, EachJobIsOneConnection) {
  Listener listener;
  std::vector<std::string> received;
  std::thread server([&] { received = listener.Collect(2); });
  auto p =
      AddAndOpen("label", "socket://127.0.0.1:" + std::to_string(listener.port()), Access::kUse);
  std::string big(200000, 'x');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  for (const std::string& text : {std::string("job one"), big}) {
    ASSERT_NE(p.StartDoc({"doc", "RAW", std::nullopt}), 0u);
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                        text.size());
    ASSERT_EQ(p.Write(bytes), text.size());
    ASSERT_TRUE(p.EndDoc()) << p.last_error().message;
  }
  server.join();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], "job one");
  EXPECT_EQ(received[1], big);
}

TEST_F(SocketPortTest, RefusedConnectionFailsTheJob) {
  int port = 0;
  { port = Listener().port(); }  // closed again: nobody listens there now
  auto p = AddAndOpen("label", "socket://127.0.0.1:" + std::to_string(port), Access::kUse);
  const auto id = p.StartDoc({"doc", "RAW", std::nullopt});
  const std::uint8_t byte = 1;
  ASSERT_EQ(p.Write({&byte, 1}), 1u);
  EXPECT_FALSE(p.EndDoc());
  EXPECT_NE(p.last_error().message.find("socket://127.0.0.1"), std::string::npos);
  EXPECT_TRUE(p.GetJob(id)->status & kJobError);
}

// A printer that misbehaves after accepting the connection, on 127.0.0.1.
class FailingPeer {
 public:
  enum class Kind {
    kNeverReads,          // accepts and holds the connection without reading
    kReadsHalfAndCloses,  // reads part of the job, then goes away
    kReadsAllKeepsOpen,   // reads everything but never ends the connection
    kChattersNeverReads,  // keeps sending bytes back but neither reads nor ends the connection
    kReadsSlowlyThenAll,  // reads a trickle for longer than the time-out, then all and closes
  };
  FailingPeer(Kind kind, std::size_t half) : kind_(kind), half_(half) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~FailingPeer() {
    stop_ = true;
    thread_.join();
  }
  int port() const { return listener_.port(); }

 private:
  void Serve() {
    const int fd = listener_.Accept();
    if (fd < 0) return;
    std::size_t got = 0;
    char buf[65536];
    const auto start = std::chrono::steady_clock::now();
    const auto since = [&] { return std::chrono::steady_clock::now() - start; };
    if (kind_ == Kind::kChattersNeverReads) {
      // Chatter stops after a while so that a sender that waits for ever shows up as a slow
      // failure instead of a hung test.
      while (!stop_ && since() < std::chrono::seconds(10)) {
        ::send(fd, "?", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    if (kind_ == Kind::kReadsSlowlyThenAll) {
      while (!stop_ && since() < std::chrono::milliseconds(1500)) {
        const ssize_t n = ::recv(fd, buf, 4096, MSG_DONTWAIT);
        if (n > 0) got += static_cast<std::size_t>(n);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      while (!stop_ && got < 2 * half_) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 20);
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) break;
        if (n > 0) got += static_cast<std::size_t>(n);
      }
      ::close(fd);
      return;
    }
    while (!stop_) {
      const bool read =
          kind_ == Kind::kReadsAllKeepsOpen || (kind_ == Kind::kReadsHalfAndCloses && got < half_);
      if (kind_ == Kind::kReadsHalfAndCloses && got >= half_) break;
      if (!read) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) got += static_cast<std::size_t>(n);
      if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
  }

  struct Socket {
    Socket() {
      fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof a;
      EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      EXPECT_EQ(::listen(fd, 1), 0);
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
      port_ = ntohs(a.sin_port);
    }
    ~Socket() { ::close(fd); }
    int port() const { return port_; }
    // Waits a bounded time for the one connection of the test.
    int Accept() const {
      for (int i = 0; i < 500; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) == 1) return ::accept(fd, nullptr, nullptr);
      }
      return -1;
    }
    int fd = -1;
    int port_ = 0;
  };

  Socket listener_;
  Kind kind_;
  std::size_t half_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A job is delivered only when the printer has taken all of it and ended the connection; a
// printer that stops taking data fails the job within the port time-out, and the job stays
// with its spool file for a retry.
TEST_F(SocketPortTest, PrinterThatDoesNotTakeTheJobFailsItAndTheJobIsKept) {
  constexpr int kTimeoutMs = 1000;
  spooler_.reset();
  SpoolerOptions options;
  options.state_dir = dir_ / "state";
  options.port_timeout_ms = kTimeoutMs;
  spooler_ = Spooler::Open(options);
  ASSERT_TRUE(spooler_);
  struct Case {
    const char* what;
    FailingPeer::Kind kind;
    std::size_t job_bytes;
    const char* says;
  } cases[] = {
      {"never reads a job too large for the socket buffers", FailingPeer::Kind::kNeverReads,
       28 << 20, "took no data"},
      {"never reads a job that fits the socket buffers", FailingPeer::Kind::kNeverReads, 1'370'000,
       "not taken"},
      {"reads half and goes away", FailingPeer::Kind::kReadsHalfAndCloses, 8 << 20, "connection"},
      {"reads all and never ends the connection", FailingPeer::Kind::kReadsAllKeepsOpen, 1'370'000,
       "did not confirm"},
      {"talks back but never reads", FailingPeer::Kind::kChattersNeverReads, 1'370'000,
       "not taken"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FailingPeer peer(c.kind, c.job_bytes / 2);
    const std::string name = "label" + std::to_string(n++);
    auto p = AddAndOpen(name, "socket://127.0.0.1:" + std::to_string(peer.port()), Access::kUse);
    const auto id = p.StartDoc({"doc", "RAW", std::nullopt});
    ASSERT_NE(id, 0u);
    const std::vector<std::uint8_t> job(c.job_bytes, 0x1B);
    ASSERT_EQ(p.Write(job), job.size());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(p.EndDoc());
    const auto took = std::chrono::steady_clock::now() - start;
    // One time-out and slack for a loaded machine; waiting the time-out twice is a fault.
    EXPECT_LT(took, std::chrono::milliseconds(2 * kTimeoutMs));
    EXPECT_NE(p.last_error().message.find("socket://127.0.0.1"), std::string::npos);
    EXPECT_NE(p.last_error().message.find(c.says), std::string::npos) << p.last_error().message;
    const auto kept = p.GetJob(id);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->status & kJobError);
    EXPECT_FALSE(kept->status & (kJobPrinted | kJobPrinting));
    const auto spool = dir_ / "state" / "spool" / (std::to_string(id) + ".spl");
    ASSERT_TRUE(std::filesystem::exists(spool));
    EXPECT_EQ(std::filesystem::file_size(spool), c.job_bytes);
  }
}

// A printer that takes the job slowly but steadily keeps it alive even when the socket has no
// room for longer than the time-out.
TEST_F(SocketPortTest, PrinterThatReadsSlowlyButSteadilyGetsTheWholeJob) {
  spooler_.reset();
  SpoolerOptions options;
  options.state_dir = dir_ / "state";
  options.port_timeout_ms = 300;
  spooler_ = Spooler::Open(options);
  ASSERT_TRUE(spooler_);
  constexpr std::size_t kJobBytes = 8 << 20;
  FailingPeer peer(FailingPeer::Kind::kReadsSlowlyThenAll, kJobBytes / 2);
  auto p = AddAndOpen("label", "socket://127.0.0.1:" + std::to_string(peer.port()), Access::kUse);
  const auto id = p.StartDoc({"doc", "RAW", std::nullopt});
  ASSERT_NE(id, 0u);
  const std::vector<std::uint8_t> job(kJobBytes, 0x1B);
  ASSERT_EQ(p.Write(job), job.size());
  EXPECT_TRUE(p.EndDoc()) << p.last_error().message;
  const auto done = p.GetJob(id);
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->status & kJobPrinted);
}

TEST(StandardPortMonitorTest, NullPortTakesEverything) {
  auto monitor = MakeStandardPortMonitor();
  std::string error;
  auto port = monitor->OpenPort("null:", &error);
  ASSERT_TRUE(port);
  const std::uint8_t data[3] = {1, 2, 3};
  EXPECT_TRUE(port->StartDoc("p", 1, "d"));
  EXPECT_EQ(port->Write(data), 3u);
  EXPECT_TRUE(port->EndDoc());
  EXPECT_FALSE(monitor->OpenPort("lpt1:", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vtx52::platform
