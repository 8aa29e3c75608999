// The port library on a USB printer: a fake printer class device whose two directions carry the
// virtual printer's status session, and whose device ID comes from the class request.
#include <gtest/gtest.h>
#include <poll.h>

#include <cstdlib>
#include <string>

#include "server_fixture.h"
#include "usb_session.h"
#include "vtx52/portlib.h"

namespace vtx52::printer {
namespace {

using namespace testing;

struct FakeDevice {
  std::uint16_t printer_port = 0;  // 0: a printer that never answers
  std::optional<std::vector<std::uint8_t>> device_id;
  int opens = 0;
  bool unplugged = false;
};

// Bytes written go to the virtual printer's TCP port, and its answers come back a few bytes per
// read, as a USB printer hands them over in packets.
class BridgedUsbPrinter : public platform::UsbPrinterDevice {
 public:
  explicit BridgedUsbPrinter(FakeDevice& d) : d_(d) {
    if (d.printer_port) fd_ = ConnectTo(d.printer_port);
  }
  ~BridgedUsbPrinter() override {
    if (fd_ >= 0) ::close(fd_);
  }
  std::size_t Write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds) override {
    if (fd_ < 0) return bytes.size();  // swallowed by a printer that says nothing
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  std::optional<std::size_t> Read(std::span<std::uint8_t> dest,
                                  std::chrono::milliseconds timeout) override {
    if (fd_ < 0) {
      std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(50)));
      return 0;
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return 0;
    const ssize_t n = ::recv(fd_, dest.data(), std::min<std::size_t>(dest.size(), 5), 0);
    if (n <= 0) return std::nullopt;
    return static_cast<std::size_t>(n);
  }
  std::optional<std::vector<std::uint8_t>> DeviceIdReply() override { return d_.device_id; }

 private:
  FakeDevice& d_;
  int fd_ = -1;
};

class UsbPortLibrary : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("VTX52PC_TIMEOUT_MS", "400", 1); }
  void TearDown() override {
    if (h) KWPClosePort(&h);
    ::unsetenv("VTX52PC_TIMEOUT_MS");
  }
  std::int32_t Open(FakeDevice& d) {
    return pc::OpenUsbPort(
        [&d](std::string*) -> std::unique_ptr<platform::UsbPrinterDevice> {
          ++d.opens;
          if (d.unplugged) return nullptr;
          return std::make_unique<BridgedUsbPrinter>(d);
        },
        2, &h);
  }
  static std::vector<std::uint8_t> IdReply(const std::string& id) {
    const std::size_t n = id.size() + 2;
    std::vector<std::uint8_t> r{static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    r.insert(r.end(), id.begin(), id.end());
    r.resize(1024, 0);  // the driver hands over its whole buffer
    return r;
  }
  KwpHandle h = nullptr;
};

TEST_F(UsbPortLibrary, StatusWritesResetsAndDeviceId) {
  ServedPrinter p;
  FakeDevice d{p.port(), IdReply("MFG:Brightlane;MDL:BLX-7700C;INKW:1;")};
  ASSERT_EQ(Open(d), 1);

  std::vector<std::uint8_t> buf(pc::kStatusReadSize);
  std::uint32_t n = 0;
  ASSERT_EQ(KWPReadPort(h, buf.data(), static_cast<std::uint32_t>(buf.size()), &n), 1);
  const std::string status(buf.begin(), buf.begin() + n);
  EXPECT_TRUE(status.starts_with("DJS:")) << status;
  EXPECT_NE(status.find("INK:"), std::string::npos);

  // An information record request, answered in the next status.
  const std::uint8_t request[] = {0x1B, 0x4B, 0x04, 0,    0,   0, 0, 0,
                                  0x1B, 0x6D, 0x01, 0x00, 'r', 6, 0, 0};
  std::uint32_t written = 0;
  ASSERT_EQ(KWPWritePort(h, request, sizeof request, &written), 1);
  EXPECT_EQ(written, sizeof request);
  ASSERT_EQ(KWPReadPort(h, buf.data(), static_cast<std::uint32_t>(buf.size()), &n), 1);
  EXPECT_NE(std::string(buf.begin(), buf.begin() + n).find(std::string("DAT:r\x06", 6)),
            std::string::npos);

  EXPECT_EQ(KWPResetPort(h, 0), 1);

  const std::int32_t size = KWPGetDeviceID(h, nullptr, 0, nullptr);
  ASSERT_EQ(size, 37);
  std::string id(static_cast<std::size_t>(size), '\0');
  std::uint64_t info[kKwpInfoWords];
  ASSERT_EQ(KWPGetDeviceID(h, id.data(), static_cast<std::uint32_t>(size), info), 1);
  EXPECT_STREQ(id.c_str(), "MFG:Brightlane;MDL:BLX-7700C;INKW:1;");
  EXPECT_EQ(info[kKwpInfoPortKind], std::uint64_t{kKwpPortUsb});
  EXPECT_EQ(info[kKwpInfoInkWarnings], 1u);
  EXPECT_EQ(info[kKwpInfoTcpPort], 0u);
  EXPECT_GE(d.opens, 5) << "the device is held for one exchange at a time";
}

TEST_F(UsbPortLibrary, SilentPrinterTimesOutAndBadIdsAreRefused) {
  FakeDevice d{0, std::vector<std::uint8_t>{0x7F, 0xFF, 'M'}};  // claims more than it holds
  ASSERT_EQ(Open(d), 1);
  std::uint8_t buf[64];
  std::uint32_t n = 7;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(KWPReadPort(h, buf, sizeof buf, &n), -1);
  EXPECT_EQ(n, 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(KWPGetDeviceID(h, nullptr, 0, nullptr), 0);
  d.device_id.reset();
  EXPECT_EQ(KWPGetDeviceID(h, nullptr, 0, nullptr), 0);
}

TEST_F(UsbPortLibrary, UnpluggedPrinter) {
  FakeDevice d;
  d.unplugged = true;
  EXPECT_EQ(Open(d), -1);
  EXPECT_EQ(h, nullptr);
  d.unplugged = false;
  ASSERT_EQ(Open(d), 1);
  d.unplugged = true;
  std::uint8_t buf[64];
  std::uint32_t n = 0;
  EXPECT_EQ(KWPReadPort(h, buf, sizeof buf, &n), -1);
  EXPECT_EQ(KWPResetPort(h, 0), 0);
}

TEST(UsbPortName, FileAndUsbPortsOnDevices) {
  KwpHandle h = nullptr;
  // No device there: the port cannot be reached, while a plain file port opens.
  EXPECT_EQ(KWPOpenPort("BLX", "usb:/nonexistent/lp0", 1, 1, &h), -1);
  EXPECT_EQ(KWPOpenPort("BLX", "usb:relative", 1, 1, &h), 0);
  ASSERT_EQ(KWPOpenPort("BLX", "file:/dev/null", 1, 1, &h), 1);
  std::uint8_t buf[8];
  std::uint32_t n = 0;
  EXPECT_EQ(KWPReadPort(h, buf, sizeof buf, &n), 0);
  KWPClosePort(&h);
}

}  // namespace
}  // namespace vtx52::printer
