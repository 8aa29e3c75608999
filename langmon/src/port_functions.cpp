// The language monitor's entry: InitializePrintMonitor and the six port functions it serves.
// Every call is forwarded to the port monitor beneath; the job start adds the port-ready wait
// and the status monitor, the job end the port reset and the report that the job is done.
#include <new>
#include <thread>

#include "port_record.h"
#include "vtx52/records.h"

#define VTX52_LM_EXPORT extern "C" __attribute__((visibility("default")))

namespace vtx52::langmon {
namespace {

PortRecord* Record(MonitorPort handle) {
  return static_cast<PortRecord*>(handle);
}

// Empties the job part of the record.
void EndJob(PortRecord& r) {
  r.printer.reset();
  r.spooler.reset();
  r.printer_name.clear();
  r.doc_info = nullptr;
  r.flags &= ~(kMonitorToldOfJob | kMonitorOff);
}

// True when the job's settings are this driver's; notes whether it prints over a form.
bool JobSettingsAreOurs(const PortRecord& r, bool* overlay_print) {
  const auto job = r.printer ? r.printer->GetJob(r.job_id) : std::nullopt;
  if (!job || !job->devmode || job->devmode->size() < kDevmodeSize) return false;
  auto bytes = *job->devmode;
  const DevmodeView view(bytes.data());
  if (!view.HasSignature()) return false;
  const auto mode = static_cast<std::uint32_t>(view.overlayMode());
  *overlay_print = (mode & DevmodeView::kOverlayInUse) &&
                   (mode & DevmodeView::kOverlayOperationMask) == DevmodeView::kOverlayOpPrint;
  return true;
}

MonitorBool OpenPortEx(const char* port_name, const char* printer_name, MonitorPort* handle,
                       const Monitor* port_monitor) {
  (void)printer_name;
  if (!handle || !port_monitor || !port_monitor->open_port || !port_monitor->start_doc_port ||
      !port_monitor->write_port || !port_monitor->read_port || !port_monitor->end_doc_port ||
      !port_monitor->close_port)
    return 0;
  if (!port_name || !*port_name) return 0;
  auto* record = new (std::nothrow) PortRecord;
  if (!record) return 0;
  record->port_name = port_name;
  if (!port_monitor->open_port(port_name, &record->port)) {
    delete record;
    return 0;
  }
  record->port_monitor = *port_monitor;
  *handle = record;
  return 1;
}

MonitorBool StartDocPort(MonitorPort handle, const char* printer_name, std::uint32_t job_id,
                         std::uint32_t level, const void* doc_info) {
  auto* r = Record(handle);
  if (!r || !printer_name || !doc_info || (level != 1 && level != 2)) return 0;
  EndJob(*r);
  r->job_id = job_id;
  r->level = level;
  r->doc_info = doc_info;
  r->data_written = false;
  r->printer_name = printer_name;
  // The spooler hands its store to the programs it runs through the environment.
  r->spooler = platform::Spooler::Open(platform::SpoolerOptions{});
  if (r->spooler) r->printer = r->spooler->OpenPrinter(printer_name, platform::Access::kUse);
  // The wait runs on a thread of its own; the job start goes on only when it has ended.
  std::thread wait([r] { WaitForPortReady(*r); });
  wait.join();
  if (!r->port_monitor.start_doc_port(r->port, printer_name, job_id, level, doc_info)) {
    EndJob(*r);
    return 0;
  }
  if (!NotifyJobStart(*r)) {
    // The port monitor's document is ended, so that the port is free for the next job.
    r->port_monitor.end_doc_port(r->port);
    EndJob(*r);
    return 0;
  }
  r->doc_info = nullptr;
  return 1;
}

MonitorBool WritePort(MonitorPort handle, const std::uint8_t* buffer, std::uint32_t size,
                      std::uint32_t* written) {
  auto* r = Record(handle);
  if (!r) return 0;
  const MonitorBool result = r->port_monitor.write_port(r->port, buffer, size, written);
  if (written && *written) r->data_written = true;
  return result;
}

MonitorBool ReadPort(MonitorPort handle, std::uint8_t* buffer, std::uint32_t size,
                     std::uint32_t* read) {
  auto* r = Record(handle);
  if (!r) return 0;
  return r->port_monitor.read_port(r->port, buffer, size, read);
}

// Every way out ends the port monitor's document, tells the spooler the job is done, closes the
// printer and empties the record: a job left half-ended would hold the port. Only the overlay
// note and the status monitor depend on the job carrying this driver's settings; a job without
// them still ends with failure.
MonitorBool EndDocPort(MonitorPort handle) {
  auto* r = Record(handle);
  if (!r) return 0;
  bool overlay_print = false;
  const bool ours = JobSettingsAreOurs(*r, &overlay_print);
  const auto job = r->printer ? r->printer->GetJob(r->job_id) : std::nullopt;
  const bool deleting = job && (job->status & platform::kJobDeleting);
  const bool port_ended = r->port_monitor.end_doc_port(r->port) != 0;
  bool ok = ours;
  if (deleting && r->data_written && !ResetPrinterPort(*r)) ok = false;
  // A document the port could not finish is not reported as done: the spooler keeps the job.
  if (port_ended || deleting) {
    if (r->printer) r->printer->SetJob(r->job_id, platform::JobControl::kLastPageEjected);
  } else {
    ok = false;
  }
  r->printer.reset();
  if (ours && (r->flags & kMonitorToldOfJob)) NotifyJobEnd(*r, overlay_print);
  EndJob(*r);
  return ok ? 1 : 0;
}

MonitorBool ClosePort(MonitorPort handle) {
  auto* r = Record(handle);
  if (!r) return 0;
  r->port_monitor.close_port(r->port);
  delete r;
  return 1;
}

constexpr MonitorEx kMonitorTable = {
    .monitor_size = sizeof(Monitor),
    .monitor =
        {
            .enum_ports = nullptr,
            .open_port = nullptr,
            .open_port_ex = OpenPortEx,
            .start_doc_port = StartDocPort,
            .write_port = WritePort,
            .read_port = ReadPort,
            .end_doc_port = EndDocPort,
            .close_port = ClosePort,
            .add_port = nullptr,
            .add_port_ex = nullptr,
            .configure_port = nullptr,
            .delete_port = nullptr,
            .get_printer_data_from_port = nullptr,
            .set_port_timeouts = nullptr,
            .xcv_open_port = nullptr,
            .xcv_data_port = nullptr,
            .xcv_close_port = nullptr,
        },
};

}  // namespace

std::string DocumentName(const PortRecord& record) {
  const auto* info = static_cast<const MonitorDocInfo1*>(record.doc_info);
  return info && info->document_name ? info->document_name : "";
}

std::string Datatype(const PortRecord& record) {
  const auto* info = static_cast<const MonitorDocInfo1*>(record.doc_info);
  return info && info->datatype ? info->datatype : "";
}

}  // namespace vtx52::langmon

VTX52_LM_EXPORT const MonitorEx* InitializePrintMonitor(const char* registry_root) {
  (void)registry_root;
  return &vtx52::langmon::kMonitorTable;
}
