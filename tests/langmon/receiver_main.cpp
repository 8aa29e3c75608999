// A stand-in status monitor for the tests: started as the status monitor is ("printer;port;mode;"),
// it holds the monitor lock, reads its mailslot and writes one line per event to its log
// ($VTX52_RECEIVER_LOG, else receiver.log in its run directory). It ends at a close message, or
// when no message came for $VTX52_RECEIVER_IDLE_MS (10000) milliseconds.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "vtx52/langmon/mailslot.h"
#include "vtx52/langmon/monitor_command_line.h"
#include "vtx52/langmon/monitor_lock.h"
#include "vtx52/langmon/monitor_names.h"
#include "vtx52/main_guard.h"
#include "vtx52/private_paths.h"

namespace {

using namespace vtx52::langmon;

int Run(int argc, char** argv) {
  const auto line = ParseMonitorCommandLine(JoinArguments({argv + 1, argv + argc}));
  if (!line) {
    std::fprintf(stderr, "usage: lm_receiver PRINTER;PORT;MODE;\n");
    return 2;
  }
  const auto run_dir = MonitorRunDir(::geteuid());
  // Made before the log, which may lie in it.
  if (const auto why = vtx52::MakePrivateFolder(run_dir); !why.empty()) {
    std::fprintf(stderr, "lm_receiver: %s\n", why.c_str());
    return 1;
  }
  const char* log_env = std::getenv("VTX52_RECEIVER_LOG");
  std::ofstream log(log_env && *log_env ? std::filesystem::path(log_env) : run_dir / "receiver.log",
                    std::ios::app);
  std::string why;
  auto lock = MonitorLock::Take(MonitorLockPath(run_dir, line->printer_name, line->port_name),
                                MonitorMutexName(line->printer_name, line->port_name), &why);
  if (!lock) {
    log << "refused " << why << std::endl;
    return 1;
  }
  auto mailslot =
      MailslotReceiver::Bind(MailslotPath(run_dir, line->printer_name, line->port_name), &why);
  if (!mailslot) {
    log << "refused " << why << std::endl;
    return 1;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  log << "start pid=" << ::getpid() << " uid=" << ::geteuid() << " mode=" << line->mode_word
      << " printer=" << line->printer_name << " port=" << line->port_name
      << " runtime=" << (runtime ? runtime : "") << std::endl;
  const char* idle_env = std::getenv("VTX52_RECEIVER_IDLE_MS");
  const long idle_ms = idle_env ? std::strtol(idle_env, nullptr, 10) : 10000;
  std::size_t dropped = 0;
  for (;;) {
    const auto message = mailslot->Receive(std::chrono::milliseconds(idle_ms));
    for (; dropped < mailslot->dropped(); ++dropped)
      log << "dropped " << mailslot->last_drop() << std::endl;
    if (!message) {
      log << "idle" << std::endl;
      return 0;
    }
    log << "type=" << static_cast<int>(message->type) << " job=" << message->job_id
        << " document=" << message->document << " datatype=" << message->datatype
        << " overlay=" << message->overlay_print << std::endl;
    if (message->type == MonitorMessageType::kClose) return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  return vtx52::RunGuarded("lm_receiver: ", [&] { return Run(argc, argv); });
}
