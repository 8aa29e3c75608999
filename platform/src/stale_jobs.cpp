// Clearing what a process that died while spooling left behind: its job, stuck in spooling, and
// its spool file.
//
// A spooling process holds an exclusive flock on its spool file from before its job is committed
// until after the job leaves the spooling state. The lock goes with the process, so a spool file
// that can be locked belongs to no live spooler.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

#include "spooler_state.h"

namespace vtx52::platform {
namespace {

namespace fs = std::filesystem;

// A spool file taken over from a dead spooler, locked while it is cleared.
struct Claimed {
  std::uint32_t id = 0;
  int fd = -1;  // -1 when the job has no spool file at all
};

fs::path SpoolFile(const SpoolerState& s, std::uint32_t id) {
  return s.spool_dir / (std::to_string(id) + ".spl");
}

// The job number of a spool file's name, or 0.
std::uint32_t SpoolFileId(const fs::path& file) {
  const std::string name = file.filename().string();
  if (file.extension() != ".spl") return 0;
  std::uint32_t id = 0;
  const auto end = name.data() + name.size() - 4;
  const auto [at, ec] = std::from_chars(name.data(), end, id);
  return ec == std::errc() && at == end ? id : 0;
}

std::vector<std::uint32_t> SpoolingJobs(SpoolerState& s) {
  std::vector<std::uint32_t> ids;
  std::lock_guard lock(s.db->mutex());
  Statement q(*s.db, "SELECT id FROM jobs WHERE (status & ?1) != 0");
  q.Bind(1, std::int64_t{kJobSpooling});
  while (q.Step()) ids.push_back(static_cast<std::uint32_t>(q.Int(0)));
  return ids;
}

// Takes the lock of a spooling job's file; nothing when a live process holds it (or the file
// cannot be opened, which says nothing about its owner).
std::optional<Claimed> Claim(const SpoolerState& s, std::uint32_t id) {
  const int fd = ::open(SpoolFile(s, id).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? std::optional<Claimed>(Claimed{id, -1}) : std::nullopt;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return Claimed{id, fd};
}

bool JobExists(Db& db, std::uint32_t id, std::uint32_t status_bits) {
  Statement q(db, "SELECT 1 FROM jobs WHERE id = ?1 AND (status & ?2) = ?2");
  return q.Bind(1, std::int64_t{id}).Bind(2, std::int64_t{status_bits}).Step();
}

}  // namespace

void RemoveStaleJobs(SpoolerState& s) {
  // Candidates are found without the write lock, which is taken only when there is work.
  std::vector<Claimed> stale, orphans;
  for (auto id : SpoolingJobs(s))
    if (auto c = Claim(s, id)) stale.push_back(*c);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(s.spool_dir, ec)) {
    const auto id = SpoolFileId(entry.path());
    bool has_job = true;
    {
      std::lock_guard lock(s.db->mutex());
      has_job = !id || JobExists(*s.db, id, 0);
    }
    if (!has_job)
      if (auto c = Claim(s, id); c && c->fd >= 0) orphans.push_back(*c);
  }

  if (!stale.empty() || !orphans.empty()) {
    // A job is started (row and spool file) inside one write transaction, so while this one
    // runs a spool file without a row was left by a start that died.
    Transaction t(*s.db);
    bool ok = t.ok();
    for (const auto& c : stale) {
      // The spooler may have ended between the listing and the lock; then it is not stale.
      if (!ok || !JobExists(*s.db, c.id, kJobSpooling)) continue;
      Statement q(*s.db, "UPDATE jobs SET status = (status & ~?2) | ?3 WHERE id = ?1");
      ok = q.Bind(1, std::int64_t{c.id})
               .Bind(2, std::int64_t{kJobSpooling})
               .Bind(3, std::int64_t{kJobDeleted | kJobError})
               .Run();
      if (ok && c.fd >= 0) ::unlink(SpoolFile(s, c.id).c_str());
    }
    for (const auto& c : orphans)
      if (ok && !JobExists(*s.db, c.id, 0)) ::unlink(SpoolFile(s, c.id).c_str());
    if (ok) t.Commit();
  }
  for (const auto& c : stale)
    if (c.fd >= 0) ::close(c.fd);
  for (const auto& c : orphans) ::close(c.fd);
}

}  // namespace vtx52::platform
