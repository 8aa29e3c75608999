// A virtual printer serving on 127.0.0.1 from a thread of the test, and a raw TCP client.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

#include "control_client.h"
#include "printer_fixture.h"
#include "server.h"
#include "stream_fixture.h"

namespace vtx52::printer::testing {

class ServedPrinter {
 public:
  explicit ServedPrinter(PrinterConfig config = {}, ServerConfig sc = {})
      : printer_(Configure(config)) {
    std::string error;
    if (!printer_.Load(error)) throw std::runtime_error(error);
    sc.control_socket = dir_.path() / "control.sock";
    sc.idle_timeout_ms = 2000;
    server_ = std::make_unique<Server>(printer_, templates_, sc);
    if (!server_->Start(error)) throw std::runtime_error(error);
    thread_ = std::thread([this] { server_->Run(stop_); });
  }
  ~ServedPrinter() {
    stop_ = 1;
    thread_.join();
  }
  std::uint16_t port() const { return server_->port(); }
  std::string port_name() const { return "socket://127.0.0.1:" + std::to_string(port()); }
  const std::filesystem::path& dir() const { return dir_.path(); }
  // The printer belongs to the server thread; tests reach it through the control socket.
  nlohmann::json Control(const std::string& line) const {
    return ControlLine(dir_.path() / "control.sock", line);
  }

 private:
  PrinterConfig Configure(PrinterConfig c) {
    c.state_dir = dir_.path() / "state";
    c.out_dir = dir_.path() / "out";
    if (c.page_ms == 300) c.page_ms = 0;
    return c;
  }
  TempDir dir_;
  CommandTemplates templates_ = TestTemplates();
  VirtualPrinter printer_;
  std::unique_ptr<Server> server_;
  volatile std::sig_atomic_t stop_ = 0;
  std::thread thread_;
};

// A TCP connection to 127.0.0.1:port.
inline int ConnectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends a whole job on its own connection and closes it.
inline void SendJob(std::uint16_t port, const ByteVec& bytes) {
  const int fd = ConnectTo(port);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// Polls `probe` for up to `seconds`.
inline bool WaitUntil(const std::function<bool()>& probe, double seconds = 5) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (probe()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return probe();
}

}  // namespace vtx52::printer::testing
