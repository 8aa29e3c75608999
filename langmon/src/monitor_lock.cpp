// The status monitor's lock file: taken with an open-file-description lock, so that a probe can
// test it (F_OFD_GETLK) without ever holding it and turning a starting monitor away.
#include "vtx52/langmon/monitor_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vtx52/private_paths.h"

namespace vtx52::langmon {
namespace {

bool OwnedAndClosed(const struct stat& st, uid_t owner) {
  return st.st_uid == owner && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// l_start and l_len stay zero. A length of zero reaches to the end of the file, so the lock covers
// the file however large it grows.
flock WholeFile(short type) {
  flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

}  // namespace

// A missing directory or lock file means no monitor runs. A directory or file of the wrong type,
// owner or permissions means the state cannot be told.
MonitorState ProbeMonitor(const std::filesystem::path& lock_path, uid_t owner) {
  struct stat dir {};
  if (::lstat(lock_path.parent_path().c_str(), &dir) != 0)
    return errno == ENOENT ? MonitorState::kNotRunning : MonitorState::kCannotTell;
  if (!S_ISDIR(dir.st_mode) || !OwnedAndClosed(dir, owner)) return MonitorState::kCannotTell;
  // O_NOFOLLOW refuses a link. O_NONBLOCK keeps a FIFO planted there from blocking the open, and
  // fstat then rejects it as not a regular file.
  const int fd = ::open(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? MonitorState::kNotRunning : MonitorState::kCannotTell;
  struct stat st {};
  MonitorState state = MonitorState::kCannotTell;
  flock lock = WholeFile(F_WRLCK);
  // F_OFD_GETLK asks whether a whole-file write lock could be placed. l_type comes back as F_UNLCK
  // only if no other lock conflicts.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && OwnedAndClosed(st, owner) &&
      ::fcntl(fd, F_OFD_GETLK, &lock) == 0)
    state = lock.l_type == F_UNLCK ? MonitorState::kNotRunning : MonitorState::kRunning;
  ::close(fd);
  return state;
}

std::optional<MonitorLock> MonitorLock::Take(const std::filesystem::path& lock_path,
                                             std::string_view mutex_name, std::string* why) {
  auto fail = [why](std::string reason) -> std::optional<MonitorLock> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  if (auto problem = MakePrivateFolder(lock_path.parent_path()); !problem.empty())
    return fail(problem);
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot open " + lock_path.string() + ": " + std::strerror(errno));
  // The lock object owns the descriptor from here on, so every failure below closes it and
  // releases any lock.
  MonitorLock held(fd);
  flock lock = WholeFile(F_WRLCK);
  // F_OFD_SETLK does not wait. EAGAIN or EACCES means another open file description already holds
  // the lock.
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno == EAGAIN || errno == EACCES)
      return fail("a status monitor for this printer and port runs already (" + lock_path.string() +
                  ")");
    return fail("cannot lock " + lock_path.string() + ": " + std::strerror(errno));
  }
  // The file is truncated before the write, so a longer name left by an earlier holder leaves no
  // trailing bytes.
  const std::string content = std::string(mutex_name) + "\n";
  if (::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, content.data(), content.size(), 0) != static_cast<ssize_t>(content.size()))
    return fail("cannot write " + lock_path.string() + ": " + std::strerror(errno));
  return held;
}

// Closes its own descriptor first, which releases any lock it held, then takes over the other's
// descriptor and leaves that one empty.
MonitorLock& MonitorLock::operator=(MonitorLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

MonitorLock::~MonitorLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace vtx52::langmon
