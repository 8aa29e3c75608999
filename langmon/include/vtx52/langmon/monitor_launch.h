// Starting the status monitor on the desktop of the user who printed: directly when the caller
// is that user, else (from root or the spooler's account) as that user inside the user's
// session, with the session's runtime directory, bus and display. Always an argument vector,
// never a shell.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vtx52::langmon {

// File name of the status monitor program in the driver's directory.
inline constexpr const char* kStatusMonitorProgram = "vtx52sm";

struct UserSession {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string user_name;
  std::filesystem::path home;
  std::filesystem::path runtime_dir;
  std::vector<gid_t> groups;
  std::vector<std::string> environment;  // "NAME=value" for a program of the session
};

// The session of `uid`: its runtime directory under `runtime_root` (a directory the user owns and
// nobody else may write) exists while the user is logged in. The session bus is taken when
// `bus` is there, a Wayland display when a `wayland-N` socket is, and an X display from the
// user's logind session when loginctl knows one. Nothing when the user has no session or no
// account.
std::optional<UserSession> FindUserSession(uid_t uid,
                                           const std::filesystem::path& runtime_root = "/run/user");

// Starts `program` with the single argument `argument` for the user `uid`: directly (with the
// caller's environment) when the caller is that user, else as that user in its session; the
// program's standard streams go to /dev/null and it runs in a session of its own. Its pid, or
// nothing with a reason (no session, no such program, a change of user that failed).
std::optional<pid_t> StartStatusMonitor(const std::filesystem::path& program,
                                        const std::string& argument, uid_t uid, std::string* why,
                                        const std::filesystem::path& runtime_root = "/run/user");

}  // namespace vtx52::langmon
