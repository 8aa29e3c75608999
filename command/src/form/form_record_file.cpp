// Safe creation, replacement and reading of form files.
#include "form_record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

#include "form_file.h"

namespace vtx52::command {
namespace {

// Larger than any job the driver records; a bigger file is not read into memory.
constexpr std::uint64_t kMaxFormFileBytes = std::uint64_t{1} << 31;

std::string Why() {
  return std::strerror(errno);
}

// An existing target may be replaced only when it is a form file itself; `mode` gets its
// permissions (none when there is no target yet).
bool TargetReplaceable(const std::filesystem::path& target, std::string& error,
                       std::optional<mode_t>& mode) {
  mode.reset();
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    error = target.string() + ": " + Why();
    return false;
  }
  if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode)) {
    error = target.string() + " is not a regular file";
    return false;
  }
  const int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = target.string() + ": " + Why();
    return false;
  }
  std::array<std::uint8_t, 8> head{};
  const ssize_t n = ::read(fd, head.data(), head.size());
  ::close(fd);
  if (n != static_cast<ssize_t>(head.size()) || !HasFormSignature(head)) {
    error = target.string() + " exists and is not a form file; it is left as it is";
    return false;
  }
  mode = st.st_mode & 0777;
  return true;
}

// Creates a file of a fresh name beside `target`. Unlike mkostemp, which makes it private, it
// gets the permissions any new file of the user gets (0666 less the umask).
int CreateBeside(const std::filesystem::path& target, std::string& temp) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
    temp = target.string() + suffix;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::unique_ptr<FormRecordFile> FormRecordFile::Begin(const std::filesystem::path& target,
                                                      std::string& error) {
  if (target.empty() || target.extension() != ".ofe" || target.filename() == ".ofe") {
    error = "a form file's name must end in \".ofe\": '" + target.string() + "'";
    return nullptr;
  }
  std::optional<mode_t> mode;
  if (!TargetReplaceable(target, error, mode)) return nullptr;
  std::string temp;
  const int fd = CreateBeside(target, temp);
  if (fd < 0) {
    error = "cannot create a file beside " + target.string() + ": " + Why();
    return nullptr;
  }
  std::unique_ptr<FormRecordFile> file(new FormRecordFile);
  file->fd_ = fd;
  file->target_ = target;
  file->temp_ = temp;
  // A replaced form keeps its permissions, so whoever could read it still can.
  if (mode && ::fchmod(fd, *mode) != 0) {
    error = "cannot give " + temp + " the permissions of " + target.string() + ": " + Why();
    return nullptr;
  }
  return file;
}

FormRecordFile::~FormRecordFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

bool FormRecordFile::Write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

bool FormRecordFile::Commit() {
  if (fd_ < 0 || committed_) return false;
  const bool synced = ::fsync(fd_) == 0;
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!synced || !closed) return false;
  // Another process may have put something at the target meanwhile; check again.
  std::string ignored;
  std::optional<mode_t> mode;
  if (!TargetReplaceable(target_, ignored, mode)) return false;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return false;
  committed_ = true;
  return true;
}

bool ReadFormFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                  std::string& error) {
  // Without O_NONBLOCK, opening a pipe would wait for a writer; a regular file ignores it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = "the form file '" + path.string() + "' cannot be opened: " + Why();
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<std::uint64_t>(st.st_size) <= kMaxFormFileBytes;
  if (!ok) error = "'" + path.string() + "' is not a form file";
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ok = got == bytes.size();
    if (!ok) error = "the form file '" + path.string() + "' cannot be read";
  }
  ::close(fd);
  return ok;
}

}  // namespace vtx52::command
