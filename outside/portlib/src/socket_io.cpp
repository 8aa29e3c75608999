// TCP client I/O with a deadline on every operation, for the port library.
#include "socket_io.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vtx52::pc {
namespace {

using Clock = std::chrono::steady_clock;

// Clamps a passed deadline to 0, so poll returns at once instead of waiting without limit (which a
// negative value would do).
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Non-blocking connect of one address, finished within the deadline.
int ConnectOne(const addrinfo* ai, Clock::time_point deadline) {
  // The socket is non-blocking from the start and stays so after connecting. That is why every
  // read and write below handles EAGAIN by polling.
  const int fd =
      ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return fd;
  // EINPROGRESS means the connect is pending. Writability within the deadline, plus a zero
  // SO_ERROR, means it succeeded.
  if (errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, RemainingMs(deadline)) == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) return fd;
    }
  }
  ::close(fd);
  return -1;
}

}  // namespace

Millis OperationTimeout() {
  if (const char* env = std::getenv("VTX52PC_TIMEOUT_MS")) {
    char* end = nullptr;
    // The whole value must be a number from 1 to 600000. "5000ms", "0" and "" all fall back to
    // 3000.
    const long v = std::strtol(env, &end, 10);
    if (end != env && *end == '\0' && v >= 1 && v <= 600000) return Millis(v);
  }
  return Millis(3000);
}

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    // Closes the descriptor this object already holds before taking over the other one, so it is
    // not leaked.
    Close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

Connection::~Connection() {
  Close();
}

void Connection::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Connection::WaitFor(short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd_, events, 0};
    const int r = ::poll(&p, 1, RemainingMs(deadline));
    if (r > 0) return true;
    // An interrupted poll is retried with the time still left. A time-out or any other error ends
    // the wait.
    if (r == 0 || errno != EINTR) return false;
  }
}

bool Connection::SendAll(std::span<const std::uint8_t> bytes, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  std::size_t done = 0;
  while (fd_ >= 0 && done < bytes.size()) {
    // MSG_NOSIGNAL makes a peer that has gone away an EPIPE error rather than a SIGPIPE that would
    // end the calling program.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return fd_ >= 0;
}

std::optional<std::string> Connection::ReadLine(std::size_t max_length, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  std::string line;
  while (fd_ >= 0) {
    char c = 0;
    // One byte per recv, so nothing after the '\n' is consumed. The reply body stays in the socket
    // for ReadExact.
    const ssize_t n = ::recv(fd_, &c, 1, 0);
    if (n == 1) {
      if (c == '\n') return line;
      // A line of exactly max_length characters followed by '\n' is accepted. One character more
      // fails.
      if (line.size() == max_length) return std::nullopt;
      line.push_back(c);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(POLLIN, deadline)) return std::nullopt;
    } else {
      return std::nullopt;  // closed by the peer, or an error
    }
  }
  return std::nullopt;
}

bool Connection::ReadExact(std::span<std::uint8_t> out, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  std::size_t done = 0;
  while (fd_ >= 0 && done < out.size()) {
    // recv returning 0 (the peer closed) falls through to the failure branch before the buffer is
    // full.
    const ssize_t n = ::recv(fd_, out.data() + done, out.size() - done, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(POLLIN, deadline)) return false;
    } else {
      return false;
    }
  }
  return fd_ >= 0;
}

std::optional<Connection> ConnectTcp(const std::string& host, std::uint16_t port, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The service is always a decimal port number, so no service lookup is needed.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return std::nullopt;
  int fd = -1;
  // Addresses are tried in resolver order until one connects or the shared deadline runs out.
  for (const addrinfo* ai = list; ai && fd < 0 && RemainingMs(deadline) > 0; ai = ai->ai_next) {
    fd = ConnectOne(ai, deadline);
  }
  ::freeaddrinfo(list);
  if (fd < 0) return std::nullopt;
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return Connection(fd);
}

}  // namespace vtx52::pc
