// Writing beside a file, syncing and renaming over it.
#include "vtx52/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vtx52 {
namespace {

// Names taken by other writers or planted by someone else are skipped; this many in a row means
// something is wrong with the folder.
constexpr int kMaxNameTries = 64;

// A null `error` means the caller wants no text.
void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string Why() {
  return std::strerror(errno);
}

// Attempt 0 for "data.bin" in process 42 gives ".data.bin.42.part", and attempt 3 gives
// ".data.bin.42-3.part". The name sits in the target's own folder, so the later rename stays
// within one file system.
std::filesystem::path TempName(const std::filesystem::path& target, int attempt) {
  std::string name = "." + target.filename().string() + "." + std::to_string(::getpid());
  if (attempt > 0) name += "-" + std::to_string(attempt);
  return target.parent_path() / (name + ".part");
}

}  // namespace

std::unique_ptr<SafeFileWriter> SafeFileWriter::Begin(const std::filesystem::path& target,
                                                      std::string* error, mode_t new_mode) {
  if (target.filename().empty()) {
    SetError(error, "cannot write '" + target.string() + "': it names no file");
    return nullptr;
  }
  // The mode of a regular file at the target is kept; a link there is not looked through.
  struct stat st {};
  const bool replacing = ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  std::unique_ptr<SafeFileWriter> w(new SafeFileWriter);
  w->target_ = target;
  // O_EXCL with O_NOFOLLOW fails with EEXIST on any existing name, a link included, and only that
  // error moves on to the next name; any other error ends the search. A replacement opens as 0600
  // and then receives the old mode through fchmod, which the umask does not reduce.
  for (int attempt = 0; attempt < kMaxNameTries && w->fd_ < 0; ++attempt) {
    w->temp_ = TempName(target, attempt);
    w->fd_ = ::open(w->temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    replacing ? 0600 : new_mode);
    if (w->fd_ < 0 && errno != EEXIST) break;
  }
  if (w->fd_ < 0) {
    SetError(error, "cannot create a file beside " + target.string() + ": " + Why());
    // Cleared so the destructor does not unlink a name this writer never created.
    w->temp_.clear();
    return nullptr;
  }
  // A replaced file keeps its permissions, so whoever could read it still can.
  if (replacing && ::fchmod(w->fd_, st.st_mode & 0777) != 0) {
    SetError(error, "cannot give " + w->temp_.string() + " the permissions of " + target.string() +
                        ": " + Why());
    // Returning drops `w`, whose destructor closes and removes the temporary file.
    return nullptr;
  }
  return w;
}

SafeFileWriter::~SafeFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

// Loops over partial writes and retries on EINTR. A zero-byte write counts as a failure so the
// loop cannot spin. After Commit, fd_ is −1 and every write fails.
bool SafeFileWriter::Write(std::span<const std::uint8_t> bytes, std::string* error) {
  while (!bytes.empty()) {
    const ssize_t n = fd_ < 0 ? -1 : ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetError(error, "cannot write " + target_.string() + ": " +
                          (n == 0 || fd_ < 0 ? std::string("nothing was written") : Why()));
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

bool SafeFileWriter::Write(std::string_view text, std::string* error) {
  return Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error);
}

bool SafeFileWriter::Commit(std::string* error) {
  if (fd_ < 0 || committed_) {
    SetError(error, "cannot write " + target_.string() + ": the file was already closed");
    return false;
  }
  // fsync comes before rename so the new name never points at content not yet on disk. errno is
  // saved because close may overwrite it.
  const bool synced = ::fsync(fd_) == 0;
  const int sync_errno = errno;
  const bool closed = ::close(fd_) == 0;
  // Marked closed whether or not close succeeded, so neither a second Commit nor the destructor
  // closes it again.
  fd_ = -1;
  if (!synced || !closed) {
    if (!synced) errno = sync_errno;
    SetError(error, "cannot write " + target_.string() + ": " + Why());
    return false;
  }
  // On failure committed_ stays false, so the destructor removes the temporary file and the target
  // keeps its old content.
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    SetError(error, "cannot replace " + target_.string() + ": " + Why());
    return false;
  }
  committed_ = true;
  return true;
}

bool WriteFileSafely(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                     std::string* error, mode_t new_mode) {
  // Any failing step drops `w` on return, which removes the temporary file.
  auto w = SafeFileWriter::Begin(target, error, new_mode);
  return w && w->Write(bytes, error) && w->Commit(error);
}

bool WriteFileSafely(const std::filesystem::path& target, std::string_view text, std::string* error,
                     mode_t new_mode) {
  return WriteFileSafely(target,
                         std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                         error, new_mode);
}

}  // namespace vtx52
