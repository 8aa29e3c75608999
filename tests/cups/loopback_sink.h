// A TCP listener on 127.0.0.1 that keeps the bytes of each connection it accepts: the far end of
// a socket:// queue in the tests.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vtx52::testing {

class LoopbackSink {
 public:
  LoopbackSink();  // listens on a free port; port() is 0 when that failed
  ~LoopbackSink();
  LoopbackSink(const LoopbackSink&) = delete;
  LoopbackSink& operator=(const LoopbackSink&) = delete;

  int port() const { return port_; }
  // Waits up to `limit` until `count` connections have been received and closed by the sender.
  std::vector<std::string> WaitForConnections(std::size_t count, std::chrono::milliseconds limit);

 private:
  void Serve();

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> received_;
  std::thread thread_;
};

}  // namespace vtx52::testing
