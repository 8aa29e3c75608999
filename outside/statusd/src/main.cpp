// vtx52-statusd: the status service. It holds the status side of each printer's port and
// answers status requests of the package's programs on a local socket, and, on a print server,
// those of other machines on a TCP port.
#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>

#include "exit_codes.h"
#include "service.h"
#include "vtx52/safe_file.h"

namespace {

namespace cli = vtx52::cli;
using vtx52::statusd::Service;
using vtx52::statusd::ServiceConfig;

// Set by OnSignal on SIGTERM or SIGINT and handed to service.Run; a volatile sig_atomic_t is the
// type a signal handler may write.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
  g_stop = 1;
}

}  // namespace

int main(int argc, char** argv) try {
  CLI::App app{
      "vtx52-statusd: the status service of the Brightlane BLX-7700C printers.\n"
      "Answers status requests on the socket statusd.sock in its run directory; with --listen\n"
      "also those of other machines (status and printer information only) on a TCP port."};
  bool system = false;
  std::string run_dir, state_dir, listen, port_file;
  // The default comes from StatusTcpPort, and capture_default_str shows it in the help text.
  std::uint16_t tcp_port = vtx52::status::StatusTcpPort();
  app.add_flag("--system", system,
               "Run as the machine's service: run directory /run/vtx52 instead of "
               "$XDG_RUNTIME_DIR/vtx52 (either is overridden by $VTX52_RUN_DIR)");
  app.add_option("--run-dir", run_dir, "Directory of the socket, registration and pid file");
  app.add_option("--state-dir", state_dir,
                 "Printer store to serve (default $VTX52_STATE_DIR, else $XDG_DATA_HOME/vtx52)");
  app.add_option("--listen", listen,
                 "Numeric address to take print server requests on (for example 0.0.0.0)");
  app.add_option("--tcp-port", tcp_port, "TCP port for --listen (0: any free port)")
      ->capture_default_str();
  app.add_option("--port-file", port_file, "Write the TCP port taken to this file");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // An exit code of 0 from app.exit (as for --help) maps to kOk; any real parse error maps to
    // kUsage.
    return app.exit(e) == 0 ? cli::kOk : cli::kUsage;
  }

  ServiceConfig config;
  // An explicit --run-dir wins; otherwise --system chooses between the system and user run
  // directories.
  config.run_dir = !run_dir.empty()
                       ? std::filesystem::path(run_dir)
                       : vtx52::status::StatusRunDir(system ? vtx52::status::ServiceScope::kSystem
                                                            : vtx52::status::ServiceScope::kUser);
  config.handler.state_dir =
      state_dir.empty() ? vtx52::platform::DefaultStateDir() : std::filesystem::path(state_dir);
  // tcp_host stays empty without --listen, and the start-up line below then names only the socket.
  if (!listen.empty()) config.tcp_host = listen;
  config.tcp_port = tcp_port;

  // Ignoring SIGPIPE makes a write to a peer that has hung up fail with an error instead of ending
  // the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  Service service(config);
  std::string error;
  if (!service.Start(&error)) {
    std::cerr << "vtx52-statusd: " << error << "\n";
    return cli::kFailed;
  }
  // Written only after Start, so with --tcp-port 0 the file holds the port the service actually
  // took, as reported by tcp_port().
  if (!port_file.empty()) {
    if (!vtx52::WriteFileSafely(port_file, std::to_string(service.tcp_port()) + "\n", &error)) {
      std::cerr << "vtx52-statusd: " << error << "\n";
      return cli::kFailed;
    }
  }
  std::cerr << "vtx52-statusd: serving "
            << vtx52::status::StatusSocketPath(config.run_dir).string();
  if (config.tcp_host) std::cerr << " and " << *config.tcp_host << " port " << service.tcp_port();
  std::cerr << std::endl;
  service.Run(g_stop);
  return cli::kOk;
} catch (const std::exception& e) {
  std::cerr << "vtx52-statusd: " << e.what() << "\n";
  return vtx52::cli::kFailed;
}
