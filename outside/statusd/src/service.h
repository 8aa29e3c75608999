// vtx52-statusd's listeners: the local SOCK_SEQPACKET socket (one packet per request or reply,
// callers known by their credentials) and, on a print server, a TCP port for other machines.
#pragma once

#include <atomic>
#include <csignal>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "request_handler.h"

namespace vtx52::statusd {

struct ServiceConfig {
  std::filesystem::path run_dir;        // socket, registration and pid file
  std::optional<std::string> tcp_host;  // listen for print server clients on this address
  std::uint16_t tcp_port = 0;           // 0: any free port
  std::size_t max_connections = 64;
  HandlerConfig handler;
};

class Service {
 public:
  explicit Service(ServiceConfig config);
  ~Service();

  // Binds the socket (and the TCP port); false with a message naming what failed.
  bool Start(std::string* error);
  // Serves until `stop` becomes non-zero, then closes every connection.
  void Run(const volatile std::sig_atomic_t& stop);
  std::uint16_t tcp_port() const { return tcp_port_; }

 private:
  struct Connection {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  void ServeLocal(int fd, Connection& self);
  void ServeTcp(int fd, Connection& self);
  void Launch(int fd, bool local);
  void Reap(bool all);

  ServiceConfig config_;
  RequestHandler handler_;
  int unix_fd_ = -1;
  int tcp_fd_ = -1;
  int pid_fd_ = -1;
  std::uint16_t tcp_port_ = 0;
  std::atomic<bool> stopping_{false};
  std::list<Connection> connections_;
};

}  // namespace vtx52::statusd
