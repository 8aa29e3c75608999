// Opening a state directory, deciding who may administer it, and the printers, drivers and
// ports kept in it.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "spooler_state.h"

namespace vtx52::platform {
namespace {

constexpr const char* kDefaultAdminGroup = "lpadmin";

// Creates a directory private to its owner when it does not exist yet.
bool EnsureDirectory(const std::filesystem::path& dir, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return true;
  const auto parent = dir.parent_path();
  if (!parent.empty() && parent != dir && !EnsureDirectory(parent, error)) return false;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot create the directory " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  if (!std::filesystem::is_directory(dir, ec)) {
    *error = dir.string() + " exists and is not a directory";
    return false;
  }
  return true;
}

std::optional<gid_t> GroupId(const std::string& name) {
  if (name.empty()) return std::nullopt;
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  if (getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return std::nullopt;
  return found->gr_gid;
}

// VTX52_PORT_TIMEOUT_MS when it holds a number of milliseconds (1 ms to 1 day), else the default.
int PortTimeoutFromEnv() {
  const char* text = std::getenv("VTX52_PORT_TIMEOUT_MS");
  if (text == nullptr || *text == '\0') return kDefaultPortSendTimeoutMs;
  char* end = nullptr;
  errno = 0;
  const long ms = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || ms < 1 || ms > 86'400'000) return kDefaultPortSendTimeoutMs;
  return static_cast<int>(ms);
}

}  // namespace

Identity Identity::Current() {
  Identity id;
  id.uid = ::getuid();
  const int n = ::getgroups(0, nullptr);
  if (n > 0) {
    id.groups.resize(static_cast<std::size_t>(n));
    const int got = ::getgroups(n, id.groups.data());
    id.groups.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  id.groups.push_back(::getgid());
  return id;
}

std::filesystem::path DefaultStateDir() {
  if (const char* dir = std::getenv("VTX52_STATE_DIR"); dir && *dir) return dir;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
    return std::filesystem::path(data) / "vtx52";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local/share/vtx52";
  return std::filesystem::path("var");
}

std::string CheckPrinterName(std::string_view name) {
  if (name.empty()) return "a printer name must not be empty";
  if (name.size() > 220) return "the printer name is longer than 220 bytes";
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == ',' || c == '!' || c == '\\')
      return "the printer name \"" + std::string(name) +
             "\" contains a control character, ',', '!' or '\\'";
  return {};
}

bool SpoolerState::IsAdministrator() {
  // Root and the owner of the state directory always may; otherwise membership of the admin
  // group decides. The group comes from the caller's options or the database, never from the
  // environment, so a user cannot name their own group.
  if (identity.uid == 0) return true;
  struct stat st {};
  if (::stat(state_dir.c_str(), &st) == 0 && st.st_uid == identity.uid) return true;
  std::string group = admin_group;
  if (group.empty()) {
    std::lock_guard lock(db->mutex());
    Statement q(*db, "SELECT value FROM config WHERE name = 'admin_group'");
    group = q.Step() ? q.Text(0) : kDefaultAdminGroup;
  }
  const auto gid = GroupId(group);
  return gid &&
         std::find(identity.groups.begin(), identity.groups.end(), *gid) != identity.groups.end();
}

Spooler::Spooler(std::shared_ptr<SpoolerState> state) : state_(std::move(state)) {}

std::optional<Spooler> Spooler::Open(const SpoolerOptions& options, ErrorInfo* error) {
  auto fail = [&](std::string message) -> std::optional<Spooler> {
    if (error) *error = {Error::kIo, std::move(message)};
    return std::nullopt;
  };
  auto state = std::make_shared<SpoolerState>();
  state->state_dir = options.state_dir.empty() ? DefaultStateDir() : options.state_dir;
  state->spool_dir = state->state_dir / "spool";
  std::string message;
  if (!EnsureDirectory(state->state_dir, &message) || !EnsureDirectory(state->spool_dir, &message))
    return fail(message);
  state->db = Db::Open(state->state_dir / "spooler.db", options.busy_timeout_ms, &message);
  if (!state->db) return fail(message);
  if (!CreateSchema(*state->db))
    return fail("cannot set up the spooler database: " + state->db->error());
  state->identity = options.identity ? *options.identity : Identity::Current();
  state->admin_group = options.admin_group;
  state->max_write_chunk = options.max_write_chunk;
  PortTimeouts timeouts;
  timeouts.send_ms = options.port_timeout_ms > 0 ? options.port_timeout_ms : PortTimeoutFromEnv();
  state->monitor = MakeStandardPortMonitor(timeouts);
  return Spooler(std::move(state));
}

const std::filesystem::path& Spooler::state_dir() const {
  return state_->state_dir;
}
const ErrorInfo& Spooler::last_error() const {
  return state_->last_error;
}
const Identity& Spooler::identity() const {
  return state_->identity;
}
bool Spooler::CanAdminister() const {
  return state_->IsAdministrator();
}

void Spooler::SetPortMonitor(std::shared_ptr<PortMonitor> monitor) {
  std::lock_guard lock(state_->monitor_mutex);
  state_->monitor = std::move(monitor);
}

std::shared_ptr<PortMonitor> Spooler::port_monitor() const {
  std::lock_guard lock(state_->monitor_mutex);
  return state_->monitor;
}

bool Spooler::SetAdminGroup(std::string_view group_name) {
  auto& s = *state_;
  if (!s.IsAdministrator())
    return s.Fail(Error::kAccessDenied, "only an administrator may set the admin group");
  if (!GroupId(std::string(group_name)))
    return s.Fail(Error::kInvalidArgument, "no group named \"" + std::string(group_name) + "\"");
  Transaction t(*s.db);
  Statement q(*s.db, "INSERT OR REPLACE INTO config(name, value) VALUES('admin_group', ?1)");
  if (!t.ok() || !q.Bind(1, group_name).Run() || !t.Commit())
    return s.Fail(Error::kIo, "cannot store the admin group: " + s.db->error());
  return true;
}

}  // namespace vtx52::platform
