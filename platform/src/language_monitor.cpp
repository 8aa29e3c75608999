// Loading a language monitor and running a port's documents through it: the monitor gets a
// table of the port monitor's functions, and the document loop talks to the monitor's table.
#include "language_monitor.h"

#include <dlfcn.h>

#include <filesystem>
#include <limits>
#include <map>
#include <mutex>

#include "vtx52/name_paths.h"
#include "vtx52/platform/print_monitor.h"

namespace vtx52::platform {
namespace {

// The port monitor as the language monitor sees it: one open port per handle.
struct BridgePort {
  // Owns the port opened from the port monitor. It is freed with its bridge when the language
  // monitor calls BridgeClosePort.
  std::unique_ptr<Port> port;
};

// The port monitor and the message slot of the open_port_ex call in progress on this thread: the
// language monitor opens the port beneath from inside that call.
struct OpeningPort {
  // Set only while OpenMonitoredPort is inside open_port_ex. BridgeOpenPort refuses to open
  // anything while it is null.
  PortMonitor* monitor = nullptr;
  // Points at OpenMonitoredPort's message string, so a failure reported by the port monitor
  // becomes that call's error text.
  std::string* error = nullptr;
  // Records the bridge BridgeOpenPort created, so OpenMonitoredPort can hand it to MonitoredPort
  // for error().
  BridgePort* opened = nullptr;
};
// The bridge callbacks take no context argument, so BridgeOpenPort finds the port monitor here. It
// is thread_local so that opens running at once on other threads keep separate slots.
thread_local OpeningPort t_opening;

// The handle handed to the language monitor is the BridgePort pointer itself, cast back here.
BridgePort* Bridge(MonitorPort handle) {
  return static_cast<BridgePort*>(handle);
}

MonitorBool BridgeOpenPort(const char* port_name, MonitorPort* handle) {
  if (!port_name || !handle || !t_opening.monitor) return 0;
  auto port = t_opening.monitor->OpenPort(port_name, t_opening.error);
  if (!port) return 0;
  auto* bridge = new BridgePort{std::move(port)};
  t_opening.opened = bridge;
  *handle = bridge;
  return 1;
}

// Levels 1 and 2 are both read through MonitorDocInfo1, and only the document name is used. A
// missing name is passed down as an empty one.
MonitorBool BridgeStartDocPort(MonitorPort handle, const char* printer_name, std::uint32_t job_id,
                               std::uint32_t level, const void* doc_info) {
  if (!handle || !printer_name || !doc_info || (level != 1 && level != 2)) return 0;
  const auto* info = static_cast<const MonitorDocInfo1*>(doc_info);
  const char* document = info->document_name ? info->document_name : "";
  return Bridge(handle)->port->StartDoc(printer_name, job_id, document) ? 1 : 0;
}

// A zero-byte write succeeds with *written 0 and never reaches the port. If the port accepts
// nothing, or claims more than it was given, the call fails.
MonitorBool BridgeWritePort(MonitorPort handle, const std::uint8_t* buffer, std::uint32_t size,
                            std::uint32_t* written) {
  if (!handle || !written || (!buffer && size)) return 0;
  *written = 0;
  if (size == 0) return 1;
  const std::size_t n = Bridge(handle)->port->Write({buffer, size});
  if (n == 0 || n > size) return 0;
  *written = static_cast<std::uint32_t>(n);
  return 1;
}

// With valid arguments this never fails. A zero-size request reads nothing, and the count is
// clamped to size, so the monitor is never told more than its buffer holds.
MonitorBool BridgeReadPort(MonitorPort handle, std::uint8_t* buffer, std::uint32_t size,
                           std::uint32_t* read) {
  if (!handle || !read || (!buffer && size)) return 0;
  const std::size_t n = size ? Bridge(handle)->port->Read({buffer, size}) : 0;
  *read = static_cast<std::uint32_t>(std::min<std::size_t>(n, size));
  return 1;
}

MonitorBool BridgeEndDocPort(MonitorPort handle) {
  return handle && Bridge(handle)->port->EndDoc() ? 1 : 0;
}

// Deleting the bridge also destroys the port beneath it. A null handle is a no-op.
MonitorBool BridgeClosePort(MonitorPort handle) {
  delete Bridge(handle);
  return 1;
}

// The size is reported even when the answer does not fit, so the caller can retry. For example, a
// 12-byte answer with out_size 8 sets *returned to 12 and returns 0. The value name and input
// buffer are ignored; only control_id reaches the port.
MonitorBool BridgeGetPrinterDataFromPort(MonitorPort handle, std::uint32_t control_id, const char*,
                                         const std::uint8_t*, std::uint32_t, std::uint8_t* out,
                                         std::uint32_t out_size, std::uint32_t* returned) {
  if (!handle || !returned) return 0;
  *returned = 0;
  const auto answer = Bridge(handle)->port->QueryPort(control_id);
  if (!answer || answer->size() > std::numeric_limits<std::uint32_t>::max()) return 0;
  *returned = static_cast<std::uint32_t>(answer->size());
  if (answer->size() > out_size || (!out && !answer->empty())) return 0;
  std::copy(answer->begin(), answer->end(), out);
  return 1;
}

// Only the per-document functions and the port query are filled in. Every other entry is null.
constexpr Monitor kBridgeTable = {
    .enum_ports = nullptr,
    .open_port = BridgeOpenPort,
    .open_port_ex = nullptr,
    .start_doc_port = BridgeStartDocPort,
    .write_port = BridgeWritePort,
    .read_port = BridgeReadPort,
    .end_doc_port = BridgeEndDocPort,
    .close_port = BridgeClosePort,
    .add_port = nullptr,
    .add_port_ex = nullptr,
    .configure_port = nullptr,
    .delete_port = nullptr,
    .get_printer_data_from_port = BridgeGetPrinterDataFromPort,
    .set_port_timeouts = nullptr,
    .xcv_open_port = nullptr,
    .xcv_data_port = nullptr,
    .xcv_close_port = nullptr,
};

// A port opened through the language monitor. The monitor keeps its own copy of the strings it
// is handed for as long as it needs them; the document's are kept here until the next one.
class MonitoredPort : public Port {
 public:
  // The table is copied by value, so the port keeps working from its own copy. `inner` may be
  // null.
  MonitoredPort(const Monitor& table, MonitorPort handle, BridgePort* inner)
      : table_(table), handle_(handle), inner_(inner) {}
  ~MonitoredPort() override { table_.close_port(handle_); }
  bool StartDoc(std::string_view printer_name, std::uint32_t job_id,
                std::string_view document_name) override {
    // The strings are copied into members because info_ and the c_str() pointers passed below must
    // stay valid after this call. They are replaced only at the next StartDoc.
    printer_ = printer_name;
    document_ = document_name;
    // Each document is announced with the "RAW" datatype and a null middle field.
    info_ = {document_.c_str(), nullptr, "RAW"};
    return table_.start_doc_port(handle_, printer_.c_str(), job_id, 1, &info_) != 0;
  }
  // A span longer than 4294967295 bytes is cut to that size, so the returned count can be smaller
  // than the span and the rest is left to the caller.
  std::size_t Write(std::span<const std::uint8_t> bytes) override {
    const auto size = static_cast<std::uint32_t>(
        std::min<std::size_t>(bytes.size(), std::numeric_limits<std::uint32_t>::max()));
    std::uint32_t written = 0;
    if (!table_.write_port(handle_, bytes.data(), size, &written) || written > size) return 0;
    return written;
  }
  // LoadMonitor does not require read_port, so a monitor without it reads nothing here.
  std::size_t Read(std::span<std::uint8_t> dest) override {
    if (!table_.read_port || dest.empty()) return 0;
    const auto size = static_cast<std::uint32_t>(
        std::min<std::size_t>(dest.size(), std::numeric_limits<std::uint32_t>::max()));
    std::uint32_t read = 0;
    if (!table_.read_port(handle_, dest.data(), size, &read) || read > size) return 0;
    return read;
  }
  bool EndDoc() override { return table_.end_doc_port(handle_) != 0; }
  // Errors are the port beneath's own message, since the monitor's table has no error text.
  std::string error() const override { return inner_ ? inner_->port->error() : std::string(); }

 private:
  Monitor table_;
  MonitorPort handle_;
  BridgePort* inner_;  // the port beneath, owned by the monitor until it closes it
  std::string printer_;
  std::string document_;
  MonitorDocInfo1 info_{};
};

// The monitor's table, loaded once per library path for the life of the process.
const Monitor* LoadMonitor(const DriverInfo& driver, std::string* error) {
  // A relative driver path gives no directory to look in, so it is refused.
  const std::filesystem::path driver_path(driver.driver_path);
  if (!driver_path.is_absolute()) {
    *error = "the driver \"" + driver.name + "\" has no absolute path, so its language monitor " +
             "cannot be found";
    return nullptr;
  }
  // The monitor name is joined to the driver's directory below, so it must pass as a plain file
  // name first.
  if (auto why = WhyNotAFileName(driver.monitor_name, "language monitor name"); !why.empty()) {
    *error = why;
    return nullptr;
  }
  // For example, driver /opt/drv/x.so with monitor lm.so gives /opt/drv/lm.so.
  const auto path = (driver_path.parent_path() / driver.monitor_name).string();
  // One cache per process, keyed by full library path. The lock is held through dlopen and
  // initialization, so two threads never load the same monitor twice.
  static std::mutex mutex;
  static std::map<std::string, const Monitor*> loaded;
  std::lock_guard lock(mutex);
  if (auto it = loaded.find(path); it != loaded.end()) return it->second;
  // RTLD_NOW resolves every symbol at load time, so a broken library fails here rather than
  // mid-job. RTLD_LOCAL keeps its symbols from other libraries.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    // dlerror may return null, in which case the message ends after "cannot be loaded".
    const char* why = ::dlerror();
    *error =
        "the language monitor " + path + " cannot be loaded" + (why ? ": " : "") + (why ? why : "");
    return nullptr;
  }
  const auto init =
      reinterpret_cast<InitializePrintMonitorFn>(::dlsym(module, kInitializePrintMonitor));
  const MonitorEx* table = init ? init("") : nullptr;
  // monitor_size must cover this build's Monitor before any field is read. open_port_ex,
  // start_doc_port, write_port, end_doc_port and close_port are required; read_port is optional.
  const bool complete = table && table->monitor_size >= sizeof(Monitor) &&
                        table->monitor.open_port_ex && table->monitor.start_doc_port &&
                        table->monitor.write_port && table->monitor.end_doc_port &&
                        table->monitor.close_port;
  // Failures are not cached, so a later call tries the library again.
  if (!complete) {
    ::dlclose(module);
    *error = "the language monitor " + path + " has no usable " + kInitializePrintMonitor;
    return nullptr;
  }
  // A loaded library is never closed, so the cached table pointer stays valid for the life of the
  // process.
  loaded.emplace(path, &table->monitor);
  return &table->monitor;
}

}  // namespace

std::unique_ptr<Port> OpenMonitoredPort(const DriverInfo& driver, PortMonitor& port_monitor,
                                        const std::string& port_name,
                                        const std::string& printer_name, std::string* error) {
  // Collects messages from loading and from the bridge's open alike.
  std::string why;
  const Monitor* table = LoadMonitor(driver, &why);
  if (!table) {
    if (error) *error = why;
    return nullptr;
  }
  // Must be set before open_port_ex, because the monitor opens the port beneath from inside that
  // call.
  t_opening = {&port_monitor, &why, nullptr};
  MonitorPort handle = nullptr;
  const bool opened =
      table->open_port_ex(port_name.c_str(), printer_name.c_str(), &handle, &kBridgeTable) != 0;
  // Stays null when the monitor produced a handle without opening the port beneath through the
  // bridge.
  BridgePort* inner = t_opening.opened;
  // Cleared straight away, so a bridge open outside this window is refused.
  t_opening = {};
  if (!opened || !handle) {
    // A refusal with no message of its own becomes, for example, "the language monitor refused the
    // port usb:/dev/usb/lp0".
    if (error) *error = why.empty() ? "the language monitor refused the port " + port_name : why;
    return nullptr;
  }
  return std::make_unique<MonitoredPort>(*table, handle, inner);
}

}  // namespace vtx52::platform
