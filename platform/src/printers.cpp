// The database schema, and adding, listing and removing printers, drivers and ports.
#include <cstring>

#include "printer_handle_impl.h"
#include "spooler_state.h"
#include "vtx52/name_paths.h"

namespace vtx52::platform {
namespace {

// Names compare without regard to ASCII case, like printer and value names elsewhere.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS config(
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS drivers(
  name TEXT PRIMARY KEY COLLATE NOCASE,
  driver_path TEXT NOT NULL,
  help_file TEXT NOT NULL DEFAULT '',
  monitor_name TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS ports(
  name TEXT PRIMARY KEY);
CREATE TABLE IF NOT EXISTS printers(
  name TEXT PRIMARY KEY COLLATE NOCASE,
  server_name TEXT NOT NULL DEFAULT '',
  port_name TEXT NOT NULL REFERENCES ports(name),
  driver_name TEXT NOT NULL COLLATE NOCASE REFERENCES drivers(name),
  devmode BLOB,
  status INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS printer_data(
  printer TEXT NOT NULL COLLATE NOCASE REFERENCES printers(name) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL CHECK(type IN (1, 3, 4)),
  value BLOB NOT NULL,
  PRIMARY KEY(printer, name)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS jobs(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  printer TEXT NOT NULL COLLATE NOCASE REFERENCES printers(name) ON DELETE CASCADE,
  document TEXT NOT NULL,
  datatype TEXT NOT NULL,
  status INTEGER NOT NULL,
  devmode BLOB,
  owner INTEGER NOT NULL,
  size INTEGER NOT NULL DEFAULT 0,
  submitted TEXT NOT NULL DEFAULT (datetime('now')),
  status_text TEXT);
)sql";

bool NameExists(Db& db, const char* sql, std::string_view name) {
  Statement q(db, sql);
  return q.Bind(1, name).Step();
}

}  // namespace

// Runs the CREATE IF NOT EXISTS script and both column upgrades inside one BEGIN IMMEDIATE
// transaction, so a store is either fully brought up to date or left as it was. Any failing step
// returns false, and the Transaction's destructor then rolls back.
bool CreateSchema(Db& db) {
  Transaction t(db);
  if (!t.ok() || !db.Exec(kSchema)) return false;
  // Stores made before drivers named a language monitor get the column, empty.
  bool has_monitor = false;
  {
    Statement q(db, "SELECT 1 FROM pragma_table_info('drivers') WHERE name = 'monitor_name'");
    has_monitor = q.Step();
  }
  if (!has_monitor &&
      !db.Exec("ALTER TABLE drivers ADD COLUMN monitor_name TEXT NOT NULL DEFAULT ''"))
    return false;
  // Stores made before jobs carried a status text get the column, with none for every job.
  bool has_status_text = false;
  {
    Statement q(db, "SELECT 1 FROM pragma_table_info('jobs') WHERE name = 'status_text'");
    has_status_text = q.Step();
  }
  // The ALTER gives no default, so every existing job reads status_text as NULL.
  if (!has_status_text && !db.Exec("ALTER TABLE jobs ADD COLUMN status_text TEXT")) return false;
  return t.Commit();
}

// The name column is COLLATE NOCASE, so "Laser" finds a printer stored as "laser". The handle
// keeps the caller's spelling, not the stored one. The lookup's lock is scoped so it is released
// before the admin check.
std::optional<PrinterHandle> Spooler::OpenPrinter(std::string_view printer_name,
                                                  Access access) const {
  auto& s = *state_;
  {
    std::lock_guard lock(s.db->mutex());
    Statement q(*s.db, "SELECT name FROM printers WHERE name = ?1");
    if (!q.Bind(1, printer_name).Step()) {
      s.Fail(Error::kNotFound, "no printer named \"" + std::string(printer_name) + "\"");
      return std::nullopt;
    }
  }
  // Only kAdminister is checked here; any other access needs nothing beyond the printer existing.
  if (access == Access::kAdminister && !s.IsAdministrator()) {
    s.Fail(Error::kAccessDenied, "you may not administer the printer \"" +
                                     std::string(printer_name) +
                                     "\" (only the owner of the state directory and members of "
                                     "the admin group may)");
    return std::nullopt;
  }
  // The handle copies the shared_ptr to the state, so the state lives as long as any handle opened
  // on it.
  auto impl = std::make_unique<PrinterHandle::Impl>();
  impl->state = state_;
  impl->name = std::string(printer_name);
  impl->access = access;
  return PrinterHandle(std::move(impl));
}

// Re-adding a driver whose name matches an existing one, in any case, replaces its path, help file
// and monitor instead of failing. Printers that name the driver keep pointing at the same row.
bool Spooler::AddDriver(const DriverInfo& driver) {
  auto& s = *state_;
  if (!s.IsAdministrator())
    return s.Fail(Error::kAccessDenied, "only an administrator may add a driver");
  if (driver.name.empty() || driver.driver_path.empty())
    return s.Fail(Error::kInvalidArgument, "a driver needs a name and a driver path");
  // The monitor is loaded from the driver's own directory, never through a search path.
  if (!driver.monitor_name.empty())
    if (auto why = WhyNotAFileName(driver.monitor_name, "language monitor name"); !why.empty())
      return s.Fail(Error::kInvalidArgument, why);
  Transaction t(*s.db);
  Statement q(*s.db,
              "INSERT INTO drivers(name, driver_path, help_file, monitor_name) "
              "VALUES(?1, ?2, ?3, ?4) ON CONFLICT(name) DO UPDATE SET driver_path = ?2, "
              "help_file = ?3, monitor_name = ?4");
  // If BEGIN failed, t.ok() short-circuits before the statement runs. A failed Run or Commit
  // leaves the Transaction to roll back.
  if (!t.ok() ||
      !q.Bind(1, driver.name)
           .Bind(2, driver.driver_path)
           .Bind(3, driver.help_file)
           .Bind(4, driver.monitor_name)
           .Run() ||
      !t.Commit())
    return s.Fail(Error::kIo, "cannot store the driver: " + s.db->error());
  return true;
}

// The port name is completed before any check, so the completed form is what gets validated and
// stored. The duplicate and driver checks run inside the write transaction, so no other writer can
// add the same name between check and insert. Every early return rolls back through the
// Transaction's destructor.
bool Spooler::AddPrinter(std::string_view printer_name, std::string_view given_port,
                         std::string_view driver_name) {
  auto& s = *state_;
  const std::string port_name = CompletePortName(given_port);
  if (!s.IsAdministrator())
    return s.Fail(Error::kAccessDenied, "only an administrator may add a printer");
  if (auto why = CheckPrinterName(printer_name); !why.empty())
    return s.Fail(Error::kInvalidArgument, why);
  if (auto why = CheckPortName(port_name); !why.empty())
    return s.Fail(Error::kInvalidArgument, why);
  Transaction t(*s.db);
  if (!t.ok()) return s.Fail(Error::kIo, "cannot add the printer: " + s.db->error());
  // Because of NOCASE, "LASER" counts as taken when "laser" exists.
  if (NameExists(*s.db, "SELECT 1 FROM printers WHERE name = ?1", printer_name))
    return s.Fail(Error::kAlreadyExists,
                  "a printer named \"" + std::string(printer_name) + "\" already exists");
  if (!NameExists(*s.db, "SELECT 1 FROM drivers WHERE name = ?1", driver_name))
    return s.Fail(Error::kNotFound, "no driver named \"" + std::string(driver_name) + "\"");
  // OR IGNORE stores a port shared by several printers only once. The port row must be inserted
  // before the printer row, since printers.port_name references ports and foreign keys are
  // enforced.
  Statement port(*s.db, "INSERT OR IGNORE INTO ports(name) VALUES(?1)");
  Statement printer(*s.db, "INSERT INTO printers(name, port_name, driver_name) VALUES(?1, ?2, ?3)");
  if (!port.Bind(1, port_name).Run() ||
      !printer.Bind(1, printer_name).Bind(2, port_name).Bind(3, driver_name).Run() || !t.Commit())
    return s.Fail(Error::kIo, "cannot add the printer: " + s.db->error());
  return true;
}

// The printer's printer_data and jobs rows go with it through ON DELETE CASCADE. After that, ports
// no printer uses any more are dropped, and so is a default-printer choice naming it.
bool Spooler::DeletePrinter(std::string_view printer_name) {
  auto& s = *state_;
  if (!s.IsAdministrator())
    return s.Fail(Error::kAccessDenied, "only an administrator may remove a printer");
  Transaction t(*s.db);
  Statement q(*s.db, "DELETE FROM printers WHERE name = ?1");
  if (!t.ok() || !q.Bind(1, printer_name).Run())
    return s.Fail(Error::kIo, "cannot remove the printer: " + s.db->error());
  // changes() counts the rows the DELETE removed; 0 means no such printer, and returning rolls
  // back the empty transaction.
  if (s.db->changes() == 0)
    return s.Fail(Error::kNotFound, "no printer named \"" + std::string(printer_name) + "\"");
  // This runs after the printer row is gone: a port the removed printer shared with another
  // printer survives, and one it used alone is deleted.
  Statement ports(*s.db, "DELETE FROM ports WHERE name NOT IN (SELECT port_name FROM printers)");
  // A printer added later under the same name does not become the default by chance.
  Statement default_printer(*s.db,
                            "DELETE FROM config WHERE name = 'default_printer' AND "
                            "value = ?1 COLLATE NOCASE");
  // config.value has no collation, hence the explicit NOCASE: removing "laser" also clears a
  // default stored as "Laser".
  if (!ports.Run() || !default_printer.Bind(1, printer_name).Run() || !t.Commit())
    return s.Fail(Error::kIo, "cannot remove the printer: " + s.db->error());
  return true;
}

// All names are read before ReadPrinterInfo is called for each one. The ordering follows the
// column's NOCASE collation. A name that no longer reads is left out of the list.
std::vector<PrinterInfo> Spooler::EnumPrinters() const {
  auto& s = *state_;
  std::lock_guard lock(s.db->mutex());
  std::vector<PrinterInfo> out;
  Statement q(*s.db, "SELECT name FROM printers ORDER BY name");
  std::vector<std::string> names;
  while (q.Step()) names.push_back(q.Text(0));
  for (const auto& name : names)
    if (auto info = ReadPrinterInfo(s, name)) out.push_back(std::move(*info));
  return out;
}

std::vector<std::string> Spooler::EnumPorts() const {
  auto& s = *state_;
  std::lock_guard lock(s.db->mutex());
  std::vector<std::string> out;
  // ports.name has no collation, so the order is by byte value, with uppercase before lowercase.
  Statement q(*s.db, "SELECT name FROM ports ORDER BY name");
  while (q.Step()) out.push_back(q.Text(0));
  return out;
}

// A NULL devmode leaves info.devmode at its default. The stored status, an int64, is narrowed to
// its low 32 bits.
std::optional<PrinterInfo> ReadPrinterInfo(SpoolerState& s, std::string_view name) {
  std::lock_guard lock(s.db->mutex());
  Statement q(*s.db,
              "SELECT name, server_name, port_name, driver_name, devmode, status "
              "FROM printers WHERE name = ?1");
  if (!q.Bind(1, name).Step()) {
    s.Fail(Error::kNotFound, "no printer named \"" + std::string(name) + "\"");
    return std::nullopt;
  }
  PrinterInfo info;
  info.printer_name = q.Text(0);
  info.server_name = q.Text(1);
  info.port_name = q.Text(2);
  info.driver_name = q.Text(3);
  if (!q.IsNull(4)) info.devmode = q.Blob(4);
  info.status = static_cast<std::uint32_t>(q.Int(5));
  return info;
}

}  // namespace vtx52::platform
