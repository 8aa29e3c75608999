// The virtual printer's sockets: the TCP port (jobs and status sessions) and the control socket.
#pragma once

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "printer.h"
#include "templates.h"

namespace vtx52::printer {

struct ServerConfig {
  std::string bind_address = "127.0.0.1";
  std::uint16_t port = 0;                  // 0: any free port
  std::filesystem::path port_file;         // when set, the port number is written here
  std::filesystem::path control_socket;    // Unix socket of the control interface
  std::size_t max_job_bytes = 256u << 20;  // a larger job is refused
  std::size_t max_raster_bytes = std::size_t{1} << 30;
  int idle_timeout_ms = 60000;  // a silent connection is closed
  std::size_t max_connections = 64;
  bool keep_streams = false;  // keep each accepted job as job.prn
};

class Server {
 public:
  Server(VirtualPrinter& printer, const CommandTemplates& templates, ServerConfig config);
  ~Server();

  bool Start(std::string& error);
  std::uint16_t port() const { return port_; }
  // Serves until `stop` becomes non-zero.
  void Run(const volatile std::sig_atomic_t& stop);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

std::int64_t NowMs();

}  // namespace vtx52::printer
