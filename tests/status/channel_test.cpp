// The status channel's records, socket path rule and round trips against a stand-in service.
#include "vtx52/status/channel.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <thread>

#include "fake_service.h"

namespace vtx52::status {
namespace {

// mkdtemp replaces the trailing XXXXXX in place, so the edited pattern is the new directory's
// path. On failure an empty path is returned.
std::filesystem::path MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vtx52-st-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

// Sets a variable or, given null, unsets it, then restores the earlier value, or unsets it again,
// when the scope ends. The name pointer is kept rather than copied, so it must outlive the object;
// the tests pass literals.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv can replace it.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A request is 1017 bytes laid out as follows. A little-endian code sits at 0, and host and user
// joined by a backslash at 4. The printer name is at 132 and the port at 573. That leaves fields
// of 128, 441 and 441 bytes, and the last three bytes are zero.
TEST(StatusRequest, LaysOutCodeUserPrinterAndPort) {
  const auto record = BuildStatusRequest(3, "host", "anna", "Label printer", "socket://1.2.3.4");
  ASSERT_EQ(record.size(), 1017u);
  EXPECT_EQ(LoadLe32(record.data()), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 4)), "host\\anna");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 132)), "Label printer");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 573)), "socket://1.2.3.4");
  EXPECT_EQ(record[1014] | record[1015] | record[1016], 0);

  const auto parsed = ParseStatusRequest(record);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->code, 3);
  EXPECT_EQ(parsed->user, "host\\anna");
  EXPECT_EQ(parsed->printer_name, "Label printer");
  EXPECT_EQ(parsed->port_name, "socket://1.2.3.4");
  // The connecting client's first packet lacks the last byte.
  EXPECT_TRUE(ParseStatusRequest(std::span(record).first(1016)));
}

// A host of 16 characters leaves the user field empty. The rest of the record is still filled, as
// the printer name at 132 shows.
TEST(StatusRequest, HostOfSixteenCharactersLeavesUserEmpty) {
  const auto record = BuildStatusRequest(0, "sixteen-chars-xx", "anna", "P", "null:");
  EXPECT_EQ(record[4], 0);
  EXPECT_EQ(record[132], 'P');
  // The limit counts characters: fifteen of two bytes each still fit.
  std::string host15;
  for (int i = 0; i < 15; ++i) host15 += "\xC3\xA9";
  EXPECT_NE(BuildStatusRequest(0, host15, "u", "P", "null:")[4], 0);
}

// 300 two-byte characters, 600 bytes, are cut to 440 bytes, 220 whole characters, leaving a
// terminator in each 441-byte field. The user keeps 127 of its 128 bytes: h, the backslash and 125
// x, so the three-byte character is never reached.
TEST(StatusRequest, LongNamesAreCutAtACharacterBoundary) {
  std::string name;
  for (int i = 0; i < 300; ++i) name += "\xC3\xA9";  // 600 bytes
  const auto record = BuildStatusRequest(0, "h", "u", name, name);
  const auto parsed = ParseStatusRequest(record);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->printer_name.size(), 440u);
  EXPECT_EQ(parsed->port_name.size(), 440u);
  std::string long_user(200, 'x');
  long_user += "\xE2\x82\xAC";
  const auto cut = ParseStatusRequest(BuildStatusRequest(0, "h", long_user, "P", "p"));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->user.size(), 127u);
}

// Lengths 0, 4, 1015 and 1018 are refused with the length in the message, while 1016 and 1017
// parse. Filling the whole printer name field with A leaves no terminator, and the refusal names
// that field.
TEST(StatusRequest, RefusesWrongSizesAndUnterminatedFields) {
  auto record = BuildStatusRequest(0, "h", "u", "P", "p");
  std::string error;
  for (std::size_t size : {0u, 4u, 1015u, 1018u}) {
    std::vector<std::uint8_t> packet(size);
    EXPECT_FALSE(ParseStatusRequest(packet, &error)) << size;
    EXPECT_NE(error.find(std::to_string(size)), std::string::npos) << error;
  }
  std::fill(record.begin() + 132, record.begin() + 573, 'A');
  EXPECT_FALSE(ParseStatusRequest(record, &error));
  EXPECT_NE(error.find("printer name"), std::string::npos) << error;
}

// A reply is a four-byte code followed by at most 4097 bytes of text, 4101 in all. 5000 bytes of
// text are cut to that size. A code of -1 comes back as -1.
TEST(PipeReply, CountsOnlyWithFourTo4101Bytes) {
  for (std::size_t size : {0u, 1u, 3u, 4102u, 9000u})
    EXPECT_FALSE(DecodePipeReply(std::vector<std::uint8_t>(size))) << size;
  const std::vector<std::uint8_t> text(4097, 'x');
  const auto packet = EncodePipeReply(2, text);
  ASSERT_EQ(packet.size(), 4101u);
  const auto reply = DecodePipeReply(packet);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->code, 2);
  EXPECT_EQ(reply->text.size(), 4097u);
  EXPECT_EQ(EncodePipeReply(-1, std::vector<std::uint8_t>(5000)).size(), 4101u);
  const auto minus = DecodePipeReply(EncodePipeReply(-1, {}));
  ASSERT_TRUE(minus);
  EXPECT_EQ(minus->code, -1);
  EXPECT_TRUE(minus->text.empty());
}

// VTX52_RUN_DIR takes precedence for both scopes. Without it, the user scope uses
// XDG_RUNTIME_DIR/vtx52 and then /run/user/<effective uid>/vtx52, while the system scope uses
// /run/vtx52.
TEST(SocketPathRule, RunDirectoryFromTheEnvironment) {
  {
    ScopedEnv run("VTX52_RUN_DIR", "/tmp/private-run");
    EXPECT_EQ(StatusRunDir(ServiceScope::kUser), "/tmp/private-run");
    EXPECT_EQ(StatusRunDir(ServiceScope::kSystem), "/tmp/private-run");
  }
  // Declared outside the block so the variable stays unset for the rest of the test; a run
  // directory left in the environment would hide the fallbacks.
  ScopedEnv run("VTX52_RUN_DIR", nullptr);
  {
    ScopedEnv xdg("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_EQ(StatusRunDir(ServiceScope::kUser), "/run/user/4242/vtx52");
  }
  ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
  EXPECT_EQ(StatusRunDir(ServiceScope::kUser),
            std::filesystem::path("/run/user") / std::to_string(geteuid()) / "vtx52");
  EXPECT_EQ(StatusRunDir(ServiceScope::kSystem), "/run/vtx52");
  EXPECT_EQ(StatusSocketPath("/d"), "/d/statusd.sock");
  EXPECT_EQ(StatusRegistrationPath("/d"), "/d/statusd.registered");
}

// Installed means the registration file exists in the run directory. Running means something
// accepts on the socket, so the file alone still gives false within the 500 ms wait.
TEST(SocketPathRule, InstalledMeansRegisteredRunningMeansAccepting) {
  const auto dir = MakeTempDir();
  ScopedEnv run("VTX52_RUN_DIR", dir.c_str());
  EXPECT_FALSE(FindInstalledService());
  std::ofstream(StatusRegistrationPath(dir)).put('\n');
  ASSERT_TRUE(FindInstalledService());
  EXPECT_EQ(*FindInstalledService(), dir);
  EXPECT_FALSE(IsServiceRunning(dir, std::chrono::milliseconds(500)));
  {
    testing::FakeStatusService service(StatusSocketPath(dir),
                                       [](auto) { return std::vector<std::uint8_t>{}; });
    ASSERT_TRUE(service.ok());
    EXPECT_TRUE(IsServiceRunning(dir));
  }
  std::filesystem::remove_all(dir);
}

TEST(SocketPathRule, RefusesAPathLongerThanASocketAddress) {
  // A Linux sockaddr_un holds 108 path bytes, so a path of over 200 is refused before any connect.
  sockaddr_un address{};
  std::string error;
  EXPECT_FALSE(
      MakeUnixAddress("/tmp/" + std::string(200, 'd') + "/statusd.sock", &address, &error));
  EXPECT_NE(error.find("longer"), std::string::npos);
  EXPECT_FALSE(StatusRoundTrip("/tmp/" + std::string(200, 'd'), std::vector<std::uint8_t>(4),
                               std::chrono::milliseconds(100), &error));
}

class RoundTrip : public ::testing::Test {
 protected:
  // Each round trip gets its own temporary run directory, removed with its contents afterwards.
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(RoundTrip, OneRequestOneReplyPacket) {
  // The fake service parses the request and echoes its printer name behind the returned text. The
  // test also checks it saw exactly one packet of 1017 bytes.
  testing::FakeStatusService service(StatusSocketPath(dir_), [](auto request) {
    const auto parsed = ParseStatusRequest(request);
    const std::string text = parsed ? "DJS:\x01" + parsed->printer_name : "bad";
    return EncodePipeReply(
        2, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  });
  ASSERT_TRUE(service.ok());
  const auto request = BuildStatusRequest(RequestCode::kStatus, "P1", "null:");
  std::string error;
  const auto reply = StatusRoundTrip(StatusSocketPath(dir_), request, kRoundTripTimeout, &error);
  ASSERT_TRUE(reply) << error;
  EXPECT_EQ(reply->code, 2);
  EXPECT_EQ(std::string(reply->text.begin(), reply->text.end()), "DJS:\x01P1");
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(service.requests()[0].size(), 1017u);
}

TEST_F(RoundTrip, RefusesShortAndOversizedRepliesAndAbsentService) {
  std::string error;
  const auto request = BuildStatusRequest(RequestCode::kStatus, "P", "null:");
  // With nothing listening, the error says the service does not accept. Replies of 2 bytes, under
  // the four-byte code, and of 4102 or 10000, over 4101, are refused with the size in the error.
  EXPECT_FALSE(StatusRoundTrip(StatusSocketPath(dir_), request, kRoundTripTimeout, &error));
  EXPECT_NE(error.find("does not accept"), std::string::npos) << error;

  for (std::size_t size : {std::size_t{2}, std::size_t{4102}, std::size_t{10000}}) {
    testing::FakeStatusService service(StatusSocketPath(dir_),
                                       [size](auto) { return std::vector<std::uint8_t>(size, 2); });
    ASSERT_TRUE(service.ok());
    EXPECT_FALSE(StatusRoundTrip(StatusSocketPath(dir_), request, kRoundTripTimeout, &error))
        << size;
    EXPECT_NE(error.find(std::to_string(size)), std::string::npos) << error;
    // The socket file is removed so the next iteration's service can bind the same path.
    std::filesystem::remove(StatusSocketPath(dir_));
  }
}

TEST_F(RoundTrip, ServiceThatNeverAnswersTimesOut) {
  testing::FakeStatusService service(StatusSocketPath(dir_), [](auto) {
    // The handler sleeps 600 ms against the 200 ms the client waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    return std::vector<std::uint8_t>{};
  });
  ASSERT_TRUE(service.ok());
  std::string error;
  EXPECT_FALSE(StatusRoundTrip(StatusSocketPath(dir_),
                               BuildStatusRequest(RequestCode::kStatus, "P", "null:"),
                               std::chrono::milliseconds(200), &error));
  EXPECT_NE(error.find("did not answer"), std::string::npos) << error;
}

// A print server stand-in on 127.0.0.1: reads the request to its end, answers and closes.
TEST(RoundTripTcp, RequestToTheEndThenReplyToTheEnd) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // address is zeroed, so the port is 0 and the kernel chooses one; getsockname reads it back for
  // the client.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t len = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &len);
  ASSERT_EQ(listen(listener, 1), 0);
  std::size_t received = 0;
  std::thread server([&] {
    const int fd = accept(listener, nullptr, nullptr);
    std::uint8_t buffer[2048];
    // The server reads until recv returns 0 or an error, capped at 100 reads. Receiving all 1017
    // bytes shows the client marked the end of its request before waiting for the reply.
    for (int i = 0; i < 100; ++i) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received += static_cast<std::size_t>(n);
    }
    const std::string text = "DBS:\x07";
    const auto reply = EncodePipeReply(
        2, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE in the test process.
    send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    close(fd);
  });
  std::string error;
  // ServerHost strips the two leading backslashes, leaving 127.0.0.1.
  const auto reply = StatusRoundTripTcp(ServerHost("\\\\127.0.0.1"), ntohs(address.sin_port),
                                        BuildStatusRequest(RequestCode::kStatus, "P", "null:"),
                                        kRoundTripTimeout, &error);
  // Joining first ensures the server thread no longer writes received when it is checked.
  server.join();
  close(listener);
  ASSERT_TRUE(reply) << error;
  EXPECT_EQ(received, 1017u);
  EXPECT_EQ(reply->code, 2);
  EXPECT_EQ(reply->text.size(), 5u);
}

// A valid port is used as given; 0, 70000, trailing text and an empty value all fall back to 9152.
TEST(RoundTripTcp, PortFromTheEnvironment) {
  {
    ScopedEnv port("VTX52_STATUS_TCP_PORT", "19152");
    EXPECT_EQ(StatusTcpPort(), 19152);
  }
  for (const char* bad : {"0", "70000", "12x", ""}) {
    ScopedEnv port("VTX52_STATUS_TCP_PORT", bad);
    EXPECT_EQ(StatusTcpPort(), 9152) << bad;
  }
  EXPECT_EQ(ServerHost("\\\\server"), "server");
  EXPECT_EQ(ServerHost("//server"), "server");
  EXPECT_EQ(ServerHost("\\\\"), "");
}

}  // namespace
}  // namespace vtx52::status
