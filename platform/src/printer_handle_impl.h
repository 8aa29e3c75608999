// The inside of a printer handle, shared by the files that implement its calls.
#pragma once

#include <memory>
#include <string>

#include "spooler_state.h"

namespace vtx52::platform {

struct PrinterHandle::Impl {
  std::shared_ptr<SpoolerState> state;
  std::string name;
  Access access = Access::kUse;
  mutable ErrorInfo last_error;

  // The document being written through this handle.
  std::uint32_t job_id = 0;
  int spool_fd = -1;
  std::uint64_t written = 0;

  bool Fail(Error code, std::string message) const {
    last_error = {code, std::move(message)};
    return false;
  }
  void Clear() const { last_error = {}; }
  bool RequireAdminister(const char* what) const;
  // Its owner may change a job, and so may whoever administers the printer; false (with the
  // reason as the last error) for anyone else.
  bool MayChangeJob(const JobInfo& job) const;
  std::filesystem::path SpoolPath(std::uint32_t id) const {
    return state->spool_dir / (std::to_string(id) + ".spl");
  }
};

std::optional<PrinterInfo> ReadPrinterInfo(SpoolerState& s, std::string_view name);

}  // namespace vtx52::platform
