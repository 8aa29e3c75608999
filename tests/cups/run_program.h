// Runs a program with an argument vector (never a shell) and collects its output, with a time
// limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vtx52::testing {

struct ProgramResult {
  int exit_code = -1;  // -1 when the program could not start, was killed or ran out of time
  bool timed_out = false;
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
};

struct ProgramOptions {
  std::vector<std::string> extra_env;  // "NAME=value", added to (or replacing) the environment
  std::vector<std::string> unset_env;  // names removed from the environment
  std::filesystem::path stdin_file;    // empty: /dev/null
  std::chrono::milliseconds timeout{60000};
};

// Runs argv[0] (an absolute path, or a name looked up in PATH) and waits for it to end.
ProgramResult RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});

// Starts a program in the background with its output going to `log`; returns its pid (-1 on
// failure). The caller stops it with StopProgram.
pid_t StartProgram(const std::vector<std::string>& argv, const std::filesystem::path& log,
                   const ProgramOptions& options = {});

// Sends SIGTERM to `pid`, waits up to `grace` for it to end, then SIGKILL. True when it ended.
bool StopProgram(pid_t pid, std::chrono::milliseconds grace);

// True while `pid` (a child of this process) runs; reaps it when it has ended.
bool ProgramRunning(pid_t pid);

// The full path of `name` found in PATH and in the usual system program folders; empty if none.
std::filesystem::path FindProgram(const std::string& name);

}  // namespace vtx52::testing
