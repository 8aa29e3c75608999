// vtx52-printer: the virtual BLX-7700C, its one-shot print mode and its control client.
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>
#include <variant>

#include "exit_codes.h"
#include "job_decode.h"
#include "printer.h"
#include "server.h"
#include "vtx52/main_guard.h"
#include "vtx52/paper_extent.h"

namespace {

using namespace vtx52::printer;
namespace cli = vtx52::cli;

// Set only by OnSignal for SIGTERM and SIGINT; Server::Run is handed it, and Serve returns kOk
// once Run comes back.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
  g_stop = 1;
}

// Picks the state directory: $VTX52_STATE_DIR/printer, else $XDG_DATA_HOME/vtx52/printer, else
// $HOME/.local/share/vtx52/printer. An empty variable counts as unset, and with no HOME the path
// is relative to the working directory.
std::filesystem::path DefaultStateDir() {
  if (const char* s = std::getenv("VTX52_STATE_DIR"); s && *s) {
    return std::filesystem::path(s) / "printer";
  }
  if (const char* s = std::getenv("XDG_DATA_HOME"); s && *s) {
    return std::filesystem::path(s) / "vtx52" / "printer";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : ".") / ".local/share/vtx52/printer";
}

// Sizes stay in the units the options take and are turned into bytes by Finish, so Finish must run
// before the server or printer reads them.
struct Options {
  PrinterConfig printer;
  ServerConfig server;
  std::string input = "-";
  std::vector<std::string> control_words;
  std::size_t max_job_mb = 256;
  std::size_t max_output_kb = 256;
  std::size_t max_held_mb = 512;
};

// The printer's largest paper, from the device information; no bound when it cannot be read.
vtx52::stream::PaperLimits DevicePaperLimits() {
  const auto info = vtx52::devinfo::DeviceInfo::Open(kDifmValues1000);
  const auto extent = info ? vtx52::devinfo::MaxPaperDots(*info) : std::nullopt;
  return extent ? vtx52::stream::PaperLimits{extent->width, extent->length}
                : vtx52::stream::PaperLimits{};
}

// Fills in what was not given, the state directory first because the output directory and control
// socket default inside it. It also converts sizes: --max-job-mb 256 becomes 256 << 20 = 268435456
// bytes, and --max-output-kb 256 becomes 262144.
void Finish(Options& o) {
  if (o.printer.state_dir.empty()) o.printer.state_dir = DefaultStateDir();
  if (o.printer.out_dir.empty()) o.printer.out_dir = o.printer.state_dir / "out";
  if (o.server.control_socket.empty())
    o.server.control_socket = o.printer.state_dir / "control.sock";
  o.server.max_job_bytes = o.max_job_mb << 20;
  o.server.max_output_bytes = o.max_output_kb << 10;
  o.server.max_held_bytes = o.max_held_mb << 20;
  o.server.paper = DevicePaperLimits();
}

// Loads the saved state, then the command templates, then starts the server. A state that cannot
// be loaded gives kBadInput, and a server that cannot start gives kFailed.
int Serve(Options& o) {
  Finish(o);
  VirtualPrinter printer(o.printer);
  std::string error;
  if (!printer.Load(error)) {
    std::cerr << "vtx52-printer: " << error << "\n";
    return cli::kBadInput;
  }
  const CommandTemplates templates = CommandTemplates::Load();
  // This is only a warning: the server still runs, and jobs whose commands need a template are
  // then refused by DecodeJob.
  if (templates.empty()) {
    std::cerr << "vtx52-printer: no device information; operation and setting commands will "
                 "be refused\n";
  }
  Server server(printer, templates, o.server);
  if (!server.Start(error)) {
    std::cerr << "vtx52-printer: " << error << "\n";
    return cli::kFailed;
  }
  // The handlers are installed only once the server is listening, and they just set g_stop.
  // SIGPIPE is ignored so that a write to a client that has gone becomes a write error instead of
  // ending the process.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // With no port file the port goes to standard output, flushed at once, so a parent reading the
  // pipe learns a port picked by --port 0.
  if (o.server.port_file.empty()) std::cout << server.port() << std::endl;
  server.Run(g_stop);
  return cli::kOk;
}

// Runs one job to its end in this process: there is no page time, it uses the same size, raster
// and paper bounds as the server, and it ticks every 10 ms until the printer is idle.
int PrintOnce(Options& o) {
  Finish(o);
  o.printer.page_ms = 0;
  std::vector<std::uint8_t> bytes;
  const std::size_t cap = o.server.max_job_bytes;
  std::istream* in = &std::cin;
  std::ifstream file;
  if (o.input != "-") {
    file.open(o.input, std::ios::binary);
    if (!file) {
      std::cerr << "vtx52-printer: cannot open " << o.input << "\n";
      return cli::kNotFound;
    }
    in = &file;
  }
  char buf[65536];
  // read fails on the last short chunk, but gcount still holds its bytes, so the tail is kept; the
  // loop ends on a read of nothing. The cap is checked per chunk, so up to 64 KiB over it may be
  // held before refusal.
  while (in->read(buf, sizeof buf) || in->gcount() > 0) {
    bytes.insert(bytes.end(), buf, buf + in->gcount());
    if (bytes.size() > cap) {
      std::cerr << "vtx52-printer: the job is larger than " << cap << " bytes\n";
      return cli::kBadInput;
    }
  }
  VirtualPrinter printer(o.printer);
  std::string error;
  if (!printer.Load(error)) {
    std::cerr << "vtx52-printer: " << error << "\n";
    return cli::kBadInput;
  }
  vtx52::stream::DecodeOptions bounds;
  bounds.max_raster_bytes = o.server.max_raster_bytes;
  bounds.max_page_raster_bytes = o.server.max_page_raster_bytes;
  bounds.paper = o.server.paper;
  // Templates are loaded here as in serve; when none load, commands that need them refuse the job.
  auto decoded = DecodeJob(bytes, CommandTemplates::Load(), bounds);
  if (auto* e = std::get_if<StreamError>(&decoded)) {
    std::cerr << "vtx52-printer: " << printer.Refuse(*e, NowMs()).message << "\n";
    return cli::kBadInput;
  }
  const JobReport report = printer.Submit(std::move(std::get<JobModel>(decoded)), NowMs());
  // Busy stays true while a page is still being drawn on the drawer's thread, so every page's
  // files are finished before the report is printed.
  while (printer.Busy(NowMs())) {
    printer.Tick(NowMs());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::cout << report.message << "\n";
  // The exit code follows whether Submit accepted the job, not how its pages were drawn.
  return report.accepted ? cli::kOk : cli::kBadInput;
}

// Sends the words as one space-joined line and prints the one-line answer. The socket path comes
// from Finish, so the same --state-dir or --control as the server's must be given.
int Control(Options& o) {
  Finish(o);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  const std::string path = o.server.control_socket.string();
  // sun_path needs room for the terminating NUL as well, so the path must be shorter than the
  // array for strcpy to fit it.
  if (path.size() >= sizeof sa.sun_path) {
    std::cerr << "vtx52-printer: control socket path too long\n";
    return cli::kUsage;
  }
  std::strcpy(sa.sun_path, path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    std::cerr << "vtx52-printer: no printer answers on " << path << "\n";
    if (fd >= 0) ::close(fd);
    return cli::kNotFound;
  }
  // A printer that takes the connection but never answers must not hold the client for ever.
  const timeval wait{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  std::string line;
  for (const auto& w : o.control_words) line += (line.empty() ? "" : " ") + w;
  line += "\n";
  std::string reply;
  // A short write is treated as no answer. The reply is read one byte at a time up to the newline,
  // a read timeout or the peer closing, and the newline is dropped.
  if (::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') reply.push_back(c);
  }
  ::close(fd);
  if (reply.empty()) {
    std::cerr << "vtx52-printer: the printer on " << path << " did not answer\n";
    return cli::kFailed;
  }
  std::cout << reply << "\n";
  // An answer beginning with {"error" is reported as kUsage.
  return reply.rfind("{\"error\"", 0) == 0 ? cli::kUsage : cli::kOk;
}

// Every sub-command writes into the same Options, so these two default through Finish whichever
// sub-command runs.
void AddCommonOptions(CLI::App* app, Options& o) {
  app->add_option("--state-dir", o.printer.state_dir,
                  "Directory of the printer's state (default $VTX52_STATE_DIR/printer)");
  app->add_option("--control", o.server.control_socket,
                  "Control socket (default STATE_DIR/control.sock)");
}

}  // namespace

// The program itself; main only guards it.
int RunProgram(int argc, char** argv) {
  CLI::App app{"vtx52-printer: a virtual Brightlane BLX-7700C label printer"};
  // A sub-command must be named; the chosen one's callback runs inside parse and leaves its exit
  // code in `code`.
  app.require_subcommand(1);
  Options o;
  int code = cli::kOk;

  auto* serve = app.add_subcommand("serve", "Listen on a TCP port for jobs and status queries");
  AddCommonOptions(serve, o);
  serve->add_option("--port", o.server.port, "TCP port (0 picks a free one and prints it)");
  serve->add_option("--bind", o.server.bind_address, "IPv4 address to listen on");
  serve->add_option("--port-file", o.server.port_file, "Write the port number to this file");
  serve->add_option("--out-dir", o.printer.out_dir, "Directory of the printed pages");
  // 0 prints each page without waiting; the most allowed is ten minutes a page.
  serve->add_option("--page-ms", o.printer.page_ms, "Printing time of one page")
      ->check(CLI::Range(0, 600000));
  serve
      ->add_option("--scale", o.printer.scale,
                   "Page pictures have a pixel per SCALE x SCALE dots; 1 draws every dot "
                   "(default 0: a preview of about 150 pixels per inch)")
      ->check(CLI::Range(0, 64));
  serve->add_option("--max-job-mb", o.max_job_mb, "Largest job accepted")
      ->check(CLI::Range(1, 4096));
  serve
      ->add_option("--max-held-mb", o.max_held_mb,
                   "Bytes held for all connections together; over it only the oldest job is read")
      ->check(CLI::Range(1, 65536));
  serve
      ->add_option("--max-connections", o.server.max_connections,
                   "Open connections; one more takes the place of the one silent the longest")
      ->check(CLI::Range(1, 4096));
  serve
      ->add_option("--max-output-kb", o.max_output_kb,
                   "Answers held for a client that does not read them; its requests then wait")
      ->check(CLI::Range(1, 65536));
  serve
      ->add_option("--idle-ms", o.server.idle_timeout_ms,
                   "A connection silent this long is closed (a job in it is refused)")
      ->check(CLI::Range(100, 3600000));
  serve
      ->add_option("--request-ms", o.server.request_timeout_ms,
                   "A status request or control line must arrive whole within this time")
      ->check(CLI::Range(100, 3600000));
  serve->add_flag("--keep-streams", o.server.keep_streams,
                  "Keep each accepted job's command stream as OUT/job-NNNNNN/job.prn");
  serve->callback([&] { code = Serve(o); });

  auto* print = app.add_subcommand("print", "Print one command stream from a file or stdin");
  AddCommonOptions(print, o);
  print->add_option("file", o.input, "Command stream file, or - for standard input");
  print->add_option("--out-dir", o.printer.out_dir, "Directory of the printed pages");
  print
      ->add_option("--scale", o.printer.scale,
                   "Page pictures have a pixel per SCALE x SCALE dots; 1 draws every dot "
                   "(default 0: a preview of about 150 pixels per inch)")
      ->check(CLI::Range(0, 64));
  print->callback([&] { code = PrintOnce(o); });

  auto* ctl = app.add_subcommand(
      "ctl",
      "Control a running printer: status | fault NAME [ARG] | clear NAME [ARG] | clear all "
      "| ink INK LEVEL | tanks-in");
  AddCommonOptions(ctl, o);
  ctl->add_option("words", o.control_words, "The control command")->required();
  ctl->callback([&] { code = Control(o); });

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the parse error; a help request returns 0 and ends as kOk,
    // anything else as kUsage.
    return app.exit(e) == 0 ? cli::kOk : cli::kUsage;
  }
  return code;
}

int main(int argc, char** argv) {
  return vtx52::RunGuarded("vtx52-printer: ", [&] { return RunProgram(argc, argv); });
}
