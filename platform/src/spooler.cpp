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
#include "vtx52/name_paths.h"

namespace vtx52::platform {
namespace {

constexpr const char* kDefaultAdminGroup = "lpadmin";
constexpr std::size_t kMaxPrinterNameBytes = 220;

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

std::string CheckPrinterName(std::string_view name) {
  // Files of a printer (its virtual printer's folder, sockets and locks to come) are named after
  // it, so a printer name is also always one safe file name.
  if (auto why = WhyNotAFileName(name, "printer name", kMaxPrinterNameBytes); !why.empty())
    return why;
  for (unsigned char c : name)
    if (c == ',' || c == '!' || c == '\\')
      return "the printer name \"" + Printable(name) + "\" must not contain ',', '!' or '\\'";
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
  auto state = std::make_shared<SpoolerState>();
  state->state_dir = options.state_dir.empty() ? DefaultStateDir() : options.state_dir;
  state->spool_dir = state->state_dir / "spool";
  state->db = OpenStore(state->state_dir, options.busy_timeout_ms, error);
  if (!state->db) return std::nullopt;
  state->identity = options.identity ? *options.identity : Identity::Current();
  state->admin_group = options.admin_group;
  state->max_write_chunk = options.max_write_chunk;
  PortTimeouts timeouts;
  timeouts.send_ms = options.port_timeout_ms > 0 ? options.port_timeout_ms : PortTimeoutFromEnv();
  state->monitor = MakeStandardPortMonitor(timeouts);
  RemoveStaleJobs(*state);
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

std::string Spooler::DefaultPrinter() const {
  auto& s = *state_;
  std::lock_guard lock(s.db->mutex());
  // The printer's own spelling of its name, and nothing for a choice whose printer is gone.
  Statement q(*s.db,
              "SELECT p.name FROM config c JOIN printers p ON p.name = c.value "
              "WHERE c.name = 'default_printer'");
  return q.Step() ? q.Text(0) : std::string();
}

bool Spooler::SetDefaultPrinter(std::string_view printer_name) {
  auto& s = *state_;
  if (!s.IsAdministrator())
    return s.Fail(Error::kAccessDenied, "only an administrator may choose the default printer");
  Transaction t(*s.db);
  if (!t.ok()) return s.Fail(Error::kIo, "cannot store the default printer: " + s.db->error());
  if (printer_name.empty()) {
    Statement q(*s.db, "DELETE FROM config WHERE name = 'default_printer'");
    if (!q.Run() || !t.Commit())
      return s.Fail(Error::kIo, "cannot clear the default printer: " + s.db->error());
    return true;
  }
  std::string name;
  {
    Statement q(*s.db, "SELECT name FROM printers WHERE name = ?1");
    if (!q.Bind(1, printer_name).Step())
      return s.Fail(Error::kNotFound, "no printer named \"" + std::string(printer_name) + "\"");
    name = q.Text(0);
  }
  Statement q(*s.db, "INSERT OR REPLACE INTO config(name, value) VALUES('default_printer', ?1)");
  if (!q.Bind(1, name).Run() || !t.Commit())
    return s.Fail(Error::kIo, "cannot store the default printer: " + s.db->error());
  return true;
}

}  // namespace vtx52::platform
