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
  std::uint16_t port = 0;                               // 0: any free port
  std::filesystem::path port_file;                      // when set, the port number is written here
  std::filesystem::path control_socket;                 // Unix socket of the control interface
  std::size_t max_job_bytes = 256u << 20;               // a larger job is refused
  std::size_t max_raster_bytes = std::size_t{1} << 30;  // decoded raster of one job
  std::size_t max_page_raster_bytes = std::size_t{256} << 20;  // decoded raster of one page
  stream::PaperLimits paper;         // the printer's largest paper; a page beyond it is refused
  int idle_timeout_ms = 60000;       // a silent connection is closed
  int request_timeout_ms = 10000;    // a status request or control line must arrive whole in this
  std::size_t max_connections = 64;  // one more takes the place of the one silent the longest
  std::size_t max_output_bytes = 256u << 10;  // answers held for a client that does not read
  std::size_t max_held_bytes = 512u << 20;    // received bytes held for all connections together
  bool keep_streams = false;                  // keep each accepted job as job.prn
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
