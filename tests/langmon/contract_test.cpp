// The contract between the language monitor and a status monitor: names, the paths made of them,
// the command line, the message record, the lock and the mailslot with its sender check.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "vtx52/langmon/mailslot.h"
#include "vtx52/langmon/monitor_command_line.h"
#include "vtx52/langmon/monitor_lock.h"
#include "vtx52/langmon/monitor_message.h"
#include "vtx52/langmon/monitor_names.h"

namespace vtx52::langmon {
namespace {

namespace fs = std::filesystem;

// mkdtemp fills in the six X characters of the pattern in place and creates the directory with
// mode 0700. On failure the path comes back empty, and SetUp asserts against that.
fs::path MakeTempDir() {
  std::string pattern = (fs::temp_directory_path() / "vtx52-lm-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

// Each test gets a fresh directory of its own. TearDown removes it through an error_code, so a
// failed removal does not throw during teardown.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE((dir_ = MakeTempDir()).empty()); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

// The test's own model of the name checksum: a sum of bytes in which a backslash counts as '|',
// wrapping modulo 65536 through the uint16_t cast. A byte sum equals a UTF-16 unit sum only for
// ASCII, so the callers pass only 'p' and 'q'.
std::uint16_t UnitSum(std::string_view text) {
  std::uint16_t sum = 0;
  for (unsigned char c : text) sum = static_cast<std::uint16_t>(sum + (c == '\\' ? '|' : c));
  return sum;
}

// Printer and port are joined with no separator after the "Global\\" prefix, and every backslash,
// including the leading pair of a server name, becomes '|'.
TEST(MonitorMutexName, ShortNamesAreJoinedWithBackslashesReplaced) {
  EXPECT_EQ(MonitorMutexName("label", "socket://127.0.0.1:9100"),
            "Global\\labelsocket://127.0.0.1:9100");
  EXPECT_EQ(MonitorMutexName("\\\\server\\label", "USB001"), "Global\\||server|labelUSB001");
}

TEST(MonitorMutexName, LongNamesAreCutAndGetTheirChecksum) {
  struct Case {
    std::size_t printer, port;
    bool cut;
  };
  // 2 × (251) + 18 = 520 is still short; one more character is not.
  for (const Case c : {Case{200, 51, false}, Case{200, 52, true}, Case{200, 60, true}}) {
    const std::string printer(c.printer, 'p');
    const std::string port(c.port, 'q');
    const std::string name = MonitorMutexName(printer, port);
    // 200 + 51 characters give a whole name of 7 + 251 = 258 characters, which comes back
    // unchanged.
    if (!c.cut) {
      EXPECT_EQ(name, "Global\\" + printer + port);
      continue;
    }
    // For 200 + 52, the first 255 characters are kept and the sum 200×112 + 52×113 = 28276 is
    // appended, giving 255 + 5 = 260 characters; for 200 + 60 the sum is 29180, again 260.
    const std::string text = ("Global\\" + printer + port).substr(0, 255);
    EXPECT_EQ(name, text + std::to_string(UnitSum(printer + port))) << c.printer << "+" << c.port;
    EXPECT_LE(name.size(), 260u);
  }
}

TEST(MonitorMutexName, ChecksumCountsUtf16UnitsAndWraps) {
  // 300 × U+00E9 (233): 69900 wraps to 69900 − 65536 = 4364.
  std::string printer;
  for (int i = 0; i < 300; ++i) printer += "\xC3\xA9";
  const std::string name = MonitorMutexName(printer, "");
  EXPECT_TRUE(name.ends_with("4364"));
  // The kept text is 7 + 248 = 255 UTF-16 units, which is 496 bytes of the printer name. So the
  // cut counts units, not bytes, and falls between whole two-byte characters.
  EXPECT_EQ(name.substr(0, name.size() - 4), "Global\\" + printer.substr(0, 2 * 248));
}

// The names cover path traversal, two long names differing only in their last character, and two
// pairs that join to the same "a;bc". Each must still give its own file directly in the run
// directory.
TEST(MonitorPaths, EveryNameGivesOneShortFileInTheRunDirectory) {
  const fs::path run("/run/user/1000/vtx52");
  const std::string long_name(300, 'x');
  const std::vector<std::pair<std::string, std::string>> names = {
      {"label", "socket://127.0.0.1:9100"},
      {"../../etc/passwd", "file:/tmp/out"},
      {long_name, "usb:/dev/usb/lp0"},
      {long_name + "y", "usb:/dev/usb/lp0"},
      {"a;b", "c"},
      {"a", ";bc"},
  };
  std::set<fs::path> seen;
  for (const auto& [printer, port] : names) {
    for (const auto& path :
         {MonitorLockPath(run, printer, port), MailslotPath(run, printer, port)}) {
      EXPECT_EQ(path.parent_path(), run) << printer;
      // The path must fit sockaddr_un's sun_path, or the mailslot could not be bound to it.
      EXPECT_LT(path.native().size(), sizeof(sockaddr_un{}.sun_path));
      // The set holds every lock and mailslot path, so lock and mailslot differ from each other
      // and from those of every other pair.
      EXPECT_TRUE(seen.insert(path).second) << path;
    }
  }
}

TEST(MonitorRunDir, TheRunDirectoryVariableWins) {
  ::setenv("VTX52_RUN_DIR", "/somewhere/run", 1);
  EXPECT_EQ(MonitorRunDir(1000), fs::path("/somewhere/run"));
  ::unsetenv("VTX52_RUN_DIR");
  // With the variable unset, the uid passed in picks the directory, not the process's own uid;
  // hence geteuid() + 1.
  EXPECT_EQ(MonitorRunDir(::geteuid() + 1),
            fs::path("/run/user") / std::to_string(::geteuid() + 1) / "vtx52");
}

// When valid is false the parse must fail, and the remaining fields are ignored.
struct LineCase {
  const char* line;
  bool valid;
  const char* printer;
  const char* port;
  StartMode mode;
};

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

// The cases show the fields taken from the end, so "a;b;c" stays a whole printer name. Text after
// the last ';' is ignored, and a mode token other than lmex or lmol gives kUser. Fewer than three
// ';' fail.
TEST_P(CommandLineTest, IsReadFromTheRight) {
  const auto& c = GetParam();
  const auto parsed = ParseMonitorCommandLine(c.line);
  ASSERT_EQ(parsed.has_value(), c.valid) << c.line;
  if (!c.valid) return;
  EXPECT_EQ(parsed->printer_name, c.printer);
  EXPECT_EQ(parsed->port_name, c.port);
  EXPECT_EQ(parsed->mode, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(LineCase{"label;usb:/dev/usb/lp0;lmex;", true, "label", "usb:/dev/usb/lp0",
                               StartMode::kJob},
                      LineCase{"a;b;c;null:;lmol;", true, "a;b;c", "null:", StartMode::kJobOverlay},
                      LineCase{"my label;null:;drex;", true, "my label", "null:", StartMode::kUser},
                      LineCase{"label;null:;other;", true, "label", "null:", StartMode::kUser},
                      LineCase{"label;null:;lmex;left over", true, "label",
                               "null:", StartMode::kJob},
                      LineCase{";;;", true, "", "", StartMode::kUser},
                      LineCase{"label;lmex;", false, "", "", StartMode::kUser},
                      LineCase{"label null: lmex", false, "", "", StartMode::kUser}));

TEST(CommandLine, ArgumentsJoinedWithBlanksRoundTrip) {
  const std::string argument =
      MonitorArgument("shop;front", "socket://[::1]:9100", StartMode::kJob);
  // The argument is printer, port and mode token, each followed by ';', with the printer's own ';'
  // left as it is.
  EXPECT_EQ(argument, "shop;front;socket://[::1]:9100;lmex;");
  // A printer name with a blank, split by a caller that went through a shell, is joined again.
  const auto parsed = ParseMonitorCommandLine(JoinArguments({"my", "printer;null:;lmol;"}));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->printer_name, "my printer");
  EXPECT_EQ(parsed->mode, StartMode::kJobOverlay);
}

TEST(MonitorMessageRecord, FieldsLieAtTheirOffsets) {
  // The document field runs from byte 21 to 85, i.e. 64 bytes. 62 'd' plus the two-byte character
  // would need 64 bytes, more than the 63 allowed, so the character is dropped whole.
  MonitorMessage m{MonitorMessageType::kJobStarted, 0x01020304, std::string(70, 'd'), "RAW", true};
  // A document name cut at 63 bytes does not split a two-byte character.
  m.document = std::string(62, 'd') + "\xC3\xA9" + "tail";
  const auto bytes = EncodeMonitorMessage(m);
  EXPECT_EQ(bytes[0], 125);
  EXPECT_EQ(bytes[12], 105);
  EXPECT_EQ(bytes[16], 0);
  // The job id lies little-endian at 17..20: 0x04 first, 0x01 last.
  EXPECT_EQ(bytes[17], 0x04);
  EXPECT_EQ(bytes[20], 0x01);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[21])), std::string(62, 'd'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[85])), "RAW");
  EXPECT_EQ(bytes[117], 1);
  const auto back = DecodeMonitorMessage(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->job_id, 0x01020304u);
  EXPECT_TRUE(back->overlay_print);

  const auto close = EncodeMonitorMessage({MonitorMessageType::kClose, 9, "doc", "RAW", true});
  EXPECT_EQ(close[16], 2);
  // A close record carries only its type; job id, names and flag are all zero.
  EXPECT_TRUE(std::all_of(close.begin() + 17, close.end(), [](auto b) { return b == 0; }));
  const auto ended = EncodeMonitorMessage({MonitorMessageType::kJobEnded, 9, "doc", "RAW", true});
  // An end record keeps the job id and the overlay flag but not the document name.
  EXPECT_EQ(ended[17], 9);
  EXPECT_EQ(ended[21], 0);
  EXPECT_EQ(ended[117], 1);
}

TEST(MonitorMessageRecord, OnlyWholeWellFormedMessagesAreTaken) {
  const auto good = EncodeMonitorMessage({MonitorMessageType::kJobEnded, 5, "", "", false});
  std::vector<std::uint8_t> bytes(good.begin(), good.end());
  // The record is exactly 125 bytes: 124 or 126 are both refused.
  EXPECT_FALSE(DecodeMonitorMessage(std::span(bytes).first(124)));
  bytes.push_back(0);
  EXPECT_FALSE(DecodeMonitorMessage(bytes));
  bytes.pop_back();
  auto broken = bytes;
  broken[12] = 104;
  EXPECT_FALSE(DecodeMonitorMessage(broken));
  broken = bytes;
  broken[16] = 3;
  EXPECT_FALSE(DecodeMonitorMessage(broken));
  broken = bytes;
  // Filling the whole datatype field, 85 to 117, with 'x' leaves it without a zero byte, which
  // decoding refuses.
  std::fill(broken.begin() + 85, broken.begin() + 117, 'x');
  EXPECT_FALSE(DecodeMonitorMessage(broken));
  EXPECT_TRUE(DecodeMonitorMessage(bytes));
}

class MonitorLockTest : public TempDirTest {};

TEST_F(MonitorLockTest, ProbeSeesAHeldLockWithoutTakingIt) {
  const auto lock_path = MonitorLockPath(dir_ / "run", "label", "null:");
  // The run directory does not exist yet. The probe reports not running, while Take below succeeds
  // on the same path.
  EXPECT_EQ(ProbeMonitor(lock_path, ::geteuid()), MonitorState::kNotRunning);
  std::string why;
  auto lock = MonitorLock::Take(lock_path, MonitorMutexName("label", "null:"), &why);
  ASSERT_TRUE(lock) << why;
  EXPECT_EQ(ProbeMonitor(lock_path, ::geteuid()), MonitorState::kRunning);
  // A probe leaves the lock where it was: a second monitor is still turned away.
  EXPECT_FALSE(MonitorLock::Take(lock_path, "x", &why));
  EXPECT_NE(why.find("runs already"), std::string::npos);
  std::ifstream content(lock_path);
  std::string text;
  std::getline(content, text);
  // The first line of the lock file holds the mutex name given to Take.
  EXPECT_EQ(text, "Global\\labelnull:");
  lock.reset();
  EXPECT_EQ(ProbeMonitor(lock_path, ::geteuid()), MonitorState::kNotRunning);
  EXPECT_TRUE(MonitorLock::Take(lock_path, "x", &why));
}

TEST_F(MonitorLockTest, ALockOfAnotherUserTellsNothing) {
  const auto lock_path = MonitorLockPath(dir_ / "run", "label", "null:");
  std::string why;
  auto lock = MonitorLock::Take(lock_path, "x", &why);
  ASSERT_TRUE(lock) << why;
  // Asking about a uid other than the lock file's owner gives no answer either way.
  EXPECT_EQ(ProbeMonitor(lock_path, ::geteuid() + 1), MonitorState::kCannotTell);
  ::chmod((dir_ / "run").c_str(), 0777);
  EXPECT_EQ(ProbeMonitor(lock_path, ::geteuid()), MonitorState::kCannotTell);
}

class MailslotTest : public TempDirTest {};

TEST_F(MailslotTest, MessagesArriveWithTheirFields) {
  const auto path = MailslotPath(dir_, "label", "null:");
  std::string why;
  auto receiver = MailslotReceiver::Bind(path, &why);
  ASSERT_TRUE(receiver) << why;
  ASSERT_TRUE(SendMonitorMessage(
      path, {MonitorMessageType::kJobStarted, 42, "label.pdf", "RAW", false}, &why))
      << why;
  const auto got = receiver->Receive(std::chrono::seconds(5));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->type, MonitorMessageType::kJobStarted);
  EXPECT_EQ(got->job_id, 42u);
  EXPECT_EQ(got->document, "label.pdf");
  EXPECT_EQ(got->datatype, "RAW");
  // A well-formed message from the same user counts as no drop.
  EXPECT_EQ(receiver->dropped(), 0u);
}

TEST_F(MailslotTest, ADatagramThatIsNoMessageIsDropped) {
  const auto path = MailslotPath(dir_, "label", "null:");
  std::string why;
  auto receiver = MailslotReceiver::Bind(path, &why);
  ASSERT_TRUE(receiver) << why;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const auto whole = EncodeMonitorMessage({MonitorMessageType::kClose, 0, "", "", false});
  // Only the first 20 of the 125 bytes are sent. A datagram keeps its boundaries, so the receiver
  // sees a short message, not a part of one.
  ASSERT_EQ(
      ::sendto(fd, whole.data(), 20, 0, reinterpret_cast<sockaddr*>(&address), sizeof address), 20);
  std::vector<std::uint8_t> longer(whole.begin(), whole.end());
  longer.push_back(0);
  ASSERT_EQ(::sendto(fd, longer.data(), longer.size(), 0, reinterpret_cast<sockaddr*>(&address),
                     sizeof address),
            static_cast<ssize_t>(longer.size()));
  ::close(fd);
  EXPECT_FALSE(receiver->Receive(std::chrono::milliseconds(200)));
  // Both the short datagram and the one with an extra byte are counted, and neither is returned.
  EXPECT_EQ(receiver->dropped(), 2u);
}

// A monitor that died leaves its socket file behind; the next one, holding the lock, binds anyway.
TEST_F(MailslotTest, AStaleSocketFileDoesNotStopTheNextMonitor) {
  // A closed socket leaves its file at the path, and a plain bind to an existing file fails with
  // EADDRINUSE.
  const auto path = MailslotPath(dir_, "label", "null:");
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  std::string why;
  EXPECT_TRUE(MailslotReceiver::Bind(path, &why)) << why;
}

TEST_F(MailslotTest, AMessageFromAnotherUserIsDropped) {
  // mkdtemp made the directory 0700, and changing to the user nobody needs root.
  if (::geteuid() != 0)
    GTEST_SKIP() << "sending as another user needs root to change to the user nobody";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_TRUE(nobody);
  // The folder lets nobody reach the socket, so that only the sender check stands in the way.
  ::chmod(dir_.c_str(), 0755);
  const auto path = MailslotPath(dir_, "label", "null:");
  std::string why;
  auto receiver = MailslotReceiver::Bind(path, &why);
  ASSERT_TRUE(receiver) << why;
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Groups and gid are changed before uid, because once the uid is no longer root, setgroups and
    // setgid would be refused.
    const bool changed = ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
    ::_exit(changed && SendMonitorMessage(path, {MonitorMessageType::kClose, 0, "", "", false})
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "nobody could not send";
  EXPECT_FALSE(receiver->Receive(std::chrono::milliseconds(300)));
  // The send itself succeeded, so the receiver is what turned the message away, by the sender's
  // uid.
  EXPECT_EQ(receiver->dropped(), 1u);
  EXPECT_EQ(receiver->last_drop(), "a message from user " + std::to_string(uid));
  // Its own user's message still comes through.
  ASSERT_TRUE(SendMonitorMessage(path, {MonitorMessageType::kClose, 0, "", "", false}, &why));
  // The drop affects only that message; the receiver goes on taking its own user's messages.
  EXPECT_TRUE(receiver->Receive(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace vtx52::langmon
