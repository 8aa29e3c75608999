// The table of port functions between the spooler, a language monitor and a port monitor.
//
// A language monitor is a shared library that exports InitializePrintMonitor. The spooler loads
// it from the directory of the printer's driver by the name the driver record gives, takes its
// table, and opens each port through the table's open_port_ex, handing over a table of the port
// monitor beneath; the language monitor forwards the port calls through that second table.
//
// Texts are UTF-8 and zero-terminated. Functions return 1 for success and 0 for failure; the
// entries a monitor does not provide are null.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef std::int32_t MonitorBool;
typedef void* MonitorPort;

// Document information of level 1 (level 2 begins with the same three fields).
struct MonitorDocInfo1 {
  const char* document_name;
  const char* output_file;  // null: to the port
  const char* datatype;     // "RAW"
};

struct Monitor;

typedef MonitorBool (*MonitorOpenPortFn)(const char* port_name, MonitorPort* port);
typedef MonitorBool (*MonitorOpenPortExFn)(const char* port_name, const char* printer_name,
                                           MonitorPort* port, const Monitor* port_monitor);
typedef MonitorBool (*MonitorStartDocPortFn)(MonitorPort port, const char* printer_name,
                                             std::uint32_t job_id, std::uint32_t level,
                                             const void* doc_info);
typedef MonitorBool (*MonitorWritePortFn)(MonitorPort port, const std::uint8_t* buffer,
                                          std::uint32_t size, std::uint32_t* written);
typedef MonitorBool (*MonitorReadPortFn)(MonitorPort port, std::uint8_t* buffer, std::uint32_t size,
                                         std::uint32_t* read);
typedef MonitorBool (*MonitorEndDocPortFn)(MonitorPort port);
typedef MonitorBool (*MonitorClosePortFn)(MonitorPort port);
// Answers a query about the port by control code into `out`. `*returned` is the size of the
// answer; when it does not fit, nothing is copied and the result is 0.
typedef MonitorBool (*MonitorGetPrinterDataFromPortFn)(
    MonitorPort port, std::uint32_t control_id, const char* value_name,
    const std::uint8_t* in_buffer, std::uint32_t in_size, std::uint8_t* out_buffer,
    std::uint32_t out_size, std::uint32_t* returned);

// The monitor table: seventeen entries in this order.
struct Monitor {
  void* enum_ports;
  MonitorOpenPortFn open_port;
  MonitorOpenPortExFn open_port_ex;
  MonitorStartDocPortFn start_doc_port;
  MonitorWritePortFn write_port;
  MonitorReadPortFn read_port;
  MonitorEndDocPortFn end_doc_port;
  MonitorClosePortFn close_port;
  void* add_port;
  void* add_port_ex;
  void* configure_port;
  void* delete_port;
  MonitorGetPrinterDataFromPortFn get_printer_data_from_port;
  void* set_port_timeouts;
  void* xcv_open_port;
  void* xcv_data_port;
  void* xcv_close_port;
};
static_assert(sizeof(Monitor) == 136);

struct MonitorEx {
  std::uint32_t monitor_size;  // sizeof(Monitor)
  Monitor monitor;
};

typedef const MonitorEx* (*InitializePrintMonitorFn)(const char* registry_root);

}  // extern "C"

namespace vtx52::platform {

inline constexpr const char* kInitializePrintMonitor = "InitializePrintMonitor";

// Control codes of get_printer_data_from_port: the port's description (a text), and the
// printer's IEEE 1284 device ID (the ID text without its length field).
inline constexpr std::uint32_t kPortDescriptionControl = 0x8059214C;
inline constexpr std::uint32_t kDeviceIdControl = 0x16000C;

}  // namespace vtx52::platform
