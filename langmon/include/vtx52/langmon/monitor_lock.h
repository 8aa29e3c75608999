// The lock a running status monitor holds for one printer and port, and the probe by which the
// language monitor sees that one runs without taking the lock itself.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vtx52::langmon {

enum class MonitorState { kRunning, kNotRunning, kCannotTell };

// Whether a status monitor holds the lock file, by an open-file-description lock test that takes
// nothing. A run directory or lock file that is not `owner`'s own (or is open to writes by
// others) cannot tell; a missing one means that none runs.
MonitorState ProbeMonitor(const std::filesystem::path& lock_path, uid_t owner);

// A held lock: released when destroyed (or when the process ends).
class MonitorLock {
 public:
  // Makes the run directory private when missing, opens or creates the lock file and takes its
  // lock without waiting. Nothing with a reason when another status monitor holds it. The file
  // holds `mutex_name`, for whoever looks.
  static std::optional<MonitorLock> Take(const std::filesystem::path& lock_path,
                                         std::string_view mutex_name, std::string* why);
  MonitorLock(MonitorLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  MonitorLock& operator=(MonitorLock&& other) noexcept;
  MonitorLock(const MonitorLock&) = delete;
  MonitorLock& operator=(const MonitorLock&) = delete;
  ~MonitorLock();

 private:
  explicit MonitorLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace vtx52::langmon
