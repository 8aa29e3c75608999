// Controlling jobs after they were started, and delivering a finished job to its port.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "language_monitor.h"
#include "printer_handle_impl.h"

namespace vtx52::platform {
namespace {

constexpr std::size_t kDeliveryChunk = 64 * 1024;

// Writes everything to the port, taking partial writes; a write that accepts nothing fails.
bool SendAll(Port& port, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::size_t n = port.Write(bytes);
    if (n == 0 || n > bytes.size()) return false;
    bytes = bytes.subspan(n);
  }
  return true;
}

std::uint32_t JobStatus(SpoolerState& s, std::uint32_t job_id) {
  std::lock_guard lock(s.db->mutex());
  Statement q(*s.db, "SELECT status FROM jobs WHERE id = ?1");
  return q.Bind(1, std::int64_t{job_id}).Step() ? static_cast<std::uint32_t>(q.Int(0))
                                                : kJobDeleted;
}

bool Cancelled(SpoolerState& s, std::uint32_t job_id) {
  return (JobStatus(s, job_id) & (kJobDeleting | kJobDeleted)) != 0;
}

// Sends the spool file through an open port, until done or until `cancelled` says the job was
// deleted meanwhile (*stopped is then set); a message on failure.
template <class Cancelled>
std::string SendSpoolFile(Port& port, const std::filesystem::path& path, Cancelled cancelled,
                          bool* stopped) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "cannot open the spool file " + path.string() + ": " + std::strerror(errno);
  std::vector<std::uint8_t> chunk(kDeliveryChunk);
  std::string error;
  for (;;) {
    if (cancelled()) {
      *stopped = true;
      break;
    }
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = std::string("cannot read the spool file: ") + std::strerror(errno);
    if (n <= 0) break;
    if (!SendAll(port, std::span(chunk).first(static_cast<std::size_t>(n)))) {
      error = port.error().empty() ? "the port stopped accepting data" : port.error();
      break;
    }
  }
  ::close(fd);
  return error;
}

bool StoreJobStatusText(SpoolerState& s, std::uint32_t id, std::optional<std::string_view> text) {
  Transaction t(*s.db);
  Statement q(*s.db, "UPDATE jobs SET status_text = ?2 WHERE id = ?1");
  q.Bind(1, std::int64_t{id});
  if (text) q.Bind(2, *text);
  return t.ok() && q.Run() && t.Commit();
}

std::optional<std::string> JobStatusText(SpoolerState& s, std::uint32_t id) {
  std::lock_guard lock(s.db->mutex());
  Statement q(*s.db, "SELECT status_text FROM jobs WHERE id = ?1");
  if (!q.Bind(1, std::int64_t{id}).Step() || q.IsNull(0)) return std::nullopt;
  return q.Text(0);
}

}  // namespace

bool SetJobStatus(SpoolerState& s, std::uint32_t id, std::uint32_t set, std::uint32_t clear) {
  Transaction t(*s.db);
  Statement q(*s.db, "UPDATE jobs SET status = (status & ~?2) | ?3 WHERE id = ?1");
  return t.ok() &&
         q.Bind(1, std::int64_t{id})
             .Bind(2, std::int64_t{clear})
             .Bind(3, std::int64_t{set})
             .Run() &&
         t.Commit();
}

// Opens the printer's port, through the language monitor when its driver names one.
std::unique_ptr<Port> OpenJobPort(PortMonitor* monitor, const DriverInfo& driver,
                                  const std::string& port_name, const std::string& printer,
                                  std::string* error) {
  if (!monitor) return nullptr;
  if (driver.monitor_name.empty()) return monitor->OpenPort(port_name, error);
  return OpenMonitoredPort(driver, *monitor, port_name, printer, error);
}

bool DeliverJob(SpoolerState& s, std::uint32_t job_id) {
  std::string printer, document, port_name;
  DriverInfo driver;
  {
    std::lock_guard lock(s.db->mutex());
    Statement q(*s.db,
                "SELECT j.printer, j.document, p.port_name, d.name, d.driver_path, "
                "d.monitor_name FROM jobs j JOIN printers p ON p.name = j.printer "
                "JOIN drivers d ON d.name = p.driver_name WHERE j.id = ?1");
    if (!q.Bind(1, std::int64_t{job_id}).Step())
      return s.Fail(Error::kNotFound, "job " + std::to_string(job_id) + " no longer exists");
    printer = q.Text(0);
    document = q.Text(1);
    port_name = q.Text(2);
    driver = {q.Text(3), q.Text(4), "", q.Text(5)};
  }
  SetJobStatus(s, job_id, kJobPrinting, kJobError | kJobPrinted);
  // What went wrong with an earlier try is no longer news.
  StoreJobStatusText(s, job_id, std::nullopt);
  std::shared_ptr<PortMonitor> monitor;
  {
    std::lock_guard lock(s.monitor_mutex);
    monitor = s.monitor;
  }
  std::string error;
  bool cancelled = false;
  auto port = OpenJobPort(monitor.get(), driver, port_name, printer, &error);
  if (!port) {
    if (error.empty()) error = "no port monitor";
  } else if (!port->StartDoc(printer, job_id, document)) {
    error = port->error().empty() ? "the port refused the document" : port->error();
  } else {
    error = SendSpoolFile(
        *port, s.spool_dir / (std::to_string(job_id) + ".spl"),
        [&s, job_id] { return Cancelled(s, job_id); }, &cancelled);
    // A job counts as delivered only when the port has finished it; until then its spool file
    // stays for a retry. After a failed send there is nothing to finish: ending the document
    // would only wait out the printer's time-out a second time. A deleted job's document is
    // ended, so that a language monitor can reset the printer.
    if (cancelled)
      port->EndDoc();
    else if (error.empty() && !port->EndDoc())
      error = port->error().empty() ? "the port could not finish the document" : port->error();
  }
  port.reset();
  if (cancelled || Cancelled(s, job_id)) {
    std::filesystem::remove(s.spool_dir / (std::to_string(job_id) + ".spl"));
    SetJobStatus(s, job_id, kJobDeleted, kJobPrinting | kJobDeleting | kJobPrinted | kJobError);
    return s.Fail(Error::kBadState, "job " + std::to_string(job_id) + " was cancelled");
  }
  // A language monitor that reports the last page as ejected has finished the job, whatever
  // the end of the document said.
  const bool ejected = (JobStatus(s, job_id) & kJobPrinted) != 0;
  if (!error.empty() && !ejected) {
    SetJobStatus(s, job_id, kJobError, kJobPrinting);
    // The port's own words say little when the language monitor has told why.
    if (const auto text = JobStatusText(s, job_id)) error += " (" + *text + ")";
    return s.Fail(Error::kIo, "job " + std::to_string(job_id) + " to " + port_name + ": " + error);
  }
  std::filesystem::remove(s.spool_dir / (std::to_string(job_id) + ".spl"));
  SetJobStatus(s, job_id, kJobPrinted, kJobPrinting | kJobError);
  return true;
}

bool PrinterHandle::Impl::MayChangeJob(const JobInfo& job) const {
  if (job.owner == state->identity.uid || access == Access::kAdminister || state->IsAdministrator())
    return true;
  return Fail(Error::kAccessDenied, "job " + std::to_string(job.id) + " belongs to another user");
}

bool PrinterHandle::SetJob(std::uint32_t job_id, JobControl control) {
  auto& im = *impl_;
  auto& s = *im.state;
  auto job = GetJob(job_id);
  if (!job) return false;
  if (!im.MayChangeJob(*job)) return false;
  const bool open = job->status & kJobSpooling;
  const bool spooled = std::filesystem::exists(im.SpoolPath(job_id)) && !open;
  bool ok = true;
  switch (control) {
    case JobControl::kCancel:
    case JobControl::kDelete:
      if (open) return SetJobStatus(s, job_id, kJobDeleting, 0);
      // A job on its way to the port is ended by its deliverer, which sees it deleting; asked
      // again, it is taken away at once (its deliverer may be gone).
      if ((job->status & kJobPrinting) && !(job->status & kJobDeleting))
        return SetJobStatus(s, job_id, kJobDeleting, 0);
      std::filesystem::remove(im.SpoolPath(job_id));
      return SetJobStatus(s, job_id, kJobDeleted, kJobDeleting | kJobPaused | kJobError);
    case JobControl::kPause:
      return SetJobStatus(s, job_id, kJobPaused, 0);
    case JobControl::kResume:
      ok = SetJobStatus(s, job_id, 0, kJobPaused);
      if (ok && spooled && !(job->status & kJobPrinted)) ok = DeliverJob(s, job_id);
      break;
    case JobControl::kRestart:
      if (spooled) ok = DeliverJob(s, job_id);
      break;
    case JobControl::kLastPageEjected:
      // A deleted job is done with when its last page is out; any other one is printed.
      if (job->status & (kJobDeleting | kJobDeleted))
        return SetJobStatus(s, job_id, kJobDeleted, kJobPrinting | kJobDeleting);
      return SetJobStatus(s, job_id, kJobPrinted, kJobPrinting);
    default:
      return im.Fail(Error::kInvalidArgument, "unknown job control");
  }
  if (!ok) return im.Fail(s.last_error.code, s.last_error.message);
  return true;
}

bool PrinterHandle::SetJobStatusText(std::uint32_t job_id, std::optional<std::string_view> text) {
  auto& im = *impl_;
  auto& s = *im.state;
  if (text && text->size() > kMaxJobStatusText)
    return im.Fail(Error::kInvalidArgument, "the status text of job " + std::to_string(job_id) +
                                                " is longer than " +
                                                std::to_string(kMaxJobStatusText) + " bytes");
  auto job = GetJob(job_id);
  if (!job) return false;
  if (job->owner != s.identity.uid && im.access != Access::kAdminister && !s.IsAdministrator())
    return im.Fail(Error::kAccessDenied,
                   "job " + std::to_string(job_id) + " belongs to another user");
  if (!StoreJobStatusText(s, job_id, text))
    return im.Fail(Error::kIo, "cannot store the status text of job " + std::to_string(job_id) +
                                   ": " + s.db->error());
  return true;
}

bool PrinterHandle::SetJobDevmode(std::uint32_t job_id, std::span<const std::uint8_t> devmode) {
  auto& im = *impl_;
  auto& s = *im.state;
  auto job = GetJob(job_id);
  if (!job) return false;
  if (!im.MayChangeJob(*job)) return false;
  Transaction t(*s.db);
  Statement q(*s.db, "UPDATE jobs SET devmode = ?2 WHERE id = ?1");
  if (!t.ok() || !q.Bind(1, std::int64_t{job_id}).BindBlob(2, devmode).Run() || !t.Commit())
    return im.Fail(Error::kIo, "cannot store the job settings: " + s.db->error());
  return true;
}

}  // namespace vtx52::platform
