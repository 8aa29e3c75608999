// The language monitor's side of the status monitor: at a job's start it makes sure a status
// monitor runs for the printer and port on the desktop of the user who printed and tells it of
// the job; at the job's end it tells it that the job has ended.
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "port_record.h"
#include "vtx52/bytes.h"
#include "vtx52/devinfo.h"
#include "vtx52/langmon/mailslot.h"
#include "vtx52/langmon/monitor_command_line.h"
#include "vtx52/langmon/monitor_launch.h"
#include "vtx52/langmon/monitor_lock.h"
#include "vtx52/langmon/monitor_names.h"
#include "vtx52/records.h"
#include "vtx52/settings/printer_data_names.h"
#include "vtx52/text_ids.h"

namespace vtx52::langmon {
namespace {

constexpr std::string_view kCommandJobMarker = "// *** Setting Command *** //";
// A started status monitor needs a moment to open its mailslot before the job's message comes.
constexpr auto kStartupPause = std::chrono::milliseconds(1000);

// What the job's settings say, when they are this driver's.
struct JobSettings {
  std::uint32_t doc_event_mode = 0;
  std::uint32_t overlay_mode = 0;
  bool overlay_operation(std::uint32_t op) const {
    return (overlay_mode & DevmodeView::kOverlayInUse) &&
           (overlay_mode & DevmodeView::kOverlayOperationMask) == op;
  }
};

std::optional<JobSettings> ReadJobSettings(const PortRecord& r) {
  const auto job = r.printer ? r.printer->GetJob(r.job_id) : std::nullopt;
  if (!job || !job->devmode || job->devmode->size() < kDevmodeSize) return std::nullopt;
  auto bytes = *job->devmode;
  const DevmodeView view(bytes.data());
  if (!view.HasSignature()) return std::nullopt;
  return JobSettings{view.docEventMode(), static_cast<std::uint32_t>(view.overlayMode())};
}

bool StartFlagIsZero(const platform::PrinterHandle& printer) {
  const auto value = printer.GetData(settings::names::kStatusMonitorStartFlag);
  return value && value->bytes.size() == 4 && LoadLe32(value->bytes.data()) == 0;
}

std::optional<uid_t> AccountUid(const char* name) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (::getpwnam_r(name, &entry, buffer, sizeof buffer, &found) != 0 || !found) return std::nullopt;
  return found->pw_uid;
}

// Who the status monitor is for: the job's owner.
std::optional<uid_t> JobOwner(const PortRecord& r) {
  const auto job = r.printer ? r.printer->GetJob(r.job_id) : std::nullopt;
  if (!job) return std::nullopt;
  return job->owner;
}

bool Send(const PortRecord& r, uid_t owner, const MonitorMessage& message) {
  const auto socket = MailslotPath(MonitorRunDir(owner), r.printer_name, r.port_name);
  return SendMonitorMessage(socket, message);
}

MonitorState Probe(const PortRecord& r, uid_t owner) {
  return ProbeMonitor(MonitorLockPath(MonitorRunDir(owner), r.printer_name, r.port_name), owner);
}

std::filesystem::path DriverDirectory(const PortRecord& r) {
  const auto driver = r.printer->GetDriver();
  if (!driver) return {};
  const std::filesystem::path path(driver->driver_path);
  return path.is_absolute() ? path.parent_path() : std::filesystem::path();
}

// Records in the job's status text that the status monitor cannot be started, with the printer's
// name, in the words of the device information file (its English text when the file is missing).
void RecordCannotStart(PortRecord& r) {
  const auto info = devinfo::DeviceInfo::Open(kDifmTexts);
  auto text = info ? info->Text(text::kStrStatusMonitorCannotStarted) : std::nullopt;
  if (!text || text->empty())
    text =
        "The status monitor cannot be started because the printer driver's files were not found.";
  r.printer->SetJobStatusText(r.job_id, r.printer_name + ": " + *text);
}

}  // namespace

bool NotifyJobStart(PortRecord& r) {
  r.flags = 0;
  const auto info = r.printer ? r.printer->GetInfo() : std::nullopt;
  if (info) r.port_name = info->port_name;
  const auto owner = JobOwner(r);
  // A job the spooler's own account prints has nobody's desktop to show a monitor on.
  if (!info || !owner || owner == AccountUid(kSpoolerAccount)) {
    r.flags |= kMonitorOff;
    return true;
  }
  if (!StartFlagIsZero(*r.printer)) {
    r.flags |= kMonitorOff;
    return true;
  }
  const MonitorState state = Probe(r, *owner);
  if (state == MonitorState::kCannotTell) {
    r.flags |= kMonitorOff;
    return true;
  }
  const bool running = state == MonitorState::kRunning;
  if (!running && DocumentName(r).find(kCommandJobMarker) != std::string::npos) {
    r.flags |= kMonitorOff;
    return true;
  }
  const auto job_settings = ReadJobSettings(r);
  if (job_settings) {
    if (job_settings->doc_event_mode == 2 || job_settings->doc_event_mode == 3) {
      Send(r, *owner, {MonitorMessageType::kClose, 0, "", "", false});
      r.flags |= kMonitorOff;
      return true;
    }
    if (job_settings->overlay_operation(DevmodeView::kOverlayOpRecord)) {
      r.flags |= kMonitorOff;
      return true;
    }
  }
  r.job_owner = *owner;
  if (running) {
    r.flags = kMonitorToldOfJob;
  } else {
    // A job with other settings prints without a status monitor.
    if (!job_settings) {
      r.flags |= kMonitorOff;
      return true;
    }
    // Without the driver's directory there is no program to start: the job start fails. No
    // message box: the spooler has no desktop to show it on, and the box would hold the job
    // start until someone answers it. The job's status text tells the user instead.
    const auto directory = DriverDirectory(r);
    if (directory.empty()) {
      RecordCannotStart(r);
      return false;
    }
    const StartMode mode = job_settings->overlay_operation(DevmodeView::kOverlayOpPrint)
                               ? StartMode::kJobOverlay
                               : StartMode::kJob;
    std::string why;
    const auto started =
        StartStatusMonitor(directory / kStatusMonitorProgram,
                           MonitorArgument(r.printer_name, r.port_name, mode), *owner, &why);
    r.flags = started ? kMonitorToldOfJob : kMonitorOff;
  }
  if (r.flags & kMonitorToldOfJob) {
    std::this_thread::sleep_for(kStartupPause);
    const auto settings = ReadJobSettings(r);
    if (!settings) {
      r.flags = kMonitorOff;
      return true;
    }
    MonitorMessage message{MonitorMessageType::kJobStarted, r.job_id, DocumentName(r), Datatype(r),
                           settings->overlay_operation(DevmodeView::kOverlayOpPrint)};
    if (!Send(r, *owner, message)) r.flags &= ~kMonitorToldOfJob;
  }
  return true;
}

void NotifyJobEnd(PortRecord& r, bool overlay_print) {
  if (Probe(r, r.job_owner) != MonitorState::kRunning) return;
  Send(r, r.job_owner, {MonitorMessageType::kJobEnded, r.job_id, "", "", overlay_print});
}

}  // namespace vtx52::langmon
