// The print spooler of this package: printers, their data store, drivers, jobs and ports, kept
// in a state directory that every program of the package shares.
//
// Everything lives in one SQLite database (state directory/spooler.db) plus one spool file per
// job being written. Each call is one transaction, so the spooler, the status monitor and the
// settings programs can change one printer at the same time without losing a value.
//
// Errors: calls return bool / std::optional / a byte count; the reason of the last failure on a
// handle or spooler is kept in last_error() (a code and a message naming the bad input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace vtx52::platform {

enum class Error {
  kNone = 0,
  kNotFound,         // no such printer, value, job, driver or port
  kAccessDenied,     // the user may not administer this printer, or the handle lacks the right
  kInvalidArgument,  // bad name, bad port address, bad value type, bad size
  kMoreData,         // the destination is too small; nothing was copied
  kAlreadyExists,    // a printer or driver of that name exists
  kBadState,         // e.g. writing without an open document, a second open document
  kIo,               // the database, a spool file or a port failed
  kDamaged,          // the state directory's database is damaged
};

struct ErrorInfo {
  Error code = Error::kNone;
  std::string message;
};

// Access asked for when opening a printer.
enum class Access {
  kUse,         // read printer data and information, print, control one's own jobs
  kAdminister,  // also write printer data and printer information (full access)
};

// Types of printer data values; the numbers are those stored and shown.
enum class DataType : std::uint32_t { kSz = 1, kBinary = 3, kDword = 4 };

// Job status bits.
inline constexpr std::uint32_t kJobPaused = 0x1;
inline constexpr std::uint32_t kJobError = 0x2;
inline constexpr std::uint32_t kJobDeleting = 0x4;
inline constexpr std::uint32_t kJobSpooling = 0x8;
inline constexpr std::uint32_t kJobPrinting = 0x10;
inline constexpr std::uint32_t kJobPrinted = 0x80;
inline constexpr std::uint32_t kJobDeleted = 0x100;

// Job controls for SetJob.
enum class JobControl : std::uint32_t {
  kPause = 1,
  kResume = 2,
  kCancel = 3,
  kRestart = 4,
  kDelete = 5,
  kLastPageEjected = 7,
};

// A printer data value as stored.
struct PrinterValue {
  DataType type = DataType::kBinary;
  std::vector<std::uint8_t> bytes;
};

// Result of reading a value into a caller's buffer: `size` is always the stored size when the
// value exists; with Error::kMoreData nothing was copied.
struct DataRead {
  Error error = Error::kNone;
  DataType type = DataType::kBinary;
  std::size_t size = 0;
};

// The printer's information (level 2).
struct PrinterInfo {
  std::string printer_name;
  std::string server_name;  // empty for a printer of this machine
  std::string port_name;    // the port's address: "file:PATH", "socket://HOST:PORT", "null:"
  std::string driver_name;
  std::optional<std::vector<std::uint8_t>> devmode;  // the default job settings record, if any
  std::uint32_t status = 0;
};

// The printer's driver (level 3).
struct DriverInfo {
  std::string name;
  std::string driver_path;  // full path of the rendering driver library
  std::string help_file;    // full path of the help file; empty when the driver has none
  // File name of the language monitor library in the driver's directory that every job of the
  // driver's printers passes on its way to the port; empty: none.
  std::string monitor_name = {};
};

struct DocInfo {
  std::string document_name;
  std::string datatype = "RAW";
  // Job settings of the job; when empty the printer's default record is used.
  std::optional<std::vector<std::uint8_t>> devmode;
};

struct JobInfo {
  std::uint32_t id = 0;
  std::string printer_name;
  std::string document_name;
  std::string datatype;
  std::uint32_t status = 0;  // kJob* bits
  std::optional<std::vector<std::uint8_t>> devmode;
  std::uint64_t size = 0;  // bytes written so far
  uid_t owner = 0;
  // What went wrong with the job, in words for its user; none while nothing did.
  std::optional<std::string> status_text;
  // When the job was started, in UTC as "YYYY-MM-DD HH:MM:SS".
  std::string submitted;
};

// Longest job status text, in bytes.
inline constexpr std::size_t kMaxJobStatusText = 1024;

// The user a spooler acts for. Tests inject one; programs take the process's own.
struct Identity {
  uid_t uid = 0;
  std::vector<gid_t> groups;  // primary and supplementary groups
  static Identity Current();
};

struct SpoolerOptions {
  // Empty: $VTX52_STATE_DIR, else $XDG_DATA_HOME/vtx52, else ~/.local/share/vtx52. It must
  // belong to the user (or root) and be closed to writes by others; it is made 0700 if missing.
  std::filesystem::path state_dir;
  std::optional<Identity> identity;  // empty: the calling process's user
  // Group whose members may administer printers besides the state directory's owner and root.
  // Empty: the group stored in the database (set with SetAdminGroup), default "lpadmin".
  std::string admin_group;
  // Largest number of bytes one Write call accepts (0 = no limit); lets tests see partial writes.
  std::size_t max_write_chunk = 0;
  int busy_timeout_ms = 10000;
  // How long a socket:// printer may take no data (and, after the last byte, not confirm the
  // end of the job) before the delivery fails and the job is kept. 0: $VTX52_PORT_TIMEOUT_MS,
  // else kDefaultPortSendTimeoutMs.
  int port_timeout_ms = 0;
};

class Port;
class PortMonitor;
class Spooler;
struct SpoolerState;

// An open printer. Closing it (destruction) discards a document that was started and not ended.
class PrinterHandle {
 public:
  PrinterHandle(PrinterHandle&&) noexcept;
  PrinterHandle& operator=(PrinterHandle&&) noexcept;
  ~PrinterHandle();

  const std::string& name() const;
  Access access() const;
  const ErrorInfo& last_error() const;
  // The spooler the printer was opened on (to open other printers of the same state).
  Spooler spooler() const;

  // Printer data. A missing value is std::nullopt with Error::kNotFound, never a zero.
  std::optional<PrinterValue> GetData(std::string_view value_name) const;
  DataRead GetData(std::string_view value_name, std::span<std::uint8_t> dest) const;
  bool SetData(std::string_view value_name, DataType type, std::span<const std::uint8_t> bytes);
  bool SetDword(std::string_view value_name, std::uint32_t value);
  bool DeleteData(std::string_view value_name);
  std::vector<std::string> DataNames() const;

  // Information and driver.
  std::optional<PrinterInfo> GetInfo() const;
  // Replaces the default job settings record (empty: none). Needs kAdminister.
  bool SetDefaultDevmode(std::optional<std::span<const std::uint8_t>> devmode);
  std::optional<DriverInfo> GetDriver() const;

  // Jobs: StartDoc returns the job id (0 on failure). Write returns the bytes accepted, which
  // may be fewer than given; 0 means the write failed.
  std::uint32_t StartDoc(const DocInfo& doc);
  std::size_t Write(std::span<const std::uint8_t> bytes);
  bool EndDoc();  // closes the job and delivers it to the printer's port
  bool Abort();   // discards the open document
  std::uint32_t current_job() const;

  std::optional<JobInfo> GetJob(std::uint32_t job_id) const;
  bool SetJob(std::uint32_t job_id, JobControl control);
  bool SetJobDevmode(std::uint32_t job_id, std::span<const std::uint8_t> devmode);
  // Sets (or, with nullopt, clears) the job's status text. The job's owner or an administrator.
  bool SetJobStatusText(std::uint32_t job_id, std::optional<std::string_view> text);
  std::vector<JobInfo> Jobs() const;

 private:
  friend class Spooler;
  struct Impl;
  explicit PrinterHandle(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A spooler over one state directory. Copies share the same open database.
class Spooler {
 public:
  // Opens (and creates when needed) the state directory and its database, and clears the jobs
  // that processes which died while spooling left behind. Refuses (kAccessDenied) a directory or
  // database another user could change, and (kDamaged) a database that is empty.
  static std::optional<Spooler> Open(const SpoolerOptions& options, ErrorInfo* error = nullptr);

  const std::filesystem::path& state_dir() const;
  const ErrorInfo& last_error() const;
  const Identity& identity() const;
  // True when the user may administer the printers of this state directory.
  bool CanAdminister() const;

  std::optional<PrinterHandle> OpenPrinter(std::string_view printer_name, Access access) const;

  // The printer jobs go to when none is named; empty when none was chosen. Choosing one (or
  // clearing the choice with an empty name) needs an administrator; removing the printer clears it.
  std::string DefaultPrinter() const;
  bool SetDefaultPrinter(std::string_view printer_name);

  // Any job of any printer by its number (jobs are numbered across printers); Error::kNotFound
  // when there is none.
  std::optional<JobInfo> FindJob(std::uint32_t job_id) const;

  // Printers, drivers and ports (administration).
  bool AddDriver(const DriverInfo& driver);
  bool AddPrinter(std::string_view printer_name, std::string_view port_name,
                  std::string_view driver_name);
  bool DeletePrinter(std::string_view printer_name);
  std::vector<PrinterInfo> EnumPrinters() const;
  std::vector<std::string> EnumPorts() const;
  bool SetAdminGroup(std::string_view group_name);

  // The monitor that opens ports when jobs are delivered; the standard one handles file:,
  // socket:// and null:. A language monitor wraps it.
  void SetPortMonitor(std::shared_ptr<PortMonitor> monitor);
  std::shared_ptr<PortMonitor> port_monitor() const;

 private:
  friend class PrinterHandle;
  explicit Spooler(std::shared_ptr<SpoolerState> state);
  std::shared_ptr<SpoolerState> state_;
};

// One open port, serving one document at a time. Destruction closes it.
class Port {
 public:
  virtual ~Port() = default;
  virtual bool StartDoc(std::string_view printer_name, std::uint32_t job_id,
                        std::string_view document_name) = 0;
  // Bytes accepted (0 = failed).
  virtual std::size_t Write(std::span<const std::uint8_t> bytes) = 0;
  // Bytes read back from the device (0 when it has nothing or cannot answer).
  virtual std::size_t Read(std::span<std::uint8_t> dest) = 0;
  virtual bool EndDoc() = 0;
  // Why the last StartDoc, Write or EndDoc failed, when the port can say; else empty.
  virtual std::string error() const { return {}; }
  // The answer to a query about the port (kPortDescriptionControl, kDeviceIdControl of
  // print_monitor.h); nothing when the port cannot answer it.
  virtual std::optional<std::vector<std::uint8_t>> QueryPort(std::uint32_t control_code) {
    (void)control_code;
    return std::nullopt;
  }
};

class PortMonitor {
 public:
  virtual ~PortMonitor() = default;
  // nullptr with a message in *error when the port cannot be opened.
  virtual std::unique_ptr<Port> OpenPort(std::string_view port_name, std::string* error) = 0;
};

// Time limits of socket:// ports, in milliseconds.
inline constexpr int kDefaultPortSendTimeoutMs = 120000;
struct PortTimeouts {
  int connect_ms = 5000;
  // Longest wait for the printer to take more of the job, and after the last byte for it to
  // close the connection, which tells that it has the whole job.
  int send_ms = kDefaultPortSendTimeoutMs;
};

// The monitor of file:, socket:// and null: ports.
std::shared_ptr<PortMonitor> MakeStandardPortMonitor(int connect_timeout_ms = 5000);
std::shared_ptr<PortMonitor> MakeStandardPortMonitor(PortTimeouts timeouts);

// Checks a port address; returns an empty string when it is good, else what is wrong with it.
std::string CheckPortName(std::string_view port_name);
// The port address as stored: a socket:// address without a port gets the raw printing port
// 9100 ("socket://HOST" becomes "socket://HOST:9100"); every other address stays as given.
std::string CompletePortName(std::string_view port_name);

// The state directory the options name (see SpoolerOptions::state_dir); empty when neither
// VTX52_STATE_DIR nor an absolute XDG_DATA_HOME or HOME is set.
std::filesystem::path DefaultStateDir();

// Empty when `name` may name a new printer, else why not: 1..220 bytes of UTF-8 without control
// characters, ',', '!', '\\' or '/', and neither "." nor "..".
std::string CheckPrinterName(std::string_view name);

}  // namespace vtx52::platform
