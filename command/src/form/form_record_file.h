// The file a form is recorded into: a temporary file beside the target that replaces it only
// when the whole job has been written, so a failed recording never harms an earlier form.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vtx52/safe_file.h"

namespace vtx52::command {

class FormRecordFile {
 public:
  // Starts a recording for `target`. Refuses (null, with `error` set) a path that does not end
  // in ".ofe", a symbolic link, and an existing file that is not a form file.
  static std::unique_ptr<FormRecordFile> Begin(const std::filesystem::path& target,
                                               std::string* error);
  FormRecordFile(const FormRecordFile&) = delete;
  FormRecordFile& operator=(const FormRecordFile&) = delete;
  // The temporary file goes away unless the recording was committed.
  ~FormRecordFile();

  bool Write(std::span<const std::uint8_t> bytes);
  // Flushes the file to disk and moves it over the target.
  bool Commit();

 private:
  explicit FormRecordFile(std::unique_ptr<SafeFileWriter> file);
  std::unique_ptr<SafeFileWriter> file_;
};

// Reads a whole form file without following a symbolic link; false with `error` set when it
// cannot be read or is larger than any form.
bool ReadFormFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                  std::string* error);

}  // namespace vtx52::command
