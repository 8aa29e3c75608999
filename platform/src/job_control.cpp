// Controlling jobs after they were started, and delivering a finished job to its port.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// Sends the spool file through an open port; a message on failure.
std::string SendSpoolFile(Port& port, const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "cannot open the spool file " + path.string() + ": " + std::strerror(errno);
  std::vector<std::uint8_t> chunk(kDeliveryChunk);
  std::string error;
  for (;;) {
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

bool DeliverJob(SpoolerState& s, std::uint32_t job_id) {
  std::string printer, document, port_name;
  {
    std::lock_guard lock(s.db->mutex());
    Statement q(*s.db,
                "SELECT j.printer, j.document, p.port_name FROM jobs j "
                "JOIN printers p ON p.name = j.printer WHERE j.id = ?1");
    if (!q.Bind(1, std::int64_t{job_id}).Step())
      return s.Fail(Error::kNotFound, "job " + std::to_string(job_id) + " no longer exists");
    printer = q.Text(0);
    document = q.Text(1);
    port_name = q.Text(2);
  }
  SetJobStatus(s, job_id, kJobPrinting, kJobError);
  std::shared_ptr<PortMonitor> monitor;
  {
    std::lock_guard lock(s.monitor_mutex);
    monitor = s.monitor;
  }
  std::string error;
  auto port = monitor ? monitor->OpenPort(port_name, &error) : nullptr;
  if (!port) {
    if (error.empty()) error = "no port monitor";
  } else if (!port->StartDoc(printer, job_id, document)) {
    error = port->error().empty() ? "the port refused the document" : port->error();
  } else {
    error = SendSpoolFile(*port, s.spool_dir / (std::to_string(job_id) + ".spl"));
    // A job counts as delivered only when the port has finished it; until then its spool file
    // stays for a retry. After a failed send there is nothing to finish: ending the document
    // would only wait out the printer's time-out a second time.
    if (error.empty() && !port->EndDoc())
      error = port->error().empty() ? "the port could not finish the document" : port->error();
  }
  port.reset();
  if (!error.empty()) {
    SetJobStatus(s, job_id, kJobError, kJobPrinting);
    return s.Fail(Error::kIo, "job " + std::to_string(job_id) + " to " + port_name + ": " + error);
  }
  std::filesystem::remove(s.spool_dir / (std::to_string(job_id) + ".spl"));
  SetJobStatus(s, job_id, kJobPrinted, kJobPrinting);
  return true;
}

bool PrinterHandle::SetJob(std::uint32_t job_id, JobControl control) {
  auto& im = *impl_;
  auto& s = *im.state;
  auto job = GetJob(job_id);
  if (!job) return false;
  if (job->owner != s.identity.uid && im.access != Access::kAdminister && !s.IsAdministrator())
    return im.Fail(Error::kAccessDenied,
                   "job " + std::to_string(job_id) + " belongs to another user");
  const bool open = job->status & kJobSpooling;
  const bool spooled = std::filesystem::exists(im.SpoolPath(job_id)) && !open;
  bool ok = true;
  switch (control) {
    case JobControl::kCancel:
    case JobControl::kDelete:
      if (open) return SetJobStatus(s, job_id, kJobDeleting, 0);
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
      return SetJobStatus(s, job_id, kJobPrinted, kJobPrinting);
    default:
      return im.Fail(Error::kInvalidArgument, "unknown job control");
  }
  if (!ok) return im.Fail(s.last_error.code, s.last_error.message);
  return true;
}

bool PrinterHandle::SetJobDevmode(std::uint32_t job_id, std::span<const std::uint8_t> devmode) {
  auto& im = *impl_;
  auto& s = *im.state;
  auto job = GetJob(job_id);
  if (!job) return false;
  if (job->owner != s.identity.uid && im.access != Access::kAdminister && !s.IsAdministrator())
    return im.Fail(Error::kAccessDenied,
                   "job " + std::to_string(job_id) + " belongs to another user");
  Transaction t(*s.db);
  Statement q(*s.db, "UPDATE jobs SET devmode = ?2 WHERE id = ?1");
  if (!t.ok() || !q.Bind(1, std::int64_t{job_id}).BindBlob(2, devmode).Run() || !t.Commit())
    return im.Fail(Error::kIo, "cannot store the job settings: " + s.db->error());
  return true;
}

}  // namespace vtx52::platform
