// The standard port monitor: file: ports append each job to a file, socket:// ports send it over
// raw TCP, usb: ports write it to a USB printer class device, null: ports discard it.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "port_queries.h"
#include "socket_delivery.h"
#include "spooler_state.h"
#include "vtx52/platform/print_monitor.h"
#include "vtx52/platform/usb_printer.h"

namespace vtx52::platform {
namespace {

constexpr std::string_view kDefaultSocketPort = "9100";

struct SocketAddress {
  std::string host;
  std::string port;
};

// Splits "socket://HOST:PORT" (HOST may be a bracketed IPv6 address; without ":PORT" the port
// is the raw printing port 9100, as printers and other spoolers take it); nullopt when malformed.
std::optional<SocketAddress> ParseSocket(std::string_view rest, std::string* why) {
  std::string_view host, port = kDefaultSocketPort;
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string_view::npos ||
        (close + 1 < rest.size() && (rest[close + 1] != ':' || close + 2 == rest.size())))
      return *why = "expected socket://[ADDRESS]:PORT", std::nullopt;
    host = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) port = rest.substr(close + 2);
  } else {
    const auto colon = rest.rfind(':');
    host = rest.substr(0, colon);
    if (colon != std::string_view::npos) port = rest.substr(colon + 1);
  }
  if (host.empty()) return *why = "the host is missing", std::nullopt;
  // ':' is allowed so that a bracketed IPv6 host passes.
  for (unsigned char c : host)
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '_'))
      return *why =
                 "the host contains the character '" + std::string(1, static_cast<char>(c)) + "'",
             std::nullopt;
  // from_chars accepts no sign, so "+1" and "-1" fail. "0" and "65536" fail the range check.
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value == 0 ||
      value > 65535)
    return *why = "the port number must be 1..65535", std::nullopt;
  return SocketAddress{std::string(host), std::string(port)};
}

// Partial writes are continued and EINTR retried. A zero-byte result counts as failure, so the
// loop cannot spin. MSG_NOSIGNAL makes a closed socket return an error rather than raise SIGPIPE.
bool WriteFd(int fd, std::span<const std::uint8_t> bytes, bool socket) {
  while (!bytes.empty()) {
    const ssize_t n = socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                             : ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

class NullPort : public Port {
 public:
  bool StartDoc(std::string_view, std::uint32_t, std::string_view) override { return true; }
  // Every byte is reported as taken, so a job to a null port always completes.
  std::size_t Write(std::span<const std::uint8_t> bytes) override { return bytes.size(); }
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  bool EndDoc() override { return true; }
  std::optional<std::vector<std::uint8_t>> QueryPort(std::uint32_t code) override {
    if (code != kPortDescriptionControl) return std::nullopt;
    return PortTextAnswer(kNullPortDescription);
  }
};

// Appends every document to one file, created private to the user when it does not exist. The
// file may also be a device (/dev/null, a serial or parallel printer); devices do not sync.
class FilePort : public Port {
 public:
  explicit FilePort(std::string path) : path_(std::move(path)) {}
  ~FilePort() override { Close(); }
  bool StartDoc(std::string_view, std::uint32_t, std::string_view) override {
    // Closing first keeps a document whose EndDoc never came from leaking its descriptor.
    Close();
    // O_APPEND puts each job after the previous ones. O_NOFOLLOW makes the open fail when the last
    // path component is a symlink. Mode 0600 applies only when the file is created.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st {};
    // If fstat fails, the file is treated as a device and is not synced.
    regular_ = fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    return fd_ >= 0;
  }
  std::size_t Write(std::span<const std::uint8_t> bytes) override {
    // The result is all or nothing: either the whole span or 0.
    return fd_ >= 0 && WriteFd(fd_, bytes, false) ? bytes.size() : 0;
  }
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  bool EndDoc() override {
    // A document is complete only if its descriptor is open and, for a regular file, fsync
    // succeeds.
    const bool ok = fd_ >= 0 && (!regular_ || ::fsync(fd_) == 0);
    Close();
    return ok;
  }
  std::optional<std::vector<std::uint8_t>> QueryPort(std::uint32_t code) override {
    if (code != kPortDescriptionControl) return std::nullopt;
    return PortTextAnswer(kFilePortDescription);
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::string path_;
  int fd_ = -1;
  bool regular_ = false;
};

// A USB printer port needs its device to be there when a job is delivered.
std::unique_ptr<Port> OpenUsbPort(std::string path, std::string* error) {
  struct stat st {};
  // stat first so a missing device is reported with its errno text.
  if (::stat(path.c_str(), &st) != 0) {
    if (error) *error = "no USB printer at " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!IsUsbPrinterClassDevice(path)) {
    if (error) *error = path + " is not a USB printer device (usb: ports name /dev/usb/lpN)";
    return nullptr;
  }
  // The lambda captures the path by copy, so it stays valid after this call.
  return MakeUsbPort([path](std::string* why) { return OpenUsbPrinterDevice(path, why); });
}

// One TCP connection per document: connect at start, send everything, and at the end wait until
// the printer has taken it all and closed the connection.
class SocketPort : public Port {
 public:
  SocketPort(SocketAddress address, PortTimeouts timeouts)
      : address_(std::move(address)), timeouts_(timeouts) {}
  ~SocketPort() override { Close(); }
  bool StartDoc(std::string_view, std::uint32_t, std::string_view) override {
    // A connection left from an earlier document is dropped, and the error is cleared so error()
    // describes only this document.
    Close();
    error_.clear();
    fd_ = Connect();
    if (fd_ < 0) error_ = "cannot connect to " + address_.host + ":" + address_.port;
    return fd_ >= 0;
  }
  std::size_t Write(std::span<const std::uint8_t> bytes) override {
    // The send timeout is send_ms. A failed send returns 0 and leaves its message in error_.
    return fd_ >= 0 && SendWithin(fd_, bytes, timeouts_.send_ms, error_) ? bytes.size() : 0;
  }
  std::size_t Read(std::span<std::uint8_t> dest) override {
    if (fd_ < 0 || dest.empty()) return 0;
    pollfd p{fd_, POLLIN, 0};
    // Waits at most 100 ms. A timeout, an error, or a closed peer all read as 0 bytes.
    if (::poll(&p, 1, 100) <= 0) return 0;
    const ssize_t n = ::recv(fd_, dest.data(), dest.size(), MSG_DONTWAIT);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  bool EndDoc() override {
    // Waiting for the printer to close also uses send_ms as its limit.
    const bool ok = fd_ >= 0 && AwaitPeerClose(fd_, timeouts_.send_ms, error_);
    Close();
    return ok;
  }
  std::string error() const override { return error_; }
  // The device ID is asked on a connection of its own: the job's connection carries only the
  // job, and the query may come before the job's connection is made.
  std::optional<std::vector<std::uint8_t>> QueryPort(std::uint32_t code) override {
    if (code == kPortDescriptionControl) return PortTextAnswer(kSocketPortDescription);
    if (code != kDeviceIdControl) return std::nullopt;
    const int fd = Connect();
    if (fd < 0) return std::nullopt;
    // The whole exchange shares one connect_ms budget. The socket from Connect is non-blocking, as
    // AskDeviceId requires.
    auto id = AskDeviceId(fd, timeouts_.connect_ms);
    ::close(fd);
    if (!id) return std::nullopt;
    return PortTextAnswer(*id);
  }

 private:
  int Connect() const;
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  SocketAddress address_;
  PortTimeouts timeouts_;
  int fd_ = -1;
  std::string error_;
};

// Connects to the first address that answers within the timeout.
int SocketPort::Connect() const {
  // Zeroed hints leave the family unspecified, so both IPv4 and IPv6 addresses are tried.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // When resolution fails there is no list to free, so it returns at once.
  if (::getaddrinfo(address_.host.c_str(), address_.port.c_str(), &hints, &list) != 0) return -1;
  int fd = -1;
  // Stops at the first connected socket. Each address gets its own connect_ms, so two silent
  // addresses can take twice that.
  for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
    // Non-blocking, so connect returns EINPROGRESS and the wait below can be bounded.
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int err = 0;
      socklen_t len = sizeof err;
      // Writability alone does not mean success; SO_ERROR tells whether the connection was made.
      rc = (::poll(&p, 1, timeouts_.connect_ms) == 1 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
               ? 0
               : -1;
    }
    if (rc != 0) {
      ::close(fd);
      fd = -1;
      continue;
    }
  }
  ::freeaddrinfo(list);
  return fd;
}

class StandardPortMonitor : public PortMonitor {
 public:
  explicit StandardPortMonitor(PortTimeouts timeouts) : timeouts_(timeouts) {}
  std::unique_ptr<Port> OpenPort(std::string_view name, std::string* error) override {
    if (auto why = CheckPortName(name); !why.empty()) {
      if (error) *error = why;
      return nullptr;
    }
    // CheckPortName accepts only the exact "null:", so the prefix test matches nothing else.
    if (name.starts_with("null:")) return std::make_unique<NullPort>();
    if (name.starts_with("usb:")) return OpenUsbPort(std::string(name.substr(4)), error);
    if (name.starts_with("file:")) {
      std::string path(name.substr(5));
      // A file: path naming a USB printer device is opened as a USB port.
      if (IsUsbPrinterClassDevice(path)) return OpenUsbPort(std::move(path), error);
      return std::make_unique<FilePort>(std::move(path));
    }
    std::string why;
    auto address = ParseSocket(name.substr(9), &why);
    return std::make_unique<SocketPort>(std::move(*address), timeouts_);
  }

 private:
  PortTimeouts timeouts_;
};

}  // namespace

std::string CheckPortName(std::string_view name) {
  // Control characters are checked before anything else, whatever the scheme.
  const std::string quoted = "\"" + std::string(name) + "\"";
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f)
      return "the port address " + quoted + " contains a control character";
  if (name == "null:") return {};
  if (name.starts_with("file:")) {
    const auto path = name.substr(5);
    // "file:relative" is refused, and "file:/tmp/" fails the next check as a directory.
    if (path.empty() || path.front() != '/')
      return "the port address " + quoted + " must name an absolute path: file:/PATH";
    if (path.back() == '/') return "the port address " + quoted + " names a directory";
    return {};
  }
  if (name.starts_with("usb:")) {
    const auto path = name.substr(4);
    if (path.size() < 2 || path.front() != '/' || path[1] == '/' || path.back() == '/')
      return "the port address " + quoted + " must name a device: usb:/dev/usb/lpN";
    return {};
  }
  if (name.starts_with("socket://")) {
    std::string why;
    if (!ParseSocket(name.substr(9), &why)) return "the port address " + quoted + ": " + why;
    return {};
  }
  return "unknown port address " + quoted +
         " (use file:/PATH, socket://HOST:PORT, usb:/dev/usb/lpN or null:)";
}

std::string CompletePortName(std::string_view name) {
  std::string why;
  if (!name.starts_with("socket://") || !CheckPortName(name).empty()) return std::string(name);
  const auto address = ParseSocket(name.substr(9), &why);
  const bool v6 = address->host.find(':') != std::string::npos;
  return "socket://" + (v6 ? "[" + address->host + "]" : address->host) + ":" + address->port;
}

std::shared_ptr<PortMonitor> MakeStandardPortMonitor(int connect_timeout_ms) {
  // Every timeout other than connect_ms keeps its PortTimeouts default.
  PortTimeouts timeouts;
  timeouts.connect_ms = connect_timeout_ms;
  return MakeStandardPortMonitor(timeouts);
}

std::shared_ptr<PortMonitor> MakeStandardPortMonitor(PortTimeouts timeouts) {
  return std::make_shared<StandardPortMonitor>(timeouts);
}

}  // namespace vtx52::platform
