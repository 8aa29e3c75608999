// Replacing a file so that a reader finds either the old file whole or the new one whole.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vtx52 {

// A new file written under a hidden temporary name beside its target (".<name>.<pid>.part"),
// which is made new: a link or file already at that name is neither followed nor reused, and
// the next free name is taken instead. Commit flushes it to disk and renames it over the target;
// until then the target is untouched, and a writer dropped without Commit removes its file.
//
// The file gets the permissions of the regular file it replaces, or `new_mode` less the umask
// when there is none. A link at the target is replaced, never followed.
class SafeFileWriter {
 public:
  // Null, with `error` set, when no temporary file can be made beside `target`.
  static std::unique_ptr<SafeFileWriter> Begin(const std::filesystem::path& target,
                                               std::string* error, mode_t new_mode = 0666);
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;
  ~SafeFileWriter();

  // The open temporary file, for writers that take a descriptor (a stdio writer takes a dup of
  // it and closes that itself); Commit syncs and closes it.
  int fd() const { return fd_; }
  const std::filesystem::path& temp_path() const { return temp_; }
  const std::filesystem::path& target() const { return target_; }

  bool Write(std::span<const std::uint8_t> bytes, std::string* error);
  bool Write(std::string_view text, std::string* error);
  bool Commit(std::string* error);

 private:
  SafeFileWriter() = default;
  int fd_ = -1;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  bool committed_ = false;
};

// The whole of `bytes` (or `text`) as the new content of `target`, as SafeFileWriter writes it.
bool WriteFileSafely(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                     std::string* error, mode_t new_mode = 0666);
bool WriteFileSafely(const std::filesystem::path& target, std::string_view text, std::string* error,
                     mode_t new_mode = 0666);

}  // namespace vtx52
