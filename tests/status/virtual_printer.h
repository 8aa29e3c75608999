// A real virtual printer (vtx52-printer serve) on a private directory and a loopback port, a
// printer of a private spooler state that uses it, and its control socket. Stopped by pid.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../outside/control_client.h"

extern char** environ;

namespace vtx52::status::testing {

inline std::filesystem::path MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vtx52-gs-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

// Runs one of the package's programs with VTX52_STATE_DIR set; its exit code (-1 if it could
// not run). Standard output and error go to `log`.
inline int RunTool(const std::filesystem::path& state_dir, const std::filesystem::path& log,
                   std::vector<std::string> args) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "VTX52_STATE_DIR=", 16) != 0) env.emplace_back(*e);
  env.push_back("VTX52_STATE_DIR=" + state_dir.string());
  args.front() = (std::filesystem::path(VTX52_BIN_DIR) / args.front()).string();
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
    waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class VirtualPrinterProcess {
 public:
  explicit VirtualPrinterProcess(const std::filesystem::path& dir,
                                 const std::vector<std::string>& extra_args = {})
      : dir_(dir) {
    const auto port_file = dir_ / "port";
    std::vector<std::string> args = {
        (std::filesystem::path(VTX52_BIN_DIR) / "vtx52-printer").string(),
        "serve",
        "--port",
        "0",
        "--port-file",
        port_file.string(),
        "--state-dir",
        (dir_ / "printer").string(),
        "--page-ms",
        "50"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const auto log = dir_ / "printer.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 200 && pid_ > 0 && port_ == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      std::ifstream in(port_file);
      in >> port_;
    }
  }
  ~VirtualPrinterProcess() { Stop(); }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }
  int port() const { return port_; }
  std::string uri() const { return "socket://127.0.0.1:" + std::to_string(port_); }

  // One control command; its one-line JSON reply (empty when the printer does not answer).
  std::string Control(const std::string& line) const {
    return printer::testing::ControlReplyLine(dir_ / "printer" / "control.sock", line);
  }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = 0;
  int port_ = 0;
};

}  // namespace vtx52::status::testing
