// The state directory: where it is, making it, and opening its database only when no other user
// can change what it holds.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "spooler_state.h"
#include "vtx52/private_paths.h"

namespace vtx52::platform {
namespace {

namespace fs = std::filesystem;

constexpr char kDatabaseName[] = "spooler.db";

ErrorInfo Failure(Error code, std::string message) {
  return {code, std::move(message)};
}

// Creates a directory private to its owner when it does not exist yet.
bool EnsureDirectory(const fs::path& dir, std::string* error) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  const auto parent = dir.parent_path();
  if (!parent.empty() && parent != dir && !EnsureDirectory(parent, error)) return false;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot create the directory " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  if (!fs::is_directory(dir, ec)) {
    *error = dir.string() + " exists and is not a directory";
    return false;
  }
  return true;
}

// A folder of the state may be reached through a link the user made (a state directory on
// another disk); what counts is the folder it leads to.
ErrorInfo CheckFolder(const fs::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0)
    return Failure(Error::kIo,
                   "cannot read the status of " + dir.string() + ": " + std::strerror(errno));
  if (auto why = WhyNotPrivate(dir, st, Owners::kUserOrRoot); !why.empty())
    return Failure(Error::kAccessDenied, "the state directory is not safe to use: " + why);
  return {};
}

// Builds a new database under a temporary name and links it into place, so that the store's
// name never shows a half-made (empty) database to a process that opens it meanwhile. When
// another process links its own first, that one is kept.
ErrorInfo CreateStore(const fs::path& db_path, int busy_timeout_ms) {
  std::string temp = db_path.string() + ".new-XXXXXX";
  const int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0)
    return Failure(Error::kIo, "cannot create the spooler database in " +
                                   db_path.parent_path().string() + ": " + std::strerror(errno));
  ::close(fd);
  std::string message;
  bool made = false;
  {
    auto db = Db::Open(temp, busy_timeout_ms, &message);
    made = db && CreateSchema(*db);
    if (db && !made) message = db->error();
  }  // closed: everything is in the main file
  ErrorInfo result;
  if (!made)
    result = Failure(Error::kIo,
                     "cannot create the spooler database " + db_path.string() + ": " + message);
  else if (::link(temp.c_str(), db_path.c_str()) != 0 && errno != EEXIST)
    result = Failure(Error::kIo, "cannot create the spooler database " + db_path.string() + ": " +
                                     std::strerror(errno));
  ::unlink(temp.c_str());
  return result;
}

ErrorInfo CheckDatabase(const fs::path& db_path) {
  struct stat st {};
  if (::lstat(db_path.c_str(), &st) != 0)
    return Failure(Error::kIo,
                   "cannot read the status of " + db_path.string() + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode))
    return Failure(Error::kAccessDenied, db_path.string() +
                                             " is not a plain file (a link or a folder is in its "
                                             "place); remove it or use another state directory");
  if (auto why = WhyNotPrivate(db_path, st, Owners::kUserOrRoot); !why.empty())
    return Failure(Error::kAccessDenied, "the spooler database is not safe to use: " + why);
  // A database is never empty once made (see CreateStore): an empty one lost its printers.
  if (st.st_size == 0)
    return Failure(Error::kDamaged, db_path.string() +
                                        " is empty (0 bytes): the printer store is damaged; "
                                        "restore it from a backup, or move it away to start "
                                        "with no printers");
  return {};
}

}  // namespace

fs::path DefaultStateDir() {
  if (const char* dir = std::getenv("VTX52_STATE_DIR"); dir && *dir) return dir;
  // Relative values are ignored, as the base directory rules ask: they would make the store
  // depend on the folder a program happens to start in.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
    return fs::path(data) / "vtx52";
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return fs::path(home) / ".local/share/vtx52";
  return {};
}

std::unique_ptr<Db> OpenStore(const fs::path& state_dir, int busy_timeout_ms, ErrorInfo* error) {
  auto fail = [&](ErrorInfo why) -> std::unique_ptr<Db> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  if (state_dir.empty())
    return fail(Failure(Error::kInvalidArgument,
                        "no state directory: set VTX52_STATE_DIR to the folder that keeps the "
                        "printers (neither XDG_DATA_HOME nor HOME names an absolute folder)"));
  // Checked before anything is made in it.
  std::string message;
  for (const auto& dir : {state_dir, state_dir / "spool"}) {
    if (!EnsureDirectory(dir, &message)) return fail(Failure(Error::kIo, message));
    if (auto why = CheckFolder(dir); why.code != Error::kNone) return fail(std::move(why));
  }

  const fs::path db_path = state_dir / kDatabaseName;
  struct stat st {};
  if (::lstat(db_path.c_str(), &st) != 0) {
    if (errno != ENOENT)
      return fail(Failure(Error::kIo, "cannot read the status of " + db_path.string() + ": " +
                                          std::strerror(errno)));
    if (auto why = CreateStore(db_path, busy_timeout_ms); why.code != Error::kNone)
      return fail(std::move(why));
  }
  if (auto why = CheckDatabase(db_path); why.code != Error::kNone) return fail(std::move(why));
  bool damaged = false;
  auto db = Db::Open(db_path, busy_timeout_ms, &message, &damaged);
  if (db && !CreateSchema(*db)) {
    damaged = db->damaged();
    message = "cannot set up the spooler database: " + db->error();
    db.reset();
  }
  if (damaged)
    return fail(Failure(Error::kDamaged, db_path.string() +
                                             " is damaged or no database; restore it from a "
                                             "backup, or move it away to start with no printers (" +
                                             message + ")"));
  if (!db) return fail(Failure(Error::kIo, message));
  return db;
}

}  // namespace vtx52::platform
