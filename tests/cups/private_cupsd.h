// A private CUPS scheduler for the tests: its own configuration, spool, cache, state, logs and
// ServerBin under a temporary directory, listening on a Unix socket there and on 127.0.0.1 at a
// free port. The system's scheduler is never used or touched.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "run_program.h"

namespace vtx52::testing {

// How a job ended, as the scheduler reports it.
struct JobEnd {
  int state = 0;  // IPP job-state: 7 canceled, 8 aborted, 9 completed; 0 when it did not end
  std::string reasons;
};

class PrivateCupsd {
 public:
  PrivateCupsd() = default;
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;
  ~PrivateCupsd();

  // Why no private scheduler can run on this machine (no cupsd installed, not root), or nullopt.
  static std::optional<std::string> WhyCannotRun();

  // Makes the temporary root, installs `filters` (copies, root-owned, mode 0755) in its private
  // ServerBin beside links to the system's filters, starts cupsd and waits until it answers.
  // On failure returns false with the reason (and the scheduler's log) in *error.
  bool Start(const std::vector<std::filesystem::path>& filters, std::string* error);
  // Stops the scheduler by its pid and removes the temporary root (kept when VTX52_KEEP_CUPSD is
  // set, for a look at the logs).
  void Stop();

  const std::filesystem::path& root() const { return root_; }
  std::string socket_path() const { return (root_ / "cups.sock").string(); }
  int port() const { return port_; }

  // Runs a CUPS client program (lp, lpadmin, lpstat, cupsaccept, cupsenable...) against this
  // scheduler: "-h SOCKET" is put after the program name and CUPS_SERVER is set.
  ProgramResult Client(const std::string& program, const std::vector<std::string>& args) const;

  // Prints `file` on `queue` with lp and the given "-o" options; the job id, or 0 (with lp's
  // messages in *error).
  int Print(const std::string& queue, const std::filesystem::path& file,
            const std::vector<std::string>& options, std::string* error) const;

  // Polls the job until it has ended or `limit` has passed.
  JobEnd WaitForJob(int job_id, std::chrono::milliseconds limit) const;

  // The last `lines` lines of the scheduler's error log, for failure messages.
  std::string LogTail(std::size_t lines = 40) const;

 private:
  bool MakeRoot(std::string* error);
  bool MakeServerBin(const std::vector<std::filesystem::path>& filters, std::string* error);
  bool WriteConfiguration(std::string* error);
  bool WaitUntilAnswering(std::chrono::milliseconds limit, std::string* error);

  std::filesystem::path root_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace vtx52::testing
