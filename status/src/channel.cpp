// The status channel's records, socket paths and the client's round trips.
#include "vtx52/status/channel.h"

#include <netdb.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vtx52::status {
namespace {

using Clock = std::chrono::steady_clock;

// The longest prefix of `text` of at most `max_bytes` that does not split a UTF-8 character.
std::string_view CutUtf8(std::string_view text, std::size_t max_bytes) {
  // Text that already fits is returned whole; otherwise the cut point moves back over UTF-8
  // continuation bytes (10xxxxxx), so it lands on the first byte of a character and that character
  // is dropped whole. For example, "aé" (61 C3 A9) cut to 2 bytes gives "a", because byte 2 is a
  // continuation byte.
  if (text.size() <= max_bytes) return text;
  std::size_t n = max_bytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

std::size_t Utf8Length(std::string_view text) {
  // Counts characters by counting every byte that is not a UTF-8 continuation byte, so "é" (two
  // bytes) counts as one.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Writes `text` zero-terminated into `field`, cut so that the terminator fits.
void PutText(std::span<std::uint8_t> field, std::string_view text) {
  // Zeroing the whole field first leaves the terminator and all unused bytes zero, so only the
  // kept text needs copying.
  std::fill(field.begin(), field.end(), 0);
  // Text after an embedded zero is dropped, because a reader would stop there anyway. One byte is
  // kept back for the terminator.
  const auto cut = CutUtf8(text.substr(0, text.find('\0')), field.size() - 1);
  std::memcpy(field.data(), cut.data(), cut.size());
}

std::optional<std::string> GetText(std::span<const std::uint8_t> field) {
  // A field with no zero byte gives no text, not a string that runs to the field's end;
  // ParseStatusRequest turns this into an error.
  const auto end = std::find(field.begin(), field.end(), 0);
  if (end == field.end()) return std::nullopt;
  return std::string(field.begin(), end);
}

std::string HostName() {
  char host[256] = {};
  // One byte less than the buffer is passed, so the zeroed last byte always terminates the name,
  // even if it is cut off.
  if (gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

std::string UserName() {
  const uid_t uid = geteuid();
  // getpwuid_r writes the entry's strings into this caller-owned buffer, which must live until
  // pw_name has been copied into the returned string.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    return found->pw_name;
  // When there is no passwd entry or the lookup fails, the numeric effective uid stands in for the
  // name.
  return std::to_string(uid);
}

void SetError(std::string* error, std::string message) {
  // Every error report goes through here so that callers may pass a null error pointer when they
  // do not want the message.
  if (error) *error = std::move(message);
}

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // A deadline that has passed gives 0, which makes poll return at once instead of getting a
  // negative (endless) wait.
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

// Waits until fd is ready for `events` or the deadline passes.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // The pollfd is rebuilt on each turn, and the remaining time is measured again, so a poll
    // interrupted by a signal (EINTR) still ends at the original deadline.
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, RemainingMs(deadline));
    // A positive count also covers POLLERR or POLLHUP; the send or recv that follows then reports
    // the failure itself.
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Owns one descriptor and closes it when destroyed, so every early return in the round trips
// closes the socket. A negative value is held but never closed.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool IsFile(const std::filesystem::path& p) {
  std::error_code ec;
  // The error_code overload makes a lookup error read as "not there" instead of throwing. Any
  // existing entry counts, not only regular files.
  return std::filesystem::exists(p, ec);
}

}  // namespace

StatusRequestBytes BuildStatusRequest(std::int32_t code, std::string_view host,
                                      std::string_view user, std::string_view printer_name,
                                      std::string_view port_name) {
  StatusRequestBytes record{};
  const StatusRequestView view(record.data());
  view.set_code(code);
  if (Utf8Length(host) <= 15) PutText(view.user(), std::string(host) + "\\" + std::string(user));
  PutText(view.printer(), printer_name);
  PutText(view.port(), port_name);
  return record;
}

StatusRequestBytes BuildStatusRequest(RequestCode code, std::string_view printer_name,
                                      std::string_view port_name) {
  // The request carries the local host name and the effective user's name, which the code and the
  // two names do not supply.
  return BuildStatusRequest(static_cast<std::int32_t>(code), HostName(), UserName(), printer_name,
                            port_name);
}

std::optional<StatusRequest> ParseStatusRequest(std::span<const std::uint8_t> packet,
                                                std::string* error) {
  // Two lengths are accepted. The shorter packet is copied into a zeroed full-size record, so any
  // bytes it lacks read as zero.
  if (packet.size() != kStatusRequestSize && packet.size() != kStatusRequestConnectSize) {
    SetError(error, "a status request has " + std::to_string(kStatusRequestSize) + " or " +
                        std::to_string(kStatusRequestConnectSize) + " bytes, not " +
                        std::to_string(packet.size()));
    return std::nullopt;
  }
  StatusRequestBytes record{};
  std::copy(packet.begin(), packet.end(), record.begin());
  const StatusRequestView view(record.data());
  StatusRequest request;
  request.code = view.code();
  auto user = GetText(view.user());
  auto printer = GetText(view.printer());
  auto port = GetText(view.port());
  if (!user || !printer || !port) {
    // Only the first field found without a terminator is named, checked in the order user,
    // printer, port.
    SetError(error, std::string("the status request's ") +
                        (!user      ? "user"
                         : !printer ? "printer name"
                                    : "port name") +
                        " field has no terminating zero");
    return std::nullopt;
  }
  request.user = std::move(*user);
  request.printer_name = std::move(*printer);
  request.port_name = std::move(*port);
  return request;
}

std::vector<std::uint8_t> EncodePipeReply(std::int32_t code, std::span<const std::uint8_t> text) {
  // Text longer than kPipeReplyTextMax is cut silently. The packet is a little-endian 32-bit code
  // followed by the text, with no length field.
  const std::size_t n = std::min(text.size(), kPipeReplyTextMax);
  std::vector<std::uint8_t> packet(4 + n);
  StoreLe32(packet.data(), static_cast<std::uint32_t>(code));
  std::copy_n(text.begin(), n, packet.begin() + 4);
  return packet;
}

std::optional<PipeReply> DecodePipeReply(std::span<const std::uint8_t> packet) {
  // Anything shorter than the 4-byte code, or longer than the largest reply, is rejected. The text
  // is whatever follows the code, and may be empty.
  if (packet.size() < 4 || packet.size() > kPipeReplyMaxSize) return std::nullopt;
  PipeReply reply;
  reply.code = static_cast<std::int32_t>(LoadLe32(packet.data()));
  reply.text.assign(packet.begin() + 4, packet.end());
  return reply;
}

std::filesystem::path StatusRunDir(ServiceScope scope) {
  // VTX52_RUN_DIR overrides both scopes. In user scope, XDG_RUNTIME_DIR comes next, then
  // /run/user/<euid>; for example, euid 1000 with neither variable set gives /run/user/1000/vtx52.
  if (const char* dir = std::getenv("VTX52_RUN_DIR"); dir && *dir) return dir;
  if (scope == ServiceScope::kSystem) return "/run/vtx52";
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir)
    return std::filesystem::path(dir) / "vtx52";
  return std::filesystem::path("/run/user") / std::to_string(geteuid()) / "vtx52";
}

std::filesystem::path StatusSocketPath(const std::filesystem::path& run_dir) {
  return run_dir / "statusd.sock";
}

std::filesystem::path StatusRegistrationPath(const std::filesystem::path& run_dir) {
  return run_dir / "statusd.registered";
}

std::optional<std::filesystem::path> FindInstalledService() {
  const char* fixed = std::getenv("VTX52_RUN_DIR");
  // With VTX52_RUN_DIR set, only that directory is checked; the scope directories are not
  // searched.
  if (fixed && *fixed) {
    if (IsFile(StatusRegistrationPath(fixed))) return std::filesystem::path(fixed);
    return std::nullopt;
  }
  // The user-scope service is preferred; the system directory is checked only when the user
  // directory has no registration file.
  for (const auto scope : {ServiceScope::kUser, ServiceScope::kSystem}) {
    const auto dir = StatusRunDir(scope);
    if (IsFile(StatusRegistrationPath(dir))) return dir;
  }
  return std::nullopt;
}

bool MakeUnixAddress(const std::filesystem::path& path, sockaddr_un* address, std::string* error) {
  const std::string& text = path.native();
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // The path must be shorter than sun_path so that the zero from the memset stays as its
  // terminator.
  if (text.empty() || text.size() >= sizeof address->sun_path) {
    SetError(error, "the socket path " + text + " is longer than the " +
                        std::to_string(sizeof address->sun_path - 1) +
                        " bytes a Unix socket address holds");
    return false;
  }
  std::memcpy(address->sun_path, text.data(), text.size());
  return true;
}

namespace {

// A connected SOCK_SEQPACKET socket, or -1 with a reason.
int ConnectSeqpacket(const std::filesystem::path& socket_path, Clock::time_point deadline,
                     std::string* error) {
  sockaddr_un address{};
  if (!MakeUnixAddress(socket_path, &address, error)) return -1;
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    SetError(error, std::string("cannot create a socket: ") + std::strerror(errno));
    return -1;
  }
  // A Unix connect blocks only while the listener's queue is full; the send time-out bounds it.
  const int ms = std::max(1, RemainingMs(deadline));
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    SetError(error, "the status service at " + socket_path.native() +
                        " does not accept connections: " + std::strerror(errno));
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool IsServiceRunning(const std::filesystem::path& run_dir, std::chrono::milliseconds timeout) {
  // Only connecting is tried and no request is sent; no error text is kept.
  const int fd = ConnectSeqpacket(StatusSocketPath(run_dir), Clock::now() + timeout, nullptr);
  if (fd < 0) return false;
  close(fd);
  return true;
}

std::optional<PipeReply> StatusRoundTrip(const std::filesystem::path& socket_path,
                                         std::span<const std::uint8_t> request,
                                         std::chrono::milliseconds timeout, std::string* error) {
  const auto deadline = Clock::now() + timeout;
  // The single deadline covers the connect, the send and the reply, so the whole round trip takes
  // at most `timeout`.
  Fd fd(ConnectSeqpacket(socket_path, deadline, error));
  if (fd.get() < 0) return std::nullopt;
  if (!WaitFor(fd.get(), POLLOUT, deadline) ||
      send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(request.size())) {
    SetError(error, "the status service did not take the request");
    return std::nullopt;
  }
  // One byte more than the largest reply, so that a longer one is seen (MSG_TRUNC gives the
  // packet's real length).
  std::vector<std::uint8_t> buffer(kPipeReplyMaxSize + 1);
  for (;;) {
    if (!WaitFor(fd.get(), POLLIN, deadline)) {
      SetError(error, "the status service did not answer within " +
                          std::to_string(timeout.count()) + " ms");
      return std::nullopt;
    }
    // MSG_DONTWAIT keeps a spurious wakeup from blocking past the deadline: EAGAIN goes back to
    // poll, which waits only for the time that is left.
    const ssize_t n = recv(fd.get(), buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      SetError(error, "the status service closed the connection without a reply");
      return std::nullopt;
    }
    // With MSG_TRUNC `n` is the packet's length, which may be more than the buffer holds.
    auto reply = DecodePipeReply(
        std::span(buffer.data(), std::min(static_cast<std::size_t>(n), buffer.size())));
    // A reply longer than kPipeReplyMaxSize fills the whole buffer (max + 1 bytes), so
    // DecodePipeReply rejects it and the result is empty along with the error.
    if (!reply || static_cast<std::size_t>(n) > kPipeReplyMaxSize)
      SetError(error, "the status service sent a reply of " + std::to_string(n) +
                          " bytes; a reply has 4 to " + std::to_string(kPipeReplyMaxSize));
    return reply;
  }
}

std::uint16_t StatusTcpPort() {
  if (const char* text = std::getenv("VTX52_STATUS_TCP_PORT"); text && *text) {
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    // The variable must be a whole decimal number from 1 to 65535; "8080x", "0" or "70000" fall
    // back to the default port.
    if (*end == '\0' && port > 0 && port < 65536) return static_cast<std::uint16_t>(port);
  }
  return 9152;
}

std::string ServerHost(std::string_view server_name) {
  // Only leading backslashes and slashes are stripped, so "\\srv" gives "srv". A name made only of
  // these characters gives an empty host.
  const auto start = server_name.find_first_not_of("\\/");
  return start == std::string_view::npos ? std::string() : std::string(server_name.substr(start));
}

std::optional<PipeReply> StatusRoundTripTcp(std::string_view host, std::uint16_t port,
                                            std::span<const std::uint8_t> request,
                                            std::chrono::milliseconds timeout, std::string* error) {
  const auto deadline = Clock::now() + timeout;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string host_text(host);
  const std::string port_text = std::to_string(port);
  // An empty host is refused before any lookup is made; a lookup that fails or gives no address is
  // reported the same way.
  if (host_text.empty() || getaddrinfo(host_text.c_str(), port_text.c_str(), &hints, &found) != 0 ||
      !found) {
    SetError(error, "the print server \"" + host_text + "\" cannot be found");
    return std::nullopt;
  }
  // Each address the name gives is tried in turn: a name may resolve to an address family the
  // server does not listen on before the one it does.
  int so_error = EADDRNOTAVAIL;
  int connected = -1;
  for (const addrinfo* a = found; a && connected < 0; a = a->ai_next) {
    // The socket is non-blocking so that connect returns at once and the shared deadline bounds
    // the wait; there is no separate limit for each address.
    const int s = socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // so_error takes errno from a failed socket() or connect(), or 0 when connect succeeds at
    // once.
    so_error = s < 0 ? errno : connect(s, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    // For a connect still in progress, SO_ERROR gives its outcome once the socket is writable. If
    // the deadline passes first, the attempt counts as ETIMEDOUT.
    if (s >= 0 && so_error == EINPROGRESS && WaitFor(s, POLLOUT, deadline)) {
      socklen_t len = sizeof so_error;
      getsockopt(s, SOL_SOCKET, SO_ERROR, &so_error, &len);
    } else if (so_error == EINPROGRESS) {
      so_error = ETIMEDOUT;
    }
    if (so_error == 0)
      connected = s;
    else if (s >= 0)
      close(s);
  }
  // The address list is freed before any reply is read; only the chosen socket is kept.
  freeaddrinfo(found);
  Fd fd(connected);
  if (fd.get() < 0) {
    SetError(error, "the print server " + host_text + ":" + port_text +
                        " does not accept connections: " + std::strerror(so_error));
    return std::nullopt;
  }
  std::size_t sent = 0;
  while (sent < request.size()) {
    if (!WaitFor(fd.get(), POLLOUT, deadline)) break;
    const ssize_t n = send(fd.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    // On a non-blocking stream a send may take only part of the request, so the loop resumes from
    // `sent` until all of it is written or the deadline passes.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  if (sent < request.size()) {
    SetError(error, "the print server did not take the request");
    return std::nullopt;
  }
  // Half-closing the write side marks the end of the request on the stream, which has no length
  // field; the reply is then read until the server closes.
  shutdown(fd.get(), SHUT_WR);
  std::vector<std::uint8_t> buffer;
  std::uint8_t chunk[2048];
  for (;;) {
    if (!WaitFor(fd.get(), POLLIN, deadline)) {
      SetError(error,
               "the print server did not answer within " + std::to_string(timeout.count()) + " ms");
      return std::nullopt;
    }
    const ssize_t n = recv(fd.get(), chunk, sizeof chunk, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      SetError(error,
               std::string("reading the print server's reply failed: ") + std::strerror(errno));
      return std::nullopt;
    }
    if (n == 0) break;
    buffer.insert(buffer.end(), chunk, chunk + n);
    // Reading stops once the buffer holds more than the largest reply, so DecodePipeReply rejects
    // it without the rest being read.
    if (buffer.size() > kPipeReplyMaxSize) break;
  }
  auto reply = DecodePipeReply(buffer);
  if (!reply)
    SetError(error, "the print server sent a reply of " + std::to_string(buffer.size()) +
                        " bytes or more; a reply has 4 to " + std::to_string(kPipeReplyMaxSize));
  return reply;
}

}  // namespace vtx52::status
