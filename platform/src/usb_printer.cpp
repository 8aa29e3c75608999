// The kernel's USB printer class devices: poll-bounded reads and writes, and the device ID ioctl.
#include "vtx52/platform/usb_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vtx52::platform {
namespace {

// The printer class driver registers its devices under the USB character major.
constexpr unsigned kUsbCharMajor = 180;
// The driver keeps at most this many bytes of a device ID, length field included.
constexpr std::size_t kDeviceIdMax = 1024;
// The driver's GET_DEVICE_ID request; the size of the caller's buffer is part of the number.
constexpr unsigned long DeviceIdRequest(std::size_t size) {
  // The request number is built from the buffer size, so the ioctl in DeviceIdReply passes
  // reply.size(), 1024 bytes, in both the request and the buffer.
  return _IOC(_IOC_READ, 'P', 1, size);
}

// Converts a timeout to poll's int milliseconds: zero or negative becomes 0 (poll returns at once,
// where a negative value would wait forever), and anything above 2^30 ms is capped there;
// kWriteStall's 60000 passes unchanged.
int Millis(std::chrono::milliseconds t) {
  return t.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(t.count(), 1 << 30));
}

// Owns the descriptor handed over by OpenUsbPrinterDevice and closes it when destroyed.
class UsbPrinterFile : public UsbPrinterDevice {
 public:
  explicit UsbPrinterFile(int fd) : fd_(fd) {}
  ~UsbPrinterFile() override { ::close(fd_); }

  std::size_t Write(std::span<const std::uint8_t> bytes,
                    std::chrono::milliseconds timeout) override {
    // One bounded wait for room, then a single write on the non-blocking descriptor: it may take
    // only part of `bytes`, and the count is returned for the caller to go on from; a timeout,
    // hangup or error returns 0.
    if (!WaitFor(POLLOUT, timeout)) return 0;
    for (;;) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
  }

  // Returns 0 for "nothing arrived in time" and nullopt for a failed device, so a caller can tell
  // a quiet printer from a broken one; an empty `dest` returns 0 without polling.
  std::optional<std::size_t> Read(std::span<std::uint8_t> dest,
                                  std::chrono::milliseconds timeout) override {
    if (dest.empty()) return 0;
    pollfd p{fd_, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&p, 1, Millis(timeout))) < 0 && errno == EINTR) {
    }
    // POLLHUP is not tested here, unlike in WaitFor: a hangup goes on to read, whose result
    // decides.
    if (ready < 0 || (p.revents & (POLLERR | POLLNVAL))) return std::nullopt;
    if (ready == 0) return 0;
    for (;;) {
      const ssize_t n = ::read(fd_, dest.data(), dest.size());
      if (n < 0 && errno == EINTR) continue;
      // The descriptor is non-blocking, so poll reporting readiness without data leaves read with
      // EAGAIN, which counts as no data rather than a failure.
      if (n < 0 && errno == EAGAIN) return 0;
      if (n < 0) return std::nullopt;
      return static_cast<std::size_t>(n);
    }
  }

  // Returns the whole zero-filled 1024-byte buffer undecoded; DecodeDeviceIdReply finds the real
  // length in its first two bytes.
  std::optional<std::vector<std::uint8_t>> DeviceIdReply() override {
    std::vector<std::uint8_t> reply(kDeviceIdMax, 0);
    if (::ioctl(fd_, DeviceIdRequest(reply.size()), reply.data()) < 0) return std::nullopt;
    return reply;
  }

 private:
  // EINTR restarts poll with the full timeout again, so repeated signals can stretch the wait past
  // `timeout`.
  bool WaitFor(short events, std::chrono::milliseconds timeout) {
    pollfd p{fd_, events, 0};
    int ready;
    while ((ready = ::poll(&p, 1, Millis(timeout))) < 0 && errno == EINTR) {
    }
    return ready > 0 && !(p.revents & (POLLERR | POLLNVAL | POLLHUP));
  }
  int fd_;
};

}  // namespace

// Checks the node without opening it; stat follows links, so a link to a printer node also
// qualifies.
bool IsUsbPrinterClassDevice(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
         major(st.st_rdev) == kUsbCharMajor;
}

std::unique_ptr<UsbPrinterDevice> OpenUsbPrinterDevice(const std::string& path,
                                                       std::string* error) {
  // O_NONBLOCK lets the poll-bounded Write and Read limit every wait; EBUSY gets its own message
  // because the kernel lets one program hold the device at a time.
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (error)
      *error = errno == EBUSY ? "the USB printer " + path + " is in use by another program"
                              : "cannot open the USB printer " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  // The opened descriptor is checked again, so what was opened is itself a character device,
  // whatever the path leads to.
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
    ::close(fd);
    if (error) *error = path + " is not a USB printer device";
    return nullptr;
  }
  return std::make_unique<UsbPrinterFile>(fd);
}

std::optional<std::string> DecodeDeviceIdReply(std::span<const std::uint8_t> reply,
                                               std::string* why) {
  auto fail = [&](std::string reason) -> std::optional<std::string> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  if (reply.size() < 2) return fail("the device ID answer has no length field");
  // The length is big-endian and counts its own two bytes: a reply starting 0x00 0x2A gives 42,
  // leaving 40 bytes of text.
  const std::size_t length = (std::size_t{reply[0]} << 8) | reply[1];
  if (length < 2) return fail("the device ID answer gives a length of " + std::to_string(length));
  if (length > reply.size())
    return fail("the device ID answer claims " + std::to_string(length) + " bytes but holds " +
                std::to_string(reply.size()));
  std::string id(reinterpret_cast<const char*>(reply.data()) + 2, length - 2);
  // Text stops at the first NUL, so zero padding after the ID is dropped.
  if (const auto zero = id.find('\0'); zero != std::string::npos) id.resize(zero);
  return id;
}

}  // namespace vtx52::platform
