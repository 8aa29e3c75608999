// Runs one of the package's programs as a user would, with an argument vector (no shell), in a
// private state directory, and collects its exit code and standard error.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace vtx52::e2e {

struct RunResult {
  int exit_code = -1;
  std::string err;
  std::string out;
};

inline std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline RunResult RunProgram(const std::filesystem::path& state_dir, std::vector<std::string> args,
                            const std::vector<std::string>& extra_env = {}) {
  // A bare name is one of the package's programs; a path is any other program.
  const std::filesystem::path program = args.front().find('/') == std::string::npos
                                            ? std::filesystem::path(VTX52_BIN_DIR) / args.front()
                                            : std::filesystem::path(args.front());
  const std::filesystem::path err_file = state_dir / "stderr.txt";
  const std::filesystem::path out_file = state_dir / "stdout.txt";
  std::vector<std::string> env_strings;
  // The variables given replace those of the same name in this process's environment.
  auto replaced = [&extra_env](std::string_view entry) {
    const auto name = entry.substr(0, entry.find('=') + 1);
    if (name == "VTX52_STATE_DIR=") return true;
    for (const auto& e : extra_env)
      if (e.starts_with(name)) return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!replaced(*e)) env_strings.emplace_back(*e);
  env_strings.push_back("VTX52_STATE_DIR=" + state_dir.string());
  env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  RunResult r;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  r.err = ReadWhole(err_file);
  r.out = ReadWhole(out_file);
  return r;
}

}  // namespace vtx52::e2e
