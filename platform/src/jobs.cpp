// Print jobs: a document is written to a spool file, and delivered to the printer's port when it
// ends. A document abandoned or left open at close is discarded.
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "printer_handle_impl.h"

namespace vtx52::platform {
namespace {

constexpr int kKeptJobs = 200;  // finished job records kept per printer

std::optional<JobInfo> ReadJob(SpoolerState& s, std::uint32_t id) {
  std::lock_guard lock(s.db->mutex());
  Statement q(*s.db,
              "SELECT id, printer, document, datatype, status, devmode, size, owner, "
              "status_text, submitted FROM jobs WHERE id = ?1");
  if (!q.Bind(1, std::int64_t{id}).Step()) return std::nullopt;
  JobInfo job;
  job.id = static_cast<std::uint32_t>(q.Int(0));
  job.printer_name = q.Text(1);
  job.document_name = q.Text(2);
  job.datatype = q.Text(3);
  job.status = static_cast<std::uint32_t>(q.Int(4));
  if (!q.IsNull(5)) job.devmode = q.Blob(5);
  job.size = static_cast<std::uint64_t>(q.Int(6));
  job.owner = static_cast<uid_t>(q.Int(7));
  if (!q.IsNull(8)) job.status_text = q.Text(8);
  job.submitted = q.Text(9);
  return job;
}

// Creates a job's spool file and locks it. A file of that name can only be a leftover of a start
// that died before its job was committed (the number was never used): it is replaced.
int CreateSpoolFile(const std::filesystem::path& path, std::string* why) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path.c_str(), kFlags, 0600);
  if (fd < 0 && errno == EEXIST && ::unlink(path.c_str()) == 0)
    fd = ::open(path.c_str(), kFlags, 0600);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *why = std::string("cannot lock it: ") + std::strerror(errno);
    ::unlink(path.c_str());
    ::close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::uint32_t PrinterHandle::StartDoc(const DocInfo& doc) {
  auto& im = *impl_;
  auto& s = *im.state;
  if (im.job_id) return im.Fail(Error::kBadState, "a document is already open on this handle"), 0;
  if (strcasecmp(doc.datatype.c_str(), "RAW") != 0)
    return im.Fail(Error::kInvalidArgument, "unsupported data type \"" + doc.datatype + "\""), 0;
  auto info = GetInfo();
  if (!info) return 0;
  const auto& devmode = doc.devmode ? doc.devmode : info->devmode;
  std::uint32_t id = 0;
  int fd = -1;
  {
    // The spool file is made and locked before the job is committed, and the lock is held
    // until the job leaves the spooling state: a spooling job whose file is not locked was
    // left by a process that died (see RemoveStaleJobs).
    Transaction t(*s.db);
    Statement insert(*s.db,
                     "INSERT INTO jobs(printer, document, datatype, status, devmode, owner) "
                     "VALUES(?1, ?2, 'RAW', ?3, ?4, ?5)");
    insert.Bind(1, info->printer_name)
        .Bind(2, doc.document_name)
        .Bind(3, std::int64_t{kJobSpooling});
    if (devmode)
      insert.BindBlob(4, *devmode);
    else
      insert.BindNull(4);
    insert.Bind(5, std::int64_t{s.identity.uid});
    Statement prune(*s.db,
                    "DELETE FROM jobs WHERE printer = ?1 AND (status & ?2) != 0 AND id NOT IN "
                    "(SELECT id FROM jobs WHERE printer = ?1 ORDER BY id DESC LIMIT ?3)");
    prune.Bind(1, info->printer_name)
        .Bind(2, std::int64_t{kJobPrinted | kJobDeleted})
        .Bind(3, std::int64_t{kKeptJobs});
    if (!t.ok() || !insert.Run() || !prune.Run())
      return im.Fail(Error::kIo, "cannot start the job: " + s.db->error()), 0;
    id = static_cast<std::uint32_t>(s.db->last_insert_rowid());
    const auto path = im.SpoolPath(id);
    std::string why;
    fd = CreateSpoolFile(path, &why);
    if (fd < 0)
      return im.Fail(Error::kIo, "cannot create the spool file " + path.string() + ": " + why), 0;
    if (!t.Commit()) {
      ::unlink(path.c_str());
      ::close(fd);
      return im.Fail(Error::kIo, "cannot start the job: " + s.db->error()), 0;
    }
  }
  im.spool_fd = fd;
  im.job_id = id;
  im.written = 0;
  im.Clear();
  return id;
}

std::size_t PrinterHandle::Write(std::span<const std::uint8_t> bytes) {
  auto& im = *impl_;
  auto& s = *im.state;
  if (!im.job_id) return im.Fail(Error::kBadState, "no document is open"), 0;
  if (bytes.empty()) return im.Fail(Error::kInvalidArgument, "nothing to write"), 0;
  // A job cancelled from elsewhere accepts nothing more, so writers stop instead of looping.
  auto job = ReadJob(s, im.job_id);
  if (!job || (job->status & (kJobDeleting | kJobDeleted)))
    return im.Fail(Error::kBadState, "the job was cancelled"), 0;
  if (s.max_write_chunk && bytes.size() > s.max_write_chunk) bytes = bytes.first(s.max_write_chunk);
  if (!WriteAll(im.spool_fd, bytes))
    return im.Fail(Error::kIo, std::string("cannot write the spool file: ") + std::strerror(errno)),
           0;
  im.written += bytes.size();
  return bytes.size();
}

bool PrinterHandle::EndDoc() {
  auto& im = *impl_;
  auto& s = *im.state;
  if (!im.job_id) return im.Fail(Error::kBadState, "no document is open");
  const std::uint32_t id = im.job_id;
  const bool synced = ::fsync(im.spool_fd) == 0;
  // The spool file stays open, and so locked, until the job is no longer spooling.
  auto release = [&im] {
    ::close(im.spool_fd);
    im.spool_fd = -1;
    im.job_id = 0;
  };
  auto job = ReadJob(s, id);
  if (!job || (job->status & (kJobDeleting | kJobDeleted))) {
    std::filesystem::remove(im.SpoolPath(id));
    SetJobStatus(s, id, kJobDeleted, kJobDeleting | kJobSpooling);
    release();
    return im.Fail(Error::kBadState, "the job was cancelled");
  }
  {
    Transaction t(*s.db);
    Statement q(*s.db, "UPDATE jobs SET size = ?2, status = status & ~?3 WHERE id = ?1");
    const bool ended = synced && t.ok() &&
                       q.Bind(1, std::int64_t{id})
                           .Bind(2, static_cast<std::int64_t>(im.written))
                           .Bind(3, std::int64_t{kJobSpooling})
                           .Run() &&
                       t.Commit();
    release();
    // A job left spooling is cleared with its file at the next start.
    if (!ended) return im.Fail(Error::kIo, "cannot finish the job: " + s.db->error());
  }
  if (job->status & kJobPaused) return true;  // delivered when resumed
  if (!DeliverJob(s, id)) return im.Fail(s.last_error.code, s.last_error.message);
  return true;
}

bool PrinterHandle::Abort() {
  auto& im = *impl_;
  if (!im.job_id) return im.Fail(Error::kBadState, "no document is open");
  std::filesystem::remove(im.SpoolPath(im.job_id));
  SetJobStatus(*im.state, im.job_id, kJobDeleted, kJobSpooling | kJobDeleting);
  ::close(im.spool_fd);
  im.spool_fd = -1;
  im.job_id = 0;
  return true;
}

std::optional<JobInfo> PrinterHandle::GetJob(std::uint32_t job_id) const {
  auto job = ReadJob(*impl_->state, job_id);
  if (!job || strcasecmp(job->printer_name.c_str(), impl_->name.c_str()) != 0) {
    impl_->Fail(Error::kNotFound,
                "the printer \"" + impl_->name + "\" has no job " + std::to_string(job_id));
    return std::nullopt;
  }
  return job;
}

std::optional<JobInfo> Spooler::FindJob(std::uint32_t job_id) const {
  auto job = ReadJob(*state_, job_id);
  if (!job) state_->Fail(Error::kNotFound, "there is no job " + std::to_string(job_id));
  return job;
}

std::vector<JobInfo> PrinterHandle::Jobs() const {
  auto& s = *impl_->state;
  std::vector<std::uint32_t> ids;
  {
    std::lock_guard lock(s.db->mutex());
    Statement q(*s.db, "SELECT id FROM jobs WHERE printer = ?1 ORDER BY id");
    q.Bind(1, impl_->name);
    while (q.Step()) ids.push_back(static_cast<std::uint32_t>(q.Int(0)));
  }
  std::vector<JobInfo> jobs;
  for (auto id : ids)
    if (auto job = ReadJob(s, id)) jobs.push_back(std::move(*job));
  return jobs;
}

}  // namespace vtx52::platform
