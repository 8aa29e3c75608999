// The state shared by a spooler and the printer handles opened on it.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "sqlite_db.h"
#include "vtx52/platform/spooler.h"

namespace vtx52::platform {

struct SpoolerState {
  std::filesystem::path state_dir;
  std::filesystem::path spool_dir;
  std::unique_ptr<Db> db;
  Identity identity;
  std::string admin_group;  // from the options; empty: the stored one
  std::size_t max_write_chunk = 0;
  ErrorInfo last_error;

  std::mutex monitor_mutex;
  std::shared_ptr<PortMonitor> monitor;

  bool Fail(Error code, std::string message) {
    last_error = {code, std::move(message)};
    return false;
  }
  // True when the state's user may administer its printers.
  bool IsAdministrator();
};

// Creates the tables of a new database; a no-op on one that has them.
bool CreateSchema(Db& db);

// Delivers a finished job's spool file to its printer's port; updates the job's status.
bool DeliverJob(SpoolerState& state, std::uint32_t job_id);

// Sets and clears status bits of a job in one transaction.
bool SetJobStatus(SpoolerState& s, std::uint32_t id, std::uint32_t set, std::uint32_t clear);

// Opens the database of a state directory that exists, creating a new store whole when there
// is none, and refusing one that another user could change or that is empty.
std::unique_ptr<Db> OpenStore(const std::filesystem::path& state_dir, int busy_timeout_ms,
                              ErrorInfo* error);

// Marks the jobs whose spooling process died as deleted and removes their spool files, and
// removes spool files that no job owns. A job still being spooled is never touched.
void RemoveStaleJobs(SpoolerState& s);

}  // namespace vtx52::platform
