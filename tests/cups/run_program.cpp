// Program runner for the CUPS tests: posix_spawn with pipes, a poll loop and a deadline.
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

// Declared here for BuildEnvironment, which copies this process's environment before applying the
// options.
extern char** environ;

namespace vtx52::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The environment of this process with the options' changes applied.
std::vector<std::string> BuildEnvironment(const ProgramOptions& options) {
  // Keyed by variable name, so a later entry for the same name replaces an earlier one and the
  // result comes out sorted by name; entries without '=' are dropped.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry;
  }
  // Unsets come before extras, so with unset_env {"LANG"} and extra_env {"LANG=C"} the child still
  // gets LANG=C.
  for (const auto& name : options.unset_env) env.erase(name);
  // An extra entry without '=' has find() return npos, so the whole string becomes its own key.
  for (const auto& entry : options.extra_env) env[entry.substr(0, entry.find('='))] = entry;
  std::vector<std::string> out;
  for (auto& [name, entry] : env) out.push_back(std::move(entry));
  return out;
}

// The pointers aim into `strings` and end with the nullptr that exec-style calls need, so
// `strings` must stay alive and unchanged until the spawn or exec has used them.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Spawns argv with stdin from `in_fd` and stdout/stderr onto the two descriptors.
pid_t Spawn(const std::vector<std::string>& argv, const ProgramOptions& options, int in_fd,
            int out_fd, int err_fd) {
  // A -1 here from an empty argv or an unknown program is what makes RunProgram report "cannot
  // start".
  if (argv.empty()) return -1;
  const auto path = FindProgram(argv[0]);
  if (path.empty()) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipes were made with O_CLOEXEC, so their original descriptors close at exec while these
  // copies at 0, 1 and 2 stay open in the child.
  posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  // Copied because Pointers needs non-const strings for data().
  auto args = argv;
  auto env = BuildEnvironment(options);
  auto arg_ptrs = Pointers(args);
  auto env_ptrs = Pointers(env);
  pid_t pid = -1;
  const int rc =
      posix_spawn(&pid, path.c_str(), &actions, nullptr, arg_ptrs.data(), env_ptrs.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int OpenInput(const ProgramOptions& options) {
  // Without stdin_file the child reads /dev/null and sees end of file at once instead of sharing
  // the test's own input.
  const char* path = options.stdin_file.empty() ? "/dev/null" : options.stdin_file.c_str();
  return open(path, O_RDONLY | O_CLOEXEC);
}

// A child ended by a signal has no exit status, so it is reported as -1.
int ExitCodeOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads both pipes until they close or the deadline passes.
bool Drain(int out_fd, int err_fd, ProgramResult& result, Clock::time_point deadline) {
  // Both pipes are watched together so that a child filling one pipe while nothing reads the other
  // cannot block; each read takes at most 64 KiB.
  std::array<pollfd, 2> fds{{{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  std::array<char, 65536> buf;
  int open_count = 2;
  while (open_count > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The time left is recomputed on every pass; reaching the deadline returns false even when
    // output is still arriving.
    if (left.count() <= 0) return false;
    if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR)
      return false;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A finished pipe is set to -1, which poll skips and this loop passes over, so each pipe is
      // counted down once.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf.data(), buf.size());
      if (n > 0) {
        sinks[i]->append(buf.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  // True only once both pipes have reached end of file.
  return true;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options) {
  ProgramResult result;
  int out_pipe[2], err_pipe[2];
  // A pipe failure returns the default result: exit_code -1 and empty output.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  const int in_fd = OpenInput(options);
  const pid_t pid = Spawn(argv, options, in_fd, out_pipe[1], err_pipe[1]);
  if (in_fd >= 0) close(in_fd);
  // The parent must drop its write ends, or Drain would never see end of file because this process
  // would still hold a writer.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    result.err = "cannot start " + (argv.empty() ? std::string("(nothing)") : argv[0]);
    return result;
  }
  // The time limit starts after the spawn and covers reading the output only.
  const bool drained = Drain(out_pipe[0], err_pipe[0], result, Clock::now() + options.timeout);
  close(out_pipe[0]);
  close(err_pipe[0]);
  if (!drained) {
    // Output read before the deadline stays in `out` and `err`; exit_code stays -1, and
    // StopProgram gives 2 s after SIGTERM before SIGKILL and reaps the child.
    result.timed_out = true;
    StopProgram(pid, std::chrono::milliseconds(2000));
    return result;
  }
  int status = 0;
  // Retried only on EINTR; this blocks until the child ends even if it closed its outputs earlier.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = ExitCodeOf(status);
  return result;
}

pid_t StartProgram(const std::vector<std::string>& argv, const std::filesystem::path& log,
                   const ProgramOptions& options) {
  const auto path = argv.empty() ? std::filesystem::path() : FindProgram(argv[0]);
  if (path.empty()) return -1;
  const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log_fd < 0) return -1;
  const int in_fd = OpenInput(options);
  // Argument and environment arrays are built before fork so the child does no allocation before
  // execve.
  auto args = argv;
  auto env = BuildEnvironment(options);
  auto arg_ptrs = Pointers(args);
  auto env_ptrs = Pointers(env);
  // A background program must not outlive a test that crashes: it gets SIGTERM when this
  // process ends. Only async-signal-safe calls between fork and exec.
  const pid_t parent = getpid();
  // A failed fork returns -1, which passes straight out as the failure value.
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent already ended before prctl took effect, the death signal would never come, so
    // the child quits with 127.
    if (getppid() != parent) _exit(127);
    // dup2 leaves the copies without close-on-exec, so stdin and the log survive execve while the
    // O_CLOEXEC originals close.
    dup2(in_fd, 0);
    dup2(log_fd, 1);
    dup2(log_fd, 2);
    execve(path.c_str(), arg_ptrs.data(), env_ptrs.data());
    // Reached only when execve fails; the caller still holds a pid, and that child ends with
    // status 127.
    _exit(127);
  }
  if (in_fd >= 0) close(in_fd);
  close(log_fd);
  return pid;
}

bool ProgramRunning(pid_t pid) {
  // waitpid treats 0 and negative pids as groups or any child, so those are refused here.
  if (pid <= 0) return false;
  int status = 0;
  // WNOHANG returns 0 while the child runs; an ended child is reaped here, and a pid that is not
  // an unreaped child gives -1, also false.
  return waitpid(pid, &status, WNOHANG) == 0;
}

bool StopProgram(pid_t pid, std::chrono::milliseconds grace) {
  if (pid <= 0) return true;
  if (!ProgramRunning(pid)) return true;
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + grace;
  // Checked every 20 ms; a check that finds the child ended also reaps it.
  while (Clock::now() < deadline) {
    if (!ProgramRunning(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // After SIGKILL the blocking wait reaps the child, and false reports that the grace period was
  // not enough.
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return false;
}

std::filesystem::path FindProgram(const std::string& name) {
  namespace fs = std::filesystem;
  // A name with a slash is used as given and only checked to exist, not to be executable.
  if (name.find('/') != std::string::npos) return fs::exists(name) ? fs::path(name) : fs::path();
  std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The usual folders go after PATH, so PATH entries win while sbin programs are still found when
  // PATH lacks them.
  dirs += ":/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
  std::size_t start = 0;
  // Running while start equals the size keeps the last element; empty elements, as from an empty
  // PATH, are skipped by the end > start test.
  while (start <= dirs.size()) {
    const auto end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace vtx52::testing
