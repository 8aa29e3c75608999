// Starting the status monitor for a user: posix_spawn when the caller is that user; from root,
// a fork that gives up the caller's descriptors, groups and user before it runs the program in
// the user's session (posix_spawn cannot change the user).
#include "vtx52/langmon/monitor_launch.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

// The caller's environment, handed unchanged to the programs that Output and SpawnDirect start.
// SpawnAsUser builds its own environment from the session instead.
extern char** environ;

namespace vtx52::langmon {
namespace {

// Because lstat does not follow links, a symbolic link fails the directory test even if it points
// at a suitable directory. The directory must also belong to `uid` and have no group or other
// write bit.
bool IsOwnDirectory(const std::filesystem::path& path, uid_t uid) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Uses lstat, so a link that points at a socket does not count.
bool IsSocket(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Runs a program with an argument vector and returns its standard output (bounded), or nothing.
std::optional<std::string> Output(const std::vector<std::string>& args) {
  // The pipe is close-on-exec, so the child never inherits the read end. The dup2 action gives the
  // child a descriptor 1 without that flag, so standard output is the only write end that survives
  // exec.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  // Error output is discarded so that only standard output reaches the pipe.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // Because this is posix_spawn and not posix_spawnp, there is no PATH search. argv[0] must name
  // the program by its path, as "/usr/bin/loginctl" does here.
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent drops its own copy of the write end next. Without that, read would never see end of
  // file after the child exits.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buffer[256];
  // Reading stops at end of file, at any read error other than EINTR, or once 4096 bytes are held.
  // The limit is checked before each read of up to 256 bytes, so at most 4095 + 256 = 4351 bytes
  // are kept.
  for (ssize_t n; rc == 0 && out.size() < 4096 && (n = ::read(fds[0], buffer, sizeof buffer)) != 0;)
    if (n > 0)
      out.append(buffer, static_cast<std::size_t>(n));
    else if (errno != EINTR)
      break;
  ::close(fds[0]);
  // A result counts only if the spawn worked, the child is reaped and it exited normally with
  // status 0. Any other outcome gives nothing, even when output was read.
  int status = 0;
  if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return std::nullopt;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  // Trailing newlines and spaces were trimmed just above, so an answer of "c2\n" comes back as
  // "c2".
  return out;
}

// The X display of the user's logind session, when loginctl knows one.
std::string LogindDisplay(uid_t uid) {
  static const char* kLoginctl = "/usr/bin/loginctl";
  // If loginctl cannot be run, the result is empty and no DISPLAY is set.
  if (::access(kLoginctl, X_OK) != 0) return {};
  // The first query gives the user's session name. Its Display property is then asked of that
  // session.
  const auto session =
      Output({kLoginctl, "show-user", std::to_string(uid), "--property=Display", "--value"});
  if (!session || session->empty()) return {};
  // Only a name made entirely of letters and digits is passed on as an argument. Anything else
  // yields an empty display.
  for (unsigned char c : *session)
    if (!std::isalnum(c)) return {};
  const auto display =
      Output({kLoginctl, "show-session", *session, "--property=Display", "--value"});
  // An empty string means no display, whether loginctl failed or had none to report.
  return display ? *display : std::string();
}

// Hands the finished child back to the system, so that it leaves no zombie behind.
void Reap(pid_t pid) {
  // A detached thread blocks in waitpid until the child ends and retries when interrupted. The
  // exit status is thrown away, and callers must not wait for the pid themselves.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Runs the program as the caller with a single argument. The child gets /dev/null for its three
// standard descriptors and a new session through POSIX_SPAWN_SETSID, which detaches it from the
// caller's terminal and process group.
std::optional<pid_t> SpawnDirect(const std::filesystem::path& program, const std::string& argument,
                                 std::string* why) {
  const std::string path = program.string();
  std::array<char*, 3> argv = {const_cast<char*>(path.c_str()), const_cast<char*>(argument.c_str()),
                               nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 0 is opened read-only; descriptors 1 and 2 are opened write-only.
  for (int fd = 0; fd < 3; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // posix_spawn returns its error number instead of setting errno, so the message uses rc.
    if (why) *why = "cannot start " + path + ": " + std::strerror(rc);
    return std::nullopt;
  }
  Reap(pid);
  return pid;
}

// The child side of a start as another user: only calls that are safe after a fork.
[[noreturn]] void BecomeUserAndRun(const UserSession& s, const char* program, char* const* argv,
                                   char* const* envp, int report_fd) {
  // On failure, the child writes the step number and errno as two ints, 8 bytes, to the report
  // pipe. It then leaves with _exit, which skips exit handlers and stdio flushing copied from the
  // parent. The step numbers index kSteps in SpawnAsUser.
  auto fail = [report_fd](int step) {
    const int codes[2] = {step, errno};
    [[maybe_unused]] auto n = ::write(report_fd, codes, sizeof codes);
    ::_exit(127);
  };
  if (::setsid() < 0) fail(1);
  // One descriptor opened for reading and writing serves as standard input, output and error.
  const int null = ::open("/dev/null", O_RDWR);
  if (null < 0) fail(2);
  for (int fd = 0; fd < 3; ++fd)
    if (::dup2(null, fd) < 0) fail(2);
  // The report pipe goes to descriptor 3 and every other one of the caller is closed.
  if (::dup2(report_fd, 3) < 0 || ::fcntl(3, F_SETFD, FD_CLOEXEC) < 0) fail(3);
  report_fd = 3;
  ::close_range(4, ~0u, 0);
  // This order is required: groups and group id can only be set while still root, and setuid gives
  // root up.
  if (::setgroups(s.groups.size(), s.groups.data()) != 0) fail(4);
  if (::setgid(s.gid) != 0) fail(5);
  if (::setuid(s.uid) != 0) fail(6);
  if (::setuid(0) == 0) fail(7);  // the change of user must not be undoable
  // Falls back to "/" when the home directory cannot be entered. The step fails only if both
  // attempts fail.
  if (::chdir(s.home.c_str()) != 0 && ::chdir("/") != 0) fail(8);
  ::execve(program, argv, envp);
  // execve returns only on failure, so reaching this point reports errno from execve.
  fail(9);
  ::_exit(127);
}

// The argument and environment vectors are built before the fork. The child then only uses the
// pointers, whose strings live in `path` and `session`.
std::optional<pid_t> SpawnAsUser(const UserSession& session, const std::filesystem::path& program,
                                 const std::string& argument, std::string* why) {
  const std::string path = program.string();
  std::array<char*, 3> argv = {const_cast<char*>(path.c_str()), const_cast<char*>(argument.c_str()),
                               nullptr};
  std::vector<char*> envp;
  for (const auto& e : session.environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // The report pipe is close-on-exec. A successful execve therefore closes the child's write end
  // without writing, and the parent's read returns 0. A failing step writes 8 bytes instead.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    if (why) *why = std::string("cannot make a pipe: ") + std::strerror(errno);
    return std::nullopt;
  }
  // The parent closes its write end right after the fork, so the read below can end once the child
  // has exec'd or exited.
  const pid_t pid = ::fork();
  if (pid == 0) BecomeUserAndRun(session, path.c_str(), argv.data(), envp.data(), report[1]);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    if (why) *why = std::string("cannot start a process: ") + std::strerror(errno);
    return std::nullopt;
  }
  int codes[2] = {0, 0};
  ssize_t n;
  // Blocks until the child's exec succeeds (end of file) or it reports a step. Only a positive
  // byte count is taken as a failure.
  while ((n = ::read(report[0], codes, sizeof codes)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  // A report means the child has already called _exit(127), so it is reaped here and not handed to
  // Reap.
  if (n > 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    static constexpr const char* kSteps[] = {"",
                                             "start a session",
                                             "open /dev/null",
                                             "keep its report pipe",
                                             "take the user's groups",
                                             "take the user's group",
                                             "become the user",
                                             "give up root",
                                             "enter the home folder",
                                             "run the program"};
    // A step outside 1 to 9 is reported as step 9. For example, a child that failed at step 6
    // gives "could not become the user".
    const int step = codes[0] > 0 && codes[0] < 10 ? codes[0] : 9;
    if (why)
      *why = "cannot start " + path + " as " + session.user_name + ": could not " + kSteps[step] +
             ": " + std::strerror(codes[1]);
    return std::nullopt;
  }
  Reap(pid);
  return pid;
}

}  // namespace

// The passwd lookup uses a 16384-byte buffer. An error or an unknown uid gives no session.
std::optional<UserSession> FindUserSession(uid_t uid, const std::filesystem::path& runtime_root) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return std::nullopt;
  UserSession s;
  s.uid = uid;
  s.gid = found->pw_gid;
  s.user_name = found->pw_name;
  s.home = found->pw_dir ? found->pw_dir : "/";
  // For example, a runtime root of /run/user and uid 1000 give /run/user/1000. Without such a
  // directory owned by the user, there is no session.
  s.runtime_dir = runtime_root / std::to_string(uid);
  if (!IsOwnDirectory(s.runtime_dir, uid)) return std::nullopt;
  // getgrouplist returns -1 when the user has more than 64 groups and sets `count` to the number
  // needed. The second call then uses a buffer of exactly that size, and the final resize drops
  // unused slots.
  int count = 64;
  s.groups.resize(static_cast<std::size_t>(count));
  if (::getgrouplist(s.user_name.c_str(), s.gid, s.groups.data(), &count) < 0) {
    s.groups.resize(static_cast<std::size_t>(count));
    if (::getgrouplist(s.user_name.c_str(), s.gid, s.groups.data(), &count) < 0)
      return std::nullopt;
  }
  s.groups.resize(static_cast<std::size_t>(count));
  // The child's environment starts empty, not from the caller's. It has a fixed PATH and the
  // variables that point into the user's runtime directory.
  s.environment = {"HOME=" + s.home.string(), "USER=" + s.user_name, "LOGNAME=" + s.user_name,
                   "PATH=/usr/local/bin:/usr/bin:/bin",
                   "XDG_RUNTIME_DIR=" + s.runtime_dir.string()};
  if (IsSocket(s.runtime_dir / "bus"))
    s.environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" +
                            (s.runtime_dir / "bus").string());
  // Takes the first socket found from wayland-0 to wayland-9, if any.
  for (int n = 0; n < 10; ++n) {
    const std::string name = "wayland-" + std::to_string(n);
    if (IsSocket(s.runtime_dir / name)) {
      s.environment.push_back("WAYLAND_DISPLAY=" + name);
      break;
    }
  }
  if (const auto display = LogindDisplay(uid); !display.empty())
    s.environment.push_back("DISPLAY=" + display);
  // The store and run directory the spooler was told of are the monitor's too.
  for (const char* name : {"VTX52_STATE_DIR", "VTX52_RUN_DIR"})
    if (const char* value = std::getenv(name); value && *value)
      s.environment.push_back(std::string(name) + "=" + value);
  return s;
}

// There are three cases: the target user is the caller, a non-root caller asks for someone else
// (refused), or root starts the monitor in another user's session.
std::optional<pid_t> StartStatusMonitor(const std::filesystem::path& program,
                                        const std::string& argument, uid_t uid, std::string* why,
                                        const std::filesystem::path& runtime_root) {
  // Spawns directly with the caller's environment; no session lookup is made.
  if (uid == ::geteuid()) return SpawnDirect(program, argument, why);
  if (::geteuid() != 0) {
    if (why) *why = "only root may start a status monitor for another user";
    return std::nullopt;
  }
  const auto session = FindUserSession(uid, runtime_root);
  if (!session) {
    if (why) *why = "user " + std::to_string(uid) + " has no session to show a status monitor in";
    return std::nullopt;
  }
  return SpawnAsUser(*session, program, argument, why);
}

}  // namespace vtx52::langmon
