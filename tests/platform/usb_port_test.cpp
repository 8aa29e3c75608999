// Device ports: file: ports on character devices, and usb: ports through a fake printer device.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <deque>
#include <mutex>

#include "temp_state.h"
#include "vtx52/platform/usb_printer.h"

namespace vtx52::platform {
namespace {

using testing::TempState;

// Tests device ports: a file: port writing to /dev/null, usb: ports on a fake device, port-name
// checks, detection of USB printer class nodes, and decoding of device ID replies. The fake device
// works through a shared FakeUsbState that records the bytes written, queues scripted replies,
// limits bytes per write and can be switched offline. FakeUsbMonitor hands the spooler a port from
// MakeUsbPort around OpenerFor, whose opener counts each open and builds a new FakeUsbPrinter on
// the same state. The test therefore still reads what the device saw after the port has released
// it.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class DevicePortTest : public TempState {};

TEST_F(DevicePortTest, JobToDevNullIsDelivered) {
  auto p = AddAndOpen("label", "file:/dev/null", Access::kUse);
  const auto id = p.StartDoc({"doc", "RAW", std::nullopt});
  ASSERT_NE(id, 0u);
  // Write returns the count accepted, and the literal is five bytes.
  ASSERT_EQ(p.Write(Bytes("\x1b@job")), 5u);
  ASSERT_TRUE(p.EndDoc()) << p.last_error().message;
  EXPECT_TRUE(p.GetJob(id)->status & kJobPrinted);
}

// What a fake USB printer saw and what it says back; shared with the test after the port has
// dropped the device.
struct FakeUsbState {
  // The lock guards every field, since the port's thread and the test both touch them.
  std::mutex mutex;
  std::string received;
  std::deque<std::string> answers;  // one per read
  std::size_t take_at_most = 0;     // 0: everything offered
  bool offline = false;             // takes nothing
  int opens = 0;
};

class FakeUsbPrinter : public UsbPrinterDevice {
 public:
  explicit FakeUsbPrinter(std::shared_ptr<FakeUsbState> s) : s_(std::move(s)) {}
  // The timeout is ignored. The result is the number taken: 0 when offline, otherwise at most
  // take_at_most, for example 7 of a 10-byte write.
  std::size_t Write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds) override {
    std::lock_guard lock(s_->mutex);
    if (s_->offline) return 0;
    const std::size_t n =
        s_->take_at_most ? std::min(s_->take_at_most, bytes.size()) : bytes.size();
    s_->received.append(reinterpret_cast<const char*>(bytes.data()), n);
    return n;
  }
  std::optional<std::size_t> Read(std::span<std::uint8_t> dest,
                                  std::chrono::milliseconds) override {
    std::lock_guard lock(s_->mutex);
    // An empty queue gives 0 bytes rather than nullopt, meaning nothing to read yet.
    if (s_->answers.empty()) return 0;
    const std::string a = s_->answers.front();
    s_->answers.pop_front();
    // A reply longer than dest is cut and the rest is lost: "hello" into 3 bytes gives "hel", and
    // the next read finds the queue empty and returns 0.
    const std::size_t n = std::min(a.size(), dest.size());
    std::copy_n(a.begin(), n, dest.begin());
    return n;
  }
  std::optional<std::vector<std::uint8_t>> DeviceIdReply() override { return std::nullopt; }

 private:
  std::shared_ptr<FakeUsbState> s_;
};

UsbDeviceOpener OpenerFor(std::shared_ptr<FakeUsbState> s) {
  // Capturing the shared_ptr by value keeps the state alive as long as any port holds the opener.
  // The error string is left untouched because this opener never fails.
  return [s](std::string*) -> std::unique_ptr<UsbPrinterDevice> {
    std::lock_guard lock(s->mutex);
    ++s->opens;
    return std::make_unique<FakeUsbPrinter>(s);
  };
}

// A monitor whose every port is a USB port on the fake printer.
class FakeUsbMonitor : public PortMonitor {
 public:
  explicit FakeUsbMonitor(std::shared_ptr<FakeUsbState> s) : s_(std::move(s)) {}
  // The port name is ignored; every name gets the same fake device.
  std::unique_ptr<Port> OpenPort(std::string_view, std::string*) override {
    return MakeUsbPort(OpenerFor(s_));
  }

 private:
  std::shared_ptr<FakeUsbState> s_;
};

TEST_F(DevicePortTest, UsbJobReachesThePrinterInPieces) {
  auto fake = std::make_shared<FakeUsbState>();
  // 100000 bytes at 7 per write takes 14286 writes, so the port must keep writing after short
  // writes.
  fake->take_at_most = 7;  // a printer whose buffer takes a few bytes at a time
  spooler_->SetPortMonitor(std::make_shared<FakeUsbMonitor>(fake));
  auto p = AddAndOpen("label", "usb:/dev/usb/lp0", Access::kUse);
  std::string job(100000, '\0');
  // i * 7 cut to a char gives a repeating pattern with zero bytes in it, so a dropped or reordered
  // byte breaks the equality below.
  for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<char>(i * 7);
  const auto id = p.StartDoc({"doc", "RAW", std::nullopt});
  ASSERT_EQ(p.Write(Bytes(job)), job.size());
  ASSERT_TRUE(p.EndDoc()) << p.last_error().message;
  EXPECT_EQ(fake->received, job);
  // A single open shows the device is opened once for the whole job, not once per write.
  EXPECT_EQ(fake->opens, 1);
  EXPECT_TRUE(p.GetJob(id)->status & kJobPrinted);
}

TEST_F(DevicePortTest, OfflineUsbPrinterFailsTheJob) {
  auto fake = std::make_shared<FakeUsbState>();
  fake->offline = true;
  spooler_->SetPortMonitor(std::make_shared<FakeUsbMonitor>(fake));
  auto p = AddAndOpen("label", "usb:/dev/usb/lp0", Access::kUse);
  const auto id = p.StartDoc({"doc", "RAW", std::nullopt});
  // Write succeeds while offline because the data is only stored; delivery fails at EndDoc.
  ASSERT_EQ(p.Write(Bytes("data")), 4u);
  EXPECT_FALSE(p.EndDoc());
  EXPECT_NE(p.last_error().message.find("stopped accepting"), std::string::npos)
      << p.last_error().message;
  EXPECT_TRUE(p.GetJob(id)->status & kJobError);
}

TEST(UsbPortTest, ReadsWhatThePrinterSendsBack) {
  auto fake = std::make_shared<FakeUsbState>();
  fake->answers = {"OK 5\n", "hello"};
  auto port = MakeUsbPort(OpenerFor(fake));
  std::uint8_t buf[16];
  // Before StartDoc there is no device, so a read gives 0.
  EXPECT_EQ(port->Read(buf), 0u) << "no device before the document starts";
  ASSERT_TRUE(port->StartDoc("p", 1, "d"));
  ASSERT_EQ(port->Read(buf), 5u);
  EXPECT_EQ(std::string(buf, buf + 5), "OK 5\n");
  // A 3-byte span takes "hel"; the rest of "hello" is dropped by the fake.
  ASSERT_EQ(port->Read(std::span(buf, 3)), 3u);
  EXPECT_EQ(std::string(buf, buf + 3), "hel");
  EXPECT_EQ(port->Read(buf), 0u);
  EXPECT_TRUE(port->EndDoc());
  EXPECT_FALSE(port->EndDoc()) << "a document that never started cannot end well";
}

TEST(UsbPortTest, DeviceThatCannotBeOpenedRefusesTheDocument) {
  auto port = MakeUsbPort([](std::string* error) -> std::unique_ptr<UsbPrinterDevice> {
    *error = "busy";
    return nullptr;
  });
  EXPECT_FALSE(port->StartDoc("p", 1, "d"));
  EXPECT_EQ(port->Write(Bytes("x")), 0u);
}

TEST(UsbPortTest, PortNamesAndMissingDevices) {
  struct Case {
    const char* name;
    bool good;
  } cases[] = {
      {"usb:/dev/usb/lp0", true}, {"usb:", false},    {"usb:/", false},
      {"usb:dev/usb/lp0", false}, {"usb://x", false}, {"usb:/dev/usb/", false},
  };
  // An empty result means the name is good. Names are refused when the path is missing, only "/",
  // relative, starting with "//", or ending in "/".
  for (const auto& c : cases) EXPECT_EQ(CheckPortName(c.name).empty(), c.good) << c.name;
  std::string error;
  EXPECT_FALSE(MakeStandardPortMonitor()->OpenPort("usb:/nonexistent/lp9", &error));
  // The error names the device path that is missing.
  EXPECT_NE(error.find("no USB printer at /nonexistent/lp9"), std::string::npos) << error;
  // /dev/null exists but is not a USB printer class device, so the standard monitor refuses it
  // too.
  EXPECT_FALSE(MakeStandardPortMonitor()->OpenPort("usb:/dev/null", &error));
  EXPECT_FALSE(IsUsbPrinterClassDevice("/dev/null"));
  EXPECT_FALSE(IsUsbPrinterClassDevice("/nonexistent"));
}

// A device node of the USB printer class with no printer behind it: a file: port on it is
// served as a USB port, so the job fails instead of vanishing into a plain write.
TEST_F(DevicePortTest, FilePortOnUsbPrinterNodeIsAUsbPort) {
  const auto node = dir_ / "lp0";
  // Making a device node needs privileges, so the test is skipped where mknod fails.
  if (::mknod(node.c_str(), S_IFCHR | 0600, makedev(180, 250)) != 0)
    GTEST_SKIP() << "cannot make device nodes here";
  EXPECT_TRUE(IsUsbPrinterClassDevice(node));
  auto p = AddAndOpen("label", "file:" + node.string(), Access::kUse);
  // Results are ignored here; the refusal shows up at EndDoc.
  p.StartDoc({"doc", "RAW", std::nullopt});
  p.Write(Bytes("x"));
  EXPECT_FALSE(p.EndDoc());
  EXPECT_NE(p.last_error().message.find("refused the document"), std::string::npos)
      << p.last_error().message;
}

TEST(DeviceIdReplyTest, LengthFieldBoundsTheText) {
  struct Case {
    std::vector<std::uint8_t> reply;
    std::optional<std::string> id;
  };
  // A reply is a big-endian 16-bit length that counts its own two bytes, then the text: 2 + 9 for
  // a 9-character ID.
  auto reply = [](std::uint16_t length, std::string text) {
    std::vector<std::uint8_t> r{static_cast<std::uint8_t>(length >> 8),
                                static_cast<std::uint8_t>(length)};
    r.insert(r.end(), text.begin(), text.end());
    return r;
  };
  const Case cases[] = {
      {reply(2 + 9, "MFG:A;B:C"), "MFG:A;B:C"},
      {reply(2 + 6, "MFG:A;B:C"), "MFG:A;"},                // bytes past the length are not the ID
      {reply(2 + 9, std::string("MFG\0A;B:C", 9)), "MFG"},  // nor past a zero
      {reply(2, ""), ""},
      {reply(40, "MFG:A;"), std::nullopt},  // claims more than it holds
      {reply(1, "MFG:A;"), std::nullopt},
      {{0x00}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string why;
    const auto id = DecodeDeviceIdReply(c.reply, &why);
    EXPECT_EQ(id, c.id) << why;
    if (!c.id) {
      // Every refused reply must say why, mentioning "device ID".
      EXPECT_NE(why.find("device ID"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace vtx52::platform
