// The printer a filter job prints on: a private copy, in the job's own directory, of the queue's
// printer entry in the package's store (or of the installation defaults), whose port writes to
// the filter's output.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "vtx52/platform/spooler.h"

namespace vtx52::cups {

class JobPrinter {
 public:
  // nullopt with a message in *error when the private store cannot be made.
  static std::unique_ptr<JobPrinter> Make(const std::string& queue,
                                          const std::filesystem::path& work_dir,
                                          const std::filesystem::path& state_dir, int out_fd,
                                          std::string* error);

  platform::PrinterHandle& handle() { return *handle_; }
  // True when the printer's data came from the package's store, false for installation defaults.
  bool from_store() const { return from_store_; }

 private:
  JobPrinter() = default;
  std::optional<platform::Spooler> spooler_;
  std::optional<platform::PrinterHandle> handle_;
  bool from_store_ = false;
};

}  // namespace vtx52::cups
