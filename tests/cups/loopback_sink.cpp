// Loopback listener for socket:// queues: accepts, reads to end of stream, keeps the bytes.
#include "loopback_sink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vtx52::testing {
namespace {

// Reads one connection to its end (or until `stop`), with no single wait longer than 100 ms.
std::string ReadAll(int fd, const std::atomic<bool>& stop) {
  // Each read takes up to 64 KiB, and the data is appended until end of stream, so one
  // connection's bytes stay in order in a single string.
  std::string data;
  char buf[65536];
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    // A poll error or a 100 ms timeout both just loop again, so the only ways out are `stop`, end
    // of stream or a failed read.
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(fd, buf, sizeof buf);
    // Zero means the sender closed; a negative result also ends the connection, and the bytes read
    // so far are still returned.
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

}  // namespace

LoopbackSink::LoopbackSink() {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // sin_port is left 0, so bind picks a free port and getsockname reads it back. On any failure
  // port_ stays 0 and no thread starts, so the destructor skips the join and only closes a socket
  // that was opened.
  if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listen_fd_, 8) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return;
  port_ = ntohs(addr.sin_port);
  // The thread starts only after port_ is set, so port() is final before any connection can
  // arrive.
  thread_ = std::thread([this] { Serve(); });
}

LoopbackSink::~LoopbackSink() {
  // The flag comes before the join: Serve and ReadAll check it at least every 100 ms, so the join
  // waits about that long at most.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
}

void LoopbackSink::Serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Connections are served one at a time; a second sender waits in the backlog of 8 until the
    // first one has closed.
    std::string data = ReadAll(fd, stop_);
    close(fd);
    std::lock_guard lock(mutex_);
    // A connection cut short by stop_ is stored with what it sent so far.
    received_.push_back(std::move(data));
  }
}

std::vector<std::string> LoopbackSink::WaitForConnections(std::size_t count,
                                                          std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(mutex_);
      // This returns a copy that may hold more than `count` entries.
      if (received_.size() >= count) return received_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // After the deadline, what has arrived is returned even if it is fewer than `count`, so callers
  // must check the size.
  std::lock_guard lock(mutex_);
  return received_;
}

}  // namespace vtx52::testing
