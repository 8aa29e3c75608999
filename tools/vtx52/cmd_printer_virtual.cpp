// Starting and stopping the virtual printer behind `vtx52 printer add NAME --virtual`.
#include "cmd_printer_virtual.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "cmd_printer_util.h"
#include "vtx52/name_paths.h"
#include "vtx52/private_paths.h"

namespace vtx52::cli::printer {
namespace {

namespace fs = std::filesystem;
constexpr char kProgram[] = "vtx52-printer";

std::optional<long> ReadNumber(const fs::path& file) {
  std::ifstream in(file);
  long value = 0;
  if (in >> value && value > 0) return value;
  return std::nullopt;
}

// True when `pid` is a running vtx52-printer: a pid file may outlive its process, and the
// number may since belong to something else that must not be signalled.
bool IsVirtualPrinterProcess(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string first;
  std::getline(in, first, '\0');
  return fs::path(first).filename() == kProgram;
}

// Runs vtx52-printer serve detached from this terminal's session, with its output in a log.
std::optional<pid_t> Spawn(const fs::path& program, const VirtualPrinter& vp, std::string& error) {
  return SpawnDetached(
      {program.string(), "serve", "--port", "0", "--port-file", (vp.dir / "port").string(),
       "--state-dir", vp.dir.string(), "--out-dir", vp.out_dir.string()},
      vp.dir / "printer.log", true, &error);
}

}  // namespace

fs::path VirtualPrinterDir(const fs::path& state_dir, const std::string& name) {
  return PathForName(state_dir / "virtual", name);
}

std::optional<VirtualPrinter> StartVirtualPrinter(const fs::path& state_dir,
                                                  const std::string& name, std::string& error) {
  VirtualPrinter vp;
  vp.dir = VirtualPrinterDir(state_dir, name);
  vp.out_dir = vp.dir / "out";
  const fs::path program = ThisProgramDir() / kProgram;
  if (!fs::exists(program)) {
    error = "the virtual printer program " + program.string() + " is missing";
    return std::nullopt;
  }
  std::error_code ec;
  StopVirtualPrinter(state_dir, name);
  for (const auto& dir : {state_dir / "virtual", vp.dir, vp.out_dir}) {
    error = MakePrivateFolder(dir);
    if (!error.empty()) return std::nullopt;
  }
  fs::remove(vp.dir / "port", ec);

  const auto pid = Spawn(program, vp, error);
  if (!pid) return std::nullopt;
  std::ofstream(vp.dir / "pid") << *pid << "\n";

  // The printer writes its port once it listens; give it a few seconds on a busy machine.
  for (int i = 0; i < 100; ++i) {
    if (auto port = ReadNumber(vp.dir / "port"); port && *port < 65536) {
      vp.port = static_cast<int>(*port);
      return vp;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  StopVirtualPrinter(state_dir, name);
  error = "the virtual printer did not start listening; see " + (vp.dir / "printer.log").string();
  return std::nullopt;
}

bool StopVirtualPrinter(const fs::path& state_dir, const std::string& name) {
  const fs::path pid_file = VirtualPrinterDir(state_dir, name) / "pid";
  const auto pid = ReadNumber(pid_file);
  std::error_code ec;
  if (!pid) return true;
  if (IsVirtualPrinterProcess(*pid)) {
    kill(static_cast<pid_t>(*pid), SIGTERM);
    for (int i = 0; i < 100 && IsVirtualPrinterProcess(*pid); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  fs::remove(pid_file, ec);
  return !IsVirtualPrinterProcess(*pid);
}

std::optional<fs::path> RemoveVirtualPrinter(const fs::path& state_dir, const std::string& name,
                                             std::string& error) {
  const fs::path dir = VirtualPrinterDir(state_dir, name);
  if (!StopVirtualPrinter(state_dir, name)) {
    error = "the virtual printer of \"" + name + "\" did not stop";
    return std::nullopt;
  }
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(dir, ec))) return std::nullopt;
  // Printed pages are the user's, as a file port's output is; they stay, with the state that
  // numbers them, so a printer added again under this name goes on from there.
  const bool printed = !fs::is_empty(dir / "out", ec) && !ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const auto file = entry.path().filename();
    if (printed && (file == "out" || file == "state.json")) continue;
    fs::remove_all(entry.path(), ec);  // never follows a link
  }
  if (printed) return dir / "out";
  fs::remove(dir, ec);
  if (ec) error = "cannot remove " + dir.string() + ": " + ec.message();
  fs::remove(state_dir / "virtual", ec);  // only when no other virtual printer is left
  return std::nullopt;
}

}  // namespace vtx52::cli::printer
