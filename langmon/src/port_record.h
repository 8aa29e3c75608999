// The language monitor's record of one open port; its address is the port handle the spooler
// holds. One job at a time: the job start fills the job part, the job end empties it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vtx52/platform/print_monitor.h"
#include "vtx52/platform/spooler.h"

namespace vtx52::langmon {

// Flag bits of a port record.
inline constexpr std::uint32_t kMonitorToldOfJob = 0x1;  // tell the status monitor at job end
inline constexpr std::uint32_t kMonitorOff = 0x2;        // no status monitor for this job

struct PortRecord {
  std::string port_name;  // at job start, the printer's port
  std::uint32_t flags = 0;
  MonitorPort port = nullptr;  // the port monitor's handle
  Monitor port_monitor{};      // the port monitor's table, through which every call goes

  std::uint32_t job_id = 0;
  std::uint32_t level = 0;
  const void* doc_info = nullptr;  // valid during the job start only
  std::string printer_name;
  // The printer, opened at job start on the spooler's store and closed at job end.
  std::optional<platform::Spooler> spooler;
  std::optional<platform::PrinterHandle> printer;
  bool data_written = false;
  uid_t job_owner = 0;  // whose status monitor was told of the job
};

// The document name and data type of the job start's document information.
std::string DocumentName(const PortRecord& record);
std::string Datatype(const PortRecord& record);

// Waits, before a job starts, until a printer behind one of the two network port products that
// need it reports ready. Ends at once for every other port, when the port monitor stops
// answering, or when the job is being deleted.
void WaitForPortReady(PortRecord& record);

// Resets the printer's port through the port library of the driver's directory; false when it
// cannot be done.
bool ResetPrinterPort(const PortRecord& record);

// The job-start step with the status monitor (after the port monitor started the document);
// false when the job start must fail.
bool NotifyJobStart(PortRecord& record);
// The job-end notification, for a job the status monitor was told of.
void NotifyJobEnd(PortRecord& record, bool overlay_print);

}  // namespace vtx52::langmon
