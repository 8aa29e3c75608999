// Safe creation, replacement and reading of form files.
#include "form_record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "form_file.h"

namespace vtx52::command {
namespace {

// Larger than any job the driver records; a bigger file is not read into memory.
constexpr std::uint64_t kMaxFormFileBytes = std::uint64_t{1} << 31;

std::string Why() {
  return std::strerror(errno);
}

// An existing target may be replaced only when it is a form file itself.
bool TargetReplaceable(const std::filesystem::path& target, std::string& error) {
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
  return true;
}

}  // namespace

std::unique_ptr<FormRecordFile> FormRecordFile::Begin(const std::filesystem::path& target,
                                                      std::string* error) {
  if (target.empty() || target.extension() != ".ofe" || target.filename() == ".ofe") {
    *error = "a form file's name must end in \".ofe\": '" + target.string() + "'";
    return nullptr;
  }
  if (!TargetReplaceable(target, *error)) return nullptr;
  // A replaced form keeps its permissions, so whoever could read it still can.
  auto file = SafeFileWriter::Begin(target, error);
  if (!file) return nullptr;
  return std::unique_ptr<FormRecordFile>(new FormRecordFile(std::move(file)));
}

FormRecordFile::FormRecordFile(std::unique_ptr<SafeFileWriter> file) : file_(std::move(file)) {}
FormRecordFile::~FormRecordFile() = default;

bool FormRecordFile::Write(std::span<const std::uint8_t> bytes) {
  return file_->Write(bytes, nullptr);
}

bool FormRecordFile::Commit() {
  // Another process may have put something at the target meanwhile; check again.
  std::string ignored;
  if (!TargetReplaceable(file_->target(), ignored)) return false;
  return file_->Commit(nullptr);
}

bool ReadFormFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                  std::string* error) {
  // Without O_NONBLOCK, opening a pipe would wait for a writer; a regular file ignores it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = "the form file '" + path.string() + "' cannot be opened: " + Why();
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<std::uint64_t>(st.st_size) <= kMaxFormFileBytes;
  if (!ok) *error = "'" + path.string() + "' is not a form file";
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
    if (!ok) *error = "the form file '" + path.string() + "' cannot be read";
  }
  ::close(fd);
  return ok;
}

}  // namespace vtx52::command
