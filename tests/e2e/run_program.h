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
};

inline RunResult RunProgram(const std::filesystem::path& state_dir, std::vector<std::string> args,
                            const std::vector<std::string>& extra_env = {}) {
  // A bare name is one of the package's programs; a path is any other program.
  const std::filesystem::path program = args.front().find('/') == std::string::npos
                                            ? std::filesystem::path(VTX52_BIN_DIR) / args.front()
                                            : std::filesystem::path(args.front());
  const std::filesystem::path err_file = state_dir / "stderr.txt";
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("VTX52_STATE_DIR=", 0) != 0) env_strings.emplace_back(*e);
  env_strings.push_back("VTX52_STATE_DIR=" + state_dir.string());
  env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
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
  std::ifstream in(err_file);
  std::stringstream ss;
  ss << in.rdbuf();
  r.err = ss.str();
  return r;
}

}  // namespace vtx52::e2e
