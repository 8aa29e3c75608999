// Serving one StatusRequest: the printer from the store, the caller's rights, the port's answer.
#include "request_handler.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vtx52::statusd {
namespace {

using platform::JobInfo;
using status::RequestCode;

// The record numbers ReadRecords asks for, in this order. The identity request uses the short list
// and the information request the long one; both fill an area of status::kRecordReplyTextSize
// bytes.
constexpr std::array<std::uint8_t, 2> kIdentityRecords = {18, 6};
constexpr std::array<std::uint8_t, 9> kInformationRecords = {4, 18, 6, 71, 72, 27, 29, 1, 9};

// Each char goes through unsigned char before std::tolower, because tolower of a negative value
// other than EOF is undefined. The result keys ports_, so "Office" and "office" share one
// PrinterPort.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Compares the raw code, so a code outside RequestCode's values simply matches nothing.
bool Is(std::int32_t code, RequestCode c) {
  return code == static_cast<std::int32_t>(c);
}

// The job state the printer reports (value byte 1 of "DJS:"); nothing when it says none.
std::optional<std::uint8_t> JobState(const Answer& status) {
  // Only a status text reply can carry the tag; refusals and no-status answers give nothing.
  if (status.code != static_cast<std::int32_t>(status::ReplyCode::kStatusText)) return std::nullopt;
  static constexpr std::uint8_t kTag[] = {'D', 'J', 'S', ':'};
  const auto& t = status.text;
  const auto at = std::search(t.begin(), t.end(), std::begin(kTag), std::end(kTag));
  // The tag and its value need five bytes from the match. Text that ends right after "DJS:" gives
  // nothing, while "xDJS:" followed by byte 3 gives 3.
  if (at == t.end() || t.end() - at < 5) return std::nullopt;
  return at[4];
}

// The printer's current job: the newest one still being written or sent, or the newest one
// sent while the printer says it is receiving, printing or holding a job.
std::optional<JobInfo> CurrentJob(const std::vector<JobInfo>& jobs, bool printer_has_job) {
  // Walks from the end of the list, so later entries are seen first. Deleted or deleting jobs are
  // passed over, and so are jobs with none of the spooling, printing or printed bits.
  for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) {
    if (it->status & (platform::kJobDeleted | platform::kJobDeleting)) continue;
    if (it->status & (platform::kJobSpooling | platform::kJobPrinting)) return *it;
    // The first printed job met ends the search either way, so an older printed job behind it is
    // never chosen.
    if (it->status & platform::kJobPrinted) {
      if (printer_has_job) return *it;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<platform::Spooler> StoreAs(const std::filesystem::path& state_dir, const Peer& peer,
                                         std::string* error) {
  // Unlike the shared store_, this store acts for the caller's identity, so CanAdminister and job
  // control are judged for the caller.
  platform::SpoolerOptions options;
  options.state_dir = state_dir;
  options.identity = IdentityOf(peer);
  platform::ErrorInfo info;
  auto spooler = platform::Spooler::Open(options, &info);
  if (!spooler) *error = info.message;
  return spooler;
}

}  // namespace

std::shared_ptr<PrinterPort> RequestHandler::PortOf(const std::string& printer,
                                                    const std::string& port) {
  // ports_mutex_ guards only the map. The shared_ptr keeps a port alive for a request still using
  // it after another request replaces the entry.
  std::lock_guard lock(ports_mutex_);
  auto& held = ports_[Lower(printer)];
  // A held port with a different port name is replaced, so a printer moved to another port gets a
  // fresh PrinterPort. The empty slot operator[] creates is filled the same way.
  if (!held || held->port_name() != port) held = std::make_shared<PrinterPort>(printer, port);
  return held;
}

Answer RequestHandler::Handle(const status::StatusRequest& request, const std::optional<Peer>& peer,
                              const std::atomic<bool>& stop) {
  const std::int32_t code = request.code;
  // A request without a peer came over TCP and may only read. This check lets the cancel and
  // command branches below dereference peer.
  if (!peer && !Is(code, RequestCode::kStatus) && !Is(code, RequestCode::kIdentity) &&
      !Is(code, RequestCode::kInformation))
    return Refusal("request code " + std::to_string(code) + " is not served over the network");

  const std::string quoted = "\"" + request.printer_name + "\"";
  std::string port_name;
  {
    // The shared store is opened lazily, once, and used only under store_mutex_. The lock ends
    // before any port call, so a slow printer does not hold up other lookups.
    std::lock_guard lock(store_mutex_);
    if (!store_) {
      platform::SpoolerOptions options;
      options.state_dir = config_.state_dir;
      platform::ErrorInfo error;
      store_ = platform::Spooler::Open(options, &error);
      if (!store_) return Refusal("the printer store cannot be opened: " + error.message);
    }
    auto printer = store_->OpenPrinter(request.printer_name, platform::Access::kUse);
    if (!printer) return Refusal("there is no printer " + quoted);
    const auto info = printer->GetInfo();
    if (!info) return Refusal("the printer " + quoted + " cannot be read");
    if (!info->server_name.empty())
      return Refusal("the printer " + quoted + " is served by its print server " +
                     info->server_name);
    port_name = info->port_name;
  }
  // The caller must name the printer's current port exactly, compared case-sensitively.
  if (request.port_name != port_name)
    return Refusal("\"" + request.port_name + "\" is not the port of the printer " + quoted);

  auto port = PortOf(request.printer_name, port_name);
  switch (static_cast<RequestCode>(code)) {
    case RequestCode::kStatus:
      return port->ReadStatus();
    case RequestCode::kCancelJob:
      return CancelJob(request, *peer, *port);
    case RequestCode::kPrinterCommand1:
    case RequestCode::kPrinterCommand2:
    case RequestCode::kPrinterCommand3:
      return PrinterCommand(request, *peer, *port);
    case RequestCode::kIdentity:
      return port->ReadRecords(kIdentityRecords, status::kRecordReplyTextSize, config_.per_record,
                               stop);
    case RequestCode::kInformation:
      return port->ReadRecords(kInformationRecords, status::kRecordReplyTextSize,
                               config_.per_record, stop);
  }
  return Refusal("unknown request code " + std::to_string(code));
}

Answer RequestHandler::CancelJob(const status::StatusRequest& request, const Peer& peer,
                                 PrinterPort& port) {
  std::string error;
  auto store = StoreAs(config_.state_dir, peer, &error);
  if (!store) return Refusal("the printer store cannot be opened: " + error);
  auto printer = store->OpenPrinter(request.printer_name, platform::Access::kUse);
  if (!printer) return Refusal("there is no printer \"" + request.printer_name + "\"");
  // The printer's own job state decides whether a job the store calls printed is still on the
  // printer; states 1, 2 and 3 count.
  const auto state = JobState(port.ReadStatus());
  const bool printer_has_job = state && (*state == 1 || *state == 2 || *state == 3);
  const auto job = CurrentJob(printer->Jobs(), printer_has_job);
  const bool administrator = store->CanAdminister();
  if (job) {
    // Only the owner or an administrator may cancel the store's job. SetJob runs on the caller's
    // store, and its last error message is passed back on failure.
    if (job->owner != peer.uid && !administrator)
      return Refusal("job " + std::to_string(job->id) + " on \"" + request.printer_name +
                     "\" belongs to another user");
    if (!printer->SetJob(job->id, platform::JobControl::kCancel))
      return Refusal(printer->last_error().message);
  } else if (!administrator) {
    // A job the store does not know (sent around the spooler) may be anyone's.
    return Refusal("no job of yours is printing on \"" + request.printer_name + "\"");
  }
  // Code 0 resets the port after the store's cancel, or with no store job at all for an
  // administrator; the reply is then a fresh status read.
  if (!port.Reset(0))
    return NoStatus(static_cast<std::int32_t>(status::ReplyCode::kNoStatusState3),
                    "the printer did not take the cancel");
  return port.ReadStatus();
}

Answer RequestHandler::PrinterCommand(const status::StatusRequest& request, const Peer& peer,
                                      PrinterPort& port) {
  std::string error;
  auto store = StoreAs(config_.state_dir, peer, &error);
  if (!store) return Refusal("the printer store cannot be opened: " + error);
  // The request code itself becomes the reset code handed to the port.
  if (!store->CanAdminister())
    return Refusal("printer commands on \"" + request.printer_name +
                   "\" need a printer administrator");
  if (!port.Reset(request.code))
    return NoStatus(static_cast<std::int32_t>(status::ReplyCode::kNoStatusState3),
                    "the printer did not take command " + std::to_string(request.code));
  return port.ReadStatus();
}

}  // namespace vtx52::statusd
