// TCP client I/O with a deadline on every operation, for the port library.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vtx52::pc {

using Millis = std::chrono::milliseconds;

// Time-out of each socket operation: VTX52PC_TIMEOUT_MS (1..600000) or 3000 ms.
Millis OperationTimeout();

// A connected socket, closed on destruction.
class Connection {
 public:
  Connection() = default;
  explicit Connection(int fd) : fd_(fd) {}
  Connection(Connection&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  bool open() const { return fd_ >= 0; }
  void Close();

  bool SendAll(std::span<const std::uint8_t> bytes, Millis timeout);
  // Reads up to and without the next '\n'; nothing when the line grows past max_length, the
  // peer closes, or the time runs out.
  std::optional<std::string> ReadLine(std::size_t max_length, Millis timeout);
  bool ReadExact(std::span<std::uint8_t> out, Millis timeout);

 private:
  bool WaitFor(short events, std::chrono::steady_clock::time_point deadline);
  int fd_ = -1;
};

// Connects to host:port (every address the name resolves to, in turn) within the time-out.
std::optional<Connection> ConnectTcp(const std::string& host, std::uint16_t port, Millis timeout);

}  // namespace vtx52::pc
