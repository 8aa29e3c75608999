// A stand-in for the status service in tests: a SOCK_SEQPACKET listener on a private path that
// answers each request packet with whatever the test's handler returns.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "vtx52/status/channel.h"

namespace vtx52::status::testing {

// Serves one connection at a time on a single background thread: each accepted connection gets at
// most one request packet read and at most one reply, then it is closed. Received requests are
// kept under mutex_ so the test thread can read them while the server thread runs.
class FakeStatusService {
 public:
  using Handler = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t>)>;

  // If the path does not form an address, or bind or listen fails, no thread is started and ok()
  // reports false.
  FakeStatusService(const std::filesystem::path& socket_path, Handler handler)
      : handler_(std::move(handler)) {
    sockaddr_un address{};
    if (!MakeUnixAddress(socket_path, &address)) return;
    listener_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0) {
      close(listener_);
      listener_ = -1;
      return;
    }
    // The thread starts only after listener_ holds the bound socket, because Serve reads listener_
    // without a lock.
    thread_ = std::thread([this] { Serve(); });
  }
  // stop_ is set before the join. Serve checks it once per loop, so an idle server ends within one
  // 50 ms poll. A connection being served can hold the join for up to the 2 s read wait plus the
  // handler's run.
  ~FakeStatusService() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  bool ok() const { return listener_ >= 0; }
  // Every request packet received so far.
  std::vector<std::vector<std::uint8_t>> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // The short timeout lets the loop notice stop_ even when nobody connects.
      if (poll(&p, 1, 50) <= 0) continue;
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      pollfd q{fd, POLLIN, 0};
      // A client that connects but sends nothing within 2 s is closed without a reply or a
      // recorded request.
      if (poll(&q, 1, 2000) > 0) {
        // SOCK_SEQPACKET keeps packet boundaries, so one recv takes one whole request. A packet
        // longer than 8192 bytes is cut to 8192 and the rest is discarded.
        std::vector<std::uint8_t> packet(8192);
        const ssize_t n = recv(fd, packet.data(), packet.size(), 0);
        if (n > 0) {
          packet.resize(static_cast<std::size_t>(n));
          {
            std::lock_guard lock(mutex_);
            // The request is recorded before the handler runs, so requests() shows it even when
            // the handler sends nothing back.
            requests_.push_back(packet);
          }
          const auto reply = handler_(packet);
          // An empty reply sends nothing, and the client only sees the close. MSG_NOSIGNAL turns a
          // write to a departed client into an error instead of SIGPIPE.
          if (!reply.empty()) send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
      }
      close(fd);
    }
  }
  Handler handler_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> requests_;
};

}  // namespace vtx52::status::testing
