// Asking a printer for its status reply text through the status service or the port library.
#include "cmd_status_query.h"

#include "vtx52/portlib.h"
#include "vtx52/status/channel.h"

namespace vtx52::cli::status_cmd {
namespace {

using status::ReplyCode;

// What a reply without status text means, when the service gave no reason of its own.
std::string NoStatusReason(const status::PipeReply& reply) {
  // A reason text from the service itself takes precedence over the generic ones below.
  if (!reply.text.empty()) return std::string(reply.text.begin(), reply.text.end());
  switch (static_cast<ReplyCode>(reply.code)) {
    case ReplyCode::kNoStatusState1:
      return "the printer cannot be reached";
    case ReplyCode::kNoStatusState3:
      return "the printer stopped answering";
    default:
      return "the printer gave no status";
  }
}

// There are three outcomes. With no reply at all, the transport error is the reason. With a reply
// code other than kStatusText, the reason comes from NoStatusReason. Otherwise the reply text is
// the status.
StatusQuery FromReply(std::optional<status::PipeReply> reply, const std::string& error,
                      std::string path) {
  StatusQuery q;
  q.path = std::move(path);
  if (!reply) {
    q.reason = error;
  } else if (reply->code != static_cast<std::int32_t>(ReplyCode::kStatusText)) {
    q.reason = NoStatusReason(*reply);
  } else {
    q.ok = true;
    q.text = std::move(reply->text);
  }
  return q;
}

StatusQuery FromPort(const platform::PrinterInfo& printer) {
  StatusQuery q;
  q.path = "the port " + printer.port_name;
  KwpHandle handle = nullptr;
  // The open result has three cases: a negative value means unreachable, zero means the port gives
  // no status, and a positive value means opened.
  const std::int32_t opened =
      KWPOpenPort(printer.printer_name.c_str(), printer.port_name.c_str(), 1, 1, &handle);
  if (opened <= 0) {
    q.reason = opened < 0 ? "the printer at " + printer.port_name + " cannot be reached"
                          : "the port " + printer.port_name + " gives no status";
    return q;
  }
  std::vector<std::uint8_t> text(pc::kStatusReadSize);
  std::uint32_t count = 0;
  const std::int32_t read =
      KWPReadPort(handle, text.data(), static_cast<std::uint32_t>(text.size()), &count);
  // The port is closed before the read result is judged, so every path after a successful open
  // closes it.
  KWPClosePort(&handle);
  if (read < 0) {
    q.reason = "the printer at " + printer.port_name + " stopped answering";
  } else if (read == 0) {
    q.reason = "the port " + printer.port_name + " gives no status";
  } else if (count == 0) {
    q.reason = "the printer at " + printer.port_name + " sent no status";
  } else {
    text.resize(std::min<std::size_t>(count, text.size()));
    q.ok = true;
    q.text = std::move(text);
  }
  return q;
}

}  // namespace

// Tries one path only, in this order. A non-empty server name means a shared printer, asked over
// TCP at its print server. Otherwise the local service is used when it is installed and running.
// Otherwise the port is asked directly. A failure on the chosen path does not fall back to the
// next one.
StatusQuery QueryStatus(const platform::PrinterInfo& printer) {
  std::string error;
  if (!printer.server_name.empty()) {
    const std::string host = status::ServerHost(printer.server_name);
    const auto request = status::BuildStatusRequest(status::RequestCode::kStatus,
                                                    printer.printer_name, printer.port_name);
    auto reply = status::StatusRoundTripTcp(host, status::StatusTcpPort(), request,
                                            status::kRoundTripTimeout, &error);
    return FromReply(std::move(reply), error, "the print server " + host);
  }
  // Like the status monitor: the service when it runs, else the port itself.
  if (const auto run_dir = status::FindInstalledService();
      run_dir && status::IsServiceRunning(*run_dir)) {
    const auto request = status::BuildStatusRequest(status::RequestCode::kStatus,
                                                    printer.printer_name, printer.port_name);
    auto reply = status::StatusRoundTrip(status::StatusSocketPath(*run_dir), request,
                                         status::kRoundTripTimeout, &error);
    return FromReply(std::move(reply), error, "the status service");
  }
  return FromPort(printer);
}

}  // namespace vtx52::cli::status_cmd
