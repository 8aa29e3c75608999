// vtx52-statusd against the virtual printer: the reply codes on its socket and its TCP port,
// requests of the wrong size, the information records, and who may cancel and command.
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "server_fixture.h"
#include "statusd_fixture.h"

namespace vtx52::printer::testing {
namespace {

// The reply code the service uses when it answers with status text. Every successful reply in
// these tests is compared against it.
constexpr std::int32_t kText = 2;
// The uid that AskAs drops to for the other user. It only has to differ from root, which owns the
// test job.
constexpr uid_t kNobody = 65534;

// The job state byte of a status reply text ("DJS:" and its value byte).
int JobState(const std::string& text) {
  // Returns -1 when the marker is missing or when nothing follows it. For example, a text ending
  // in "DJS:" gives at + 4 == size, so -1. The byte is read as unsigned so that 0xFF yields 255
  // and -1 stays free for "absent".
  const auto at = text.find("DJS:");
  return at == std::string::npos || at + 4 >= text.size()
             ? -1
             : static_cast<unsigned char>(text[at + 4]);
}

// A local connection that sends packets as they are given and reads one packet per reply.
class Packets {
 public:
  // SOCK_SEQPACKET keeps message boundaries, so one send is exactly one request and one recv is
  // one reply. This is what lets a wrongly sized request reach the service as a single unit. The
  // 10 s receive timeout turns a silent service into nullopt instead of a hang.
  explicit Packets(const fs::path& socket) {
    fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    status::MakeUnixAddress(socket, &a);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    timeval tv{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~Packets() { ::close(fd_); }
  bool connected() const { return connected_; }
  // The reply, or nothing when the service hung up or said nothing.
  std::optional<status::PipeReply> Send(std::span<const std::uint8_t> packet) {
    // A short send counts as failure. MSG_NOSIGNAL makes a send on a connection the service closed
    // return an error rather than raise SIGPIPE.
    if (::send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(packet.size()))
      return std::nullopt;
    // One recv takes one whole packet; on a seqpacket socket, bytes beyond the 8192-byte buffer
    // would be dropped.
    std::vector<std::uint8_t> reply(8192);
    const ssize_t n = ::recv(fd_, reply.data(), reply.size(), 0);
    // Zero means the service hung up; a negative result also covers the 10 s timeout.
    if (n <= 0) return std::nullopt;
    return status::DecodePipeReply(std::span(reply).first(static_cast<std::size_t>(n)));
  }
  // True only when a read sees end of stream. A pending reply packet or a timeout both give false.
  bool HungUp() {
    std::uint8_t b;
    return ::recv(fd_, &b, 1, 0) == 0;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// The request code as four little-endian bytes, e.g. 10 becomes {0x0A, 0, 0, 0}. This is what a
// steady client sends after its first packet.
std::vector<std::uint8_t> Code(std::int32_t code) {
  return {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8),
          static_cast<std::uint8_t>(code >> 16), static_cast<std::uint8_t>(code >> 24)};
}

class StatusService : public StatusServiceFixture {};

TEST_F(StatusService, EachReplyCodeOnTheSocket) {
  AddPrinter("Filed", "file:/dev/null");
  // Binding to port 0 makes the kernel pick a free loopback port. Its number is read back and the
  // socket closed, so "Gone" points at a port that refuses connections.
  int closed_port = 0;
  {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    closed_port = ntohs(a.sin_port);
    ::close(fd);  // nobody listens there now
  }
  const std::string unreachable = "socket://127.0.0.1:" + std::to_string(closed_port);
  AddPrinter("Gone", unreachable);
  // "Silent" shares the virtual printer's port, so the no-answer fault injected below reaches it.
  AddPrinter("Silent", printer_port_name());
  StartService();

  struct Case {
    const char* what;
    std::string printer, port;
    std::int32_t code;
    const char* says;  // in the text
  };
  // Each row names the printer and the port the caller claims. The port must match the printer's
  // configured port, which is why BLX with another port is refused with code 1.
  const Case cases[] = {
      {"status text", "BLX", printer_port_name(), kText, "DJS:"},
      {"a print file has no status", "Filed", "file:/dev/null", 1, "no status"},
      {"the printer cannot be reached", "Gone", unreachable, 0, "cannot be reached"},
      {"no such printer", "Nowhere", printer_port_name(), 1, "refused: there is no printer"},
      {"another port than the printer's", "BLX", "socket://127.0.0.1:1", 1, "is not the port"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto reply = Ask(Request(0, c.printer, c.port), &error);
    ASSERT_TRUE(reply) << c.what << ": " << error;
    EXPECT_EQ(reply->code, c.code) << c.what;
    EXPECT_NE(Text(*reply).find(c.says), std::string::npos) << c.what << ": " << Text(*reply);
  }

  // A printer that stops answering: reply -1 once the port library gives up.
  Control("fault no-answer");
  // The fault is cleared right after this one request. Eventually then retries, because the
  // service may need several requests before it serves the printer again.
  const auto reply = Ask(Request(0, "Silent"));
  Control("clear no-answer");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->code, -1) << Text(*reply);
  ASSERT_TRUE(Eventually([&] {
    const auto again = Ask(Request(0, "Silent"));
    return again && again->code == kText;
  })) << "the service serves the printer again once it answers";
}

TEST_F(StatusService, WrongSizesAreRefusedWhileOthersAreServed) {
  StartService();
  // The persistent client's way: 1016 bytes when it connects, then the code alone.
  Packets steady(socket_path());
  ASSERT_TRUE(steady.connected());
  const auto whole = Request(0);
  // A steady client's first packet is the request cut to kStatusRequestConnectSize bytes. Later
  // packets on the same connection carry only the four-byte code.
  auto reply = steady.Send(std::span(whole).first(status::kStatusRequestConnectSize));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->code, kText);

  // Three bad first packets: 1000 zero bytes, 2000 zero bytes, and a bare code, which is only
  // valid after a connect packet.
  const std::vector<std::uint8_t> short_one(1000, 0), long_one(2000, 0), code_first = Code(0);
  for (const auto* bad : {&short_one, &long_one, &code_first}) {
    // Each bad packet needs a fresh connection, because the service hangs up after refusing it, as
    // HungUp checks.
    Packets other(socket_path());
    const auto refused = other.Send(*bad);
    ASSERT_TRUE(refused) << bad->size();
    EXPECT_EQ(refused->code, 1);
    EXPECT_NE(Text(*refused).find("a request is 1017 bytes"), std::string::npos) << Text(*refused);
    EXPECT_TRUE(other.HungUp());
    // After each refusal the steady connection is still answered, so a refusal only ends the
    // offending connection.
    reply = steady.Send(Code(0));
    ASSERT_TRUE(reply) << "the first caller is still served";
    EXPECT_EQ(reply->code, kText);
  }
  // A caller of the same connection out of step is refused too.
  const std::vector<std::uint8_t> six(6, 0);
  // Six bytes is not the four-byte code size expected mid-connection, so the reply is 1. The fresh
  // Ask afterwards shows the service kept running.
  reply = steady.Send(six);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->code, 1);
  EXPECT_TRUE(Ask(Request(0)));
}

TEST_F(StatusService, PrintServerOverTcp) {
  StartService();
  std::string error;
  auto reply = AskTcp(Request(0), &error);
  ASSERT_TRUE(reply) << error;
  EXPECT_EQ(reply->code, kText);
  // An idle printer with no job reports job state 0.
  EXPECT_EQ(JobState(Text(*reply)), 0);

  reply = AskTcp(Request(5), &error);
  ASSERT_TRUE(reply) << error;
  EXPECT_EQ(reply->code, kText);
  // The identity reply text is exactly kRecordReplyTextSize bytes, padded after its records.
  EXPECT_EQ(reply->text.size(), status::kRecordReplyTextSize);

  // These codes are refused over TCP; the socket test below checks them against the caller's
  // ownership or administrator rights.
  for (std::int32_t code : {3, 10, 11, 12}) {
    reply = AskTcp(Request(code), &error);
    ASSERT_TRUE(reply) << error;
    EXPECT_EQ(reply->code, 1) << code;
    EXPECT_NE(Text(*reply).find("not served over the network"), std::string::npos);
  }

  // Shorter and longer records, each ended by the caller.
  for (std::size_t size :
       {std::size_t{0}, std::size_t{1016}, std::size_t{1018}, std::size_t{3000}}) {
    const auto whole = Request(0);
    std::vector<std::uint8_t> request(whole.begin(), whole.end());
    // resize either pads the full request with zeros or cuts it, giving sizes on both sides of the
    // 1017 bytes named in the refusal.
    request.resize(size, 0);
    // The client library refuses to send a wrong size, so this goes by hand.
    const int fd = ConnectTo(tcp_port_);
    ASSERT_GE(fd, 0);
    // An empty request sends nothing; the half-close alone ends it.
    if (!request.empty()) ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    std::vector<std::uint8_t> buf(8192);
    std::size_t got = 0;
    ssize_t n;
    // Half-closing the write side tells the service the request is over, so it can judge the size
    // without waiting. The loop then reads until the service closes its side.
    while ((n = ::recv(fd, buf.data() + got, buf.size() - got, 0)) > 0)
      got += static_cast<std::size_t>(n);
    ::close(fd);
    const auto refused = status::DecodePipeReply(std::span(buf).first(got));
    ASSERT_TRUE(refused) << size;
    EXPECT_EQ(refused->code, 1) << size;
    EXPECT_NE(Text(*refused).find("a request is 1017 bytes"), std::string::npos) << Text(*refused);
    // A correct TCP request is still served after each refusal.
    reply = AskTcp(Request(0), &error);
    ASSERT_TRUE(reply) << error;
    EXPECT_EQ(reply->code, kText) << "served after a refusal of " << size << " bytes";
  }
}

// The records of the identity (5) and information (6) requests, in the order asked.
TEST_F(StatusService, IdentityAndInformationRecords) {
  StartService();
  struct Case {
    std::int32_t code;
    std::vector<int> records;
  };
  // Code 5 should yield records 18 then 6; code 6 should yield nine records in exactly the listed
  // order.
  const Case cases[] = {{5, {18, 6}}, {6, {4, 18, 6, 71, 72, 27, 29, 1, 9}}};
  for (const auto& c : cases) {
    std::string error;
    const auto reply = Ask(Request(c.code), &error);
    ASSERT_TRUE(reply) << error;
    ASSERT_EQ(reply->code, kText) << Text(*reply);
    ASSERT_EQ(reply->text.size(), status::kRecordReplyTextSize);
    const auto& t = reply->text;
    // Each record is "DAT:r", a number byte, a two-byte big-endian length, the data, then one zero
    // byte. A 10-byte record therefore takes 8 + 10 + 1 = 19 bytes before the next one starts.
    std::size_t at = 0;
    for (int number : c.records) {
      ASSERT_LE(at + 8, t.size());
      ASSERT_EQ(std::string(t.begin() + at, t.begin() + at + 5), "DAT:r") << number;
      EXPECT_EQ(t[at + 5], number);
      // Big-endian: length bytes 0x00 0x0A give 10.
      const std::size_t length = (std::size_t{t[at + 6]} << 8) | t[at + 7];
      const std::string data(t.begin() + static_cast<std::ptrdiff_t>(at + 8),
                             t.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
      if (number == 18) {
        // The expected model string keeps its trailing space.
        EXPECT_EQ(data, "BLX-7700C ");
      }
      if (number == 6) {
        EXPECT_EQ(data, "01.00");
      }
      at += 8 + length;
      EXPECT_EQ(t[at], 0) << "each record is followed by a zero byte";
      ++at;
    }
    // Everything after the last record must be zero padding up to the fixed text size.
    EXPECT_TRUE(std::all_of(t.begin() + at, t.end(), [](std::uint8_t b) { return b == 0; }));
  }
}

// The reply a client running as `uid` gets: the request is sent from a child process that has
// dropped to that user, as another user's program would.
std::pair<std::int32_t, std::string> AskAs(uid_t uid, const fs::path& socket,
                                           const status::StatusRequestBytes& request) {
  // The child sends the reply text, or the error, through the pipe and exits with code + 10. The
  // parent subtracts 10, so kText exits 12 and -1 exits 9. Exits 90 and 91 decode to 80 and 81,
  // and a child that did not exit normally gives 99.
  int out[2];
  if (::pipe(out) != 0) return {99, "pipe"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    // Groups and gid are dropped before the uid, while the process is still root; after setuid it
    // could no longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(90);
    std::string error;
    const auto reply = status::StatusRoundTrip(socket, request, std::chrono::seconds(10), &error);
    if (!reply) {
      (void)!::write(out[1], error.data(), error.size());
      ::_exit(91);
    }
    (void)!::write(out[1], reply->text.data(), reply->text.size());
    ::_exit(static_cast<int>(reply->code + 10));
  }
  ::close(out[1]);
  // The parent closed its write end just above, so this read loop ends at EOF when the child
  // exits.
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  // waitpid comes only after the pipe is drained, so a child writing more than the pipe holds
  // cannot block forever.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) - 10 : 99, text};
}

TEST_F(StatusService, OnlyTheOwnerOrAnAdministratorCancelsOrCommands) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  StartService();
  // A job of this user (root) that keeps the printer busy for a few seconds.
  ByteVec pages;
  // Six pages keep the printer busy long enough for the refused requests to be checked while the
  // job state is still 2.
  for (int i = 0; i < 6; ++i) Append(pages, OnePage());
  auto printer = store_->OpenPrinter("BLX", platform::Access::kUse);
  ASSERT_TRUE(printer);
  const auto job = printer->StartDoc({"labels", "RAW", std::nullopt});
  ASSERT_NE(job, 0u);
  const ByteVec stream = Job(pages);
  ASSERT_EQ(printer->Write(stream), stream.size());
  ASSERT_TRUE(printer->EndDoc()) << printer->last_error().message;
  ASSERT_TRUE(Eventually([&] {
    const auto r = Ask(Request(0));
    return r && JobState(Text(*r)) == 2;
  })) << "the printer prints the job";

  // The unprivileged user may read status (code 0), but cancel (3) is refused because the job is
  // root's. Commands 10, 11 and 12 are refused for lack of administrator rights.
  auto [code, text] = AskAs(kNobody, socket_path(), Request(0));
  EXPECT_EQ(code, kText) << "anyone may read the status: " << text;
  std::tie(code, text) = AskAs(kNobody, socket_path(), Request(3));
  EXPECT_EQ(code, 1) << text;
  EXPECT_NE(text.find("belongs to another user"), std::string::npos) << text;
  for (std::int32_t command : {10, 11, 12}) {
    std::tie(code, text) = AskAs(kNobody, socket_path(), Request(command));
    EXPECT_EQ(code, 1) << command;
    EXPECT_NE(text.find("need a printer administrator"), std::string::npos) << text;
  }
  auto reply = Ask(Request(0));
  ASSERT_TRUE(reply);
  EXPECT_EQ(JobState(Text(*reply)), 2) << "the refused cancel left the job printing";
  EXPECT_FALSE(printer->GetJob(job)->status & platform::kJobDeleted);

  // Root is both administrator and owner, so the command and the cancel both succeed. The job
  // state then reaches 5 and the job is marked deleted.
  reply = Ask(Request(10));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->code, kText) << Text(*reply);
  reply = Ask(Request(3));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->code, kText) << Text(*reply);
  EXPECT_TRUE(Eventually([&] {
    const auto r = Ask(Request(0));
    return r && JobState(Text(*r)) == 5;
  })) << "the owner's cancel stops the job";
  EXPECT_TRUE(printer->GetJob(job)->status & platform::kJobDeleted);
}

// A second service started on the same run and state directories logs "already runs" and exits by
// itself with status 1. The first keeps serving, and stopping it removes the socket but leaves the
// registration file.
TEST_F(StatusService, SecondServiceOnTheSameDirectoryIsRefusedAndStopRemovesTheSocket) {
  StartService();
  Background second;
  ASSERT_TRUE(second.Start("vtx52-statusd",
                           {"--run-dir", run_dir().string(), "--state-dir", state_dir().string()},
                           dir() / "second.log"));
  ASSERT_TRUE(Eventually([&] { return second.Log().find("already runs") != std::string::npos; }))
      << second.Log();
  EXPECT_EQ(second.Stop(), 1) << "it gave up by itself";
  EXPECT_TRUE(Ask(Request(0))) << "the first one still serves";
  EXPECT_TRUE(fs::exists(status::StatusRegistrationPath(run_dir())));
  EXPECT_EQ(service_.Stop(), 0);
  EXPECT_FALSE(fs::exists(socket_path()));
  EXPECT_TRUE(fs::exists(status::StatusRegistrationPath(run_dir())))
      << "a stopped service is still installed";
}

}  // namespace
}  // namespace vtx52::printer::testing
