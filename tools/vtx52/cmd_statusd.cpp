// vtx52 statusd install|start|stop: the status service as a systemd user service, or, where no
// user service manager runs, as a background program of the user.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "cmd_printer_util.h"
#include "commands.h"
#include "exit_codes.h"
#include "vtx52/safe_file.h"
#include "vtx52/status/channel.h"

// Declared for posix_spawn, which passes this program's environment on to the child.
extern char** environ;

namespace vtx52::cli {
namespace {

namespace fs = std::filesystem;
using printer::ThisProgramDir;
constexpr char kProgram[] = "vtx52-statusd";
constexpr char kUnitName[] = "vtx52-statusd.service";
// Used as the polling limit by both start and stop; the message at the end of Stop spells out the
// same 5 s.
constexpr auto kStartStopWait = std::chrono::seconds(5);

// Uses XDG_CONFIG_HOME when it is set and non-empty. Otherwise it uses HOME/.config, and without
// HOME a path relative to the current directory.
fs::path UnitDir() {
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c) return fs::path(c) / "systemd/user";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : ".") / ".config/systemd/user";
}

// A user service manager answers on its private socket in the runtime directory.
bool UserManagerRuns() {
  // Checks only that the private socket file and systemctl exist, not that the manager answers.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  return runtime && *runtime && fs::exists(fs::path(runtime) / "systemd/private", ec) &&
         fs::exists("/usr/bin/systemctl", ec);
}

// Runs a program with arguments (no shell) and returns its exit code, or -1.
int RunProgram(const std::vector<std::string>& args) {
  // The argv pointers point into the strings of args, which stay alive until the wait ends.
  // argv[0] must be a full path, because posix_spawn does not search PATH.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A child ended by a signal, or a failed wait, gives -1, just as a failed spawn does.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int Systemctl(const std::string& verb) {
  return RunProgram({"/usr/bin/systemctl", "--user", verb, kUnitName});
}

// ExecStart's program, quoted for systemd when it holds anything beyond plain path characters.
std::string UnitProgramPath(const std::string& path) {
  // A plain path is kept as it is. "/opt/my tools/vtx52-statusd" becomes "\"/opt/my
  // tools/vtx52-statusd\"", and a "%" is doubled, so "a%b" becomes "\"a%%b\"".
  const bool plain = path.find_first_not_of(
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+") ==
                     std::string::npos;
  if (plain) return path;
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';  // a specifier otherwise
    quoted += c;
  }
  return quoted + "\"";
}

// Returns the pid from statusd.pid only while /proc shows that process's first argument ending in
// vtx52-statusd; otherwise it returns nothing. Stop relies on this to know when the process is
// gone.
std::optional<long> RunningPid(const fs::path& run_dir) {
  std::ifstream in(run_dir / "statusd.pid");
  long pid = 0;
  if (!(in >> pid) || pid <= 0) return std::nullopt;
  // The file may outlive its process, and the number may since be another program's.
  std::ifstream cmd("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string first;
  std::getline(cmd, first, '\0');
  if (fs::path(first).filename() != kProgram) return std::nullopt;
  return pid;
}

int Install() {
  const fs::path program = ThisProgramDir() / kProgram;
  const fs::path template_path = ThisProgramDir() / kUnitName;
  std::ifstream in(template_path);
  if (!in) {
    std::cerr << "vtx52 statusd install: the unit template " << template_path.string()
              << " is missing; reinstall the package\n";
    return kNotFound;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string unit = text.str();
  const std::string placeholder = "@VTX52_STATUSD@";
  // Only the first placeholder is replaced. A template without one is written unchanged.
  if (const auto at = unit.find(placeholder); at != std::string::npos)
    unit.replace(at, placeholder.size(), UnitProgramPath(program.string()));
  std::error_code ec;
  // An error here is not checked on its own; it shows up as a failure of the write that follows.
  fs::create_directories(UnitDir(), ec);
  std::string error;
  if (!WriteFileSafely(UnitDir() / kUnitName, unit, &error)) {
    std::cerr << "vtx52 statusd install: " << error << "\n";
    return kFailed;
  }
  const fs::path run_dir = status::StatusRunDir(status::ServiceScope::kUser);
  fs::create_directories(run_dir, ec);
  // Writes the registration file, holding the program name, into the run directory.
  if (!WriteFileSafely(status::StatusRegistrationPath(run_dir), std::string(kProgram) + "\n",
                       &error)) {
    std::cerr << "vtx52 statusd install: " << error << "\n";
    return kFailed;
  }
  std::cout << "installed " << (UnitDir() / kUnitName).string() << "\n";
  // Without a user manager, install still succeeds; start then runs the program itself instead of
  // through systemd.
  if (UserManagerRuns()) {
    // The result of daemon-reload is ignored; only a failed enable fails the install.
    RunProgram({"/usr/bin/systemctl", "--user", "daemon-reload"});
    if (Systemctl("enable") != 0) {
      std::cerr << "vtx52 statusd install: systemctl --user enable " << kUnitName << " failed\n";
      return kFailed;
    }
    std::cout << "enabled: it starts with your session; start it now with vtx52 statusd start\n";
  }
  return kOk;
}

int Start() {
  const fs::path run_dir = status::StatusRunDir(status::ServiceScope::kUser);
  // A service that already runs is reported and left alone.
  if (status::IsServiceRunning(run_dir)) {
    std::cout << "the status service already runs at " << status::StatusSocketPath(run_dir).string()
              << "\n";
    return kOk;
  }
  std::error_code ec;
  // systemd is used only when a user manager runs and the unit file is installed. Otherwise the
  // program is spawned detached, with its log in the run directory.
  if (UserManagerRuns() && fs::exists(UnitDir() / kUnitName, ec)) {
    if (Systemctl("start") != 0) {
      std::cerr << "vtx52 statusd start: systemctl --user start " << kUnitName
                << " failed; see journalctl --user -u " << kUnitName << "\n";
      return kFailed;
    }
  } else {
    fs::create_directories(run_dir, ec);
    std::string error;
    if (!printer::SpawnDetached({(ThisProgramDir() / kProgram).string()}, run_dir / "statusd.log",
                                false, &error)) {
      std::cerr << "vtx52 statusd start: " << error << "\n";
      return kFailed;
    }
  }
  // Polls every 50 ms until the service answers or 5 s pass.
  const auto end = std::chrono::steady_clock::now() + kStartStopWait;
  while (std::chrono::steady_clock::now() < end) {
    if (status::IsServiceRunning(run_dir, std::chrono::milliseconds(500))) {
      std::cout << "the status service runs at " << status::StatusSocketPath(run_dir).string()
                << "\n";
      return kOk;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::cerr << "vtx52 statusd start: the status service did not come up; see "
            << (run_dir / "statusd.log").string() << "\n";
  return kFailed;
}

int Stop() {
  const fs::path run_dir = status::StatusRunDir(status::ServiceScope::kUser);
  std::error_code ec;
  // systemd stops the service only when the unit is active. Otherwise the pid file decides, which
  // also covers a service that start spawned directly.
  if (UserManagerRuns() && fs::exists(UnitDir() / kUnitName, ec) &&
      RunProgram({"/usr/bin/systemctl", "--user", "--quiet", "is-active", kUnitName}) == 0)
    return Systemctl("stop") == 0 ? kOk : kFailed;
  const auto pid = RunningPid(run_dir);
  if (!pid) {
    std::cout << "the status service does not run\n";
    return kOk;
  }
  // A refused signal because of permissions (EPERM) gives kNoAccess; any other failure gives
  // kFailed.
  if (::kill(static_cast<pid_t>(*pid), SIGTERM) != 0) {
    std::cerr << "vtx52 statusd stop: cannot stop process " << *pid << ": " << std::strerror(errno)
              << "\n";
    return errno == EPERM ? kNoAccess : kFailed;
  }
  const auto end = std::chrono::steady_clock::now() + kStartStopWait;
  while (std::chrono::steady_clock::now() < end) {
    // Stopped means RunningPid no longer finds vtx52-statusd under the recorded pid.
    if (!RunningPid(run_dir)) {
      std::cout << "the status service stopped\n";
      return kOk;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::cerr << "vtx52 statusd stop: process " << *pid << " did not stop within 5 s\n";
  return kFailed;
}

}  // namespace

void AddStatusdCommand(CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand(
      "statusd",
      "Install, start or stop the status service vtx52-statusd (socket in $VTX52_RUN_DIR, "
      "else $XDG_RUNTIME_DIR/vtx52)");
  // Exactly one of install, start or stop must be given.
  cmd->require_subcommand(1);
  cmd->add_subcommand("install", "Install the systemd user unit and register the service")
      ->callback([&exit_code] { exit_code = Install(); });
  cmd->add_subcommand("start", "Start the service (through systemd when it manages your session)")
      ->callback([&exit_code] { exit_code = Start(); });
  cmd->add_subcommand("stop", "Stop the service")->callback([&exit_code] { exit_code = Stop(); });
}

}  // namespace vtx52::cli
