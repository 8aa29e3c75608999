// The three ways to a printer's status reply, chosen as the printer is set up.
#include "vtx52/status/query.h"

#include <dlfcn.h>

#include "vtx52/status/channel.h"
#include "vtx52/status/status_reply.h"

namespace vtx52::status {
namespace {

// Builds a failed result that records which path was tried and the reason.
QueryResult Fail(QueryPath path, std::int32_t result, std::string reason) {
  QueryResult r;
  r.result = result;
  r.path = path;
  r.reason = std::move(reason);
  return r;
}

QueryResult FromPipeReply(QueryPath path, std::optional<PipeReply> reply, std::string error) {
  // A missing reply is always -1. Only the status-text reply code counts as success; any other
  // code is -1 with the code in the reason.
  if (!reply) return Fail(path, -1, std::move(error));
  if (reply->code != static_cast<std::int32_t>(ReplyCode::kStatusText))
    return Fail(path, -1,
                "the status service has no status of the printer (reply code " +
                    std::to_string(reply->code) + ")");
  QueryResult r;
  r.result = 1;
  r.path = path;
  r.text = std::move(reply->text);
  return r;
}

QueryResult QueryPort(const platform::PrinterHandle& printer, const platform::PrinterInfo& info) {
  std::string error;
  const auto library = PortLibrary::Load(printer, &error);
  if (!library) return Fail(QueryPath::kPort, -1, error);
  KwpHandle port = nullptr;
  // The two constant arguments are passed through unchanged; any result at or below zero means the
  // port did not open.
  if (library->open(printer.name().c_str(), info.port_name.c_str(), 1, 1, &port) <= 0)
    return Fail(QueryPath::kPort, -1, "the port " + info.port_name + " cannot be opened");
  std::vector<std::uint8_t> text(pc::kStatusReadSize);
  std::uint32_t count = 0;
  const std::int32_t read =
      library->read(port, text.data(), static_cast<std::uint32_t>(text.size()), &count);
  // A negative read alone gives result 0 and not -1. Every failure path closes the port before
  // returning.
  if (read < 0) {
    library->close(&port);
    return Fail(QueryPath::kPort, 0, "the printer at " + info.port_name + " stopped answering");
  }
  if (read == 0 || count == 0) {
    library->close(&port);
    return Fail(QueryPath::kPort, -1, "the port " + info.port_name + " gave no status");
  }
  // A close result of 0 fails the query even after a good read, so the text is then discarded.
  if (library->close(&port) == 0)
    return Fail(QueryPath::kPort, -1, "the port " + info.port_name + " could not be closed");
  // The text is trimmed to the count the port reported, and never grows past the read buffer.
  text.resize(std::min<std::size_t>(count, text.size()));
  QueryResult r;
  r.result = 1;
  r.path = QueryPath::kPort;
  r.text = std::move(text);
  return r;
}

}  // namespace

std::string PrinterNameWithoutServer(const platform::PrinterInfo& info) {
  if (info.server_name.empty()) return info.printer_name;
  const std::string prefix = info.server_name + "\\";
  // The prefix is the server name plus a backslash; for example, server "\\srv" with printer
  // "\\srv\P1" gives "P1". A name without that prefix is kept whole.
  if (info.printer_name.starts_with(prefix)) return info.printer_name.substr(prefix.size());
  return info.printer_name;
}

std::filesystem::path DriverDirectory(const platform::PrinterHandle& printer) {
  const auto driver = printer.GetDriver();
  if (!driver) return {};
  const std::filesystem::path path(driver->driver_path);
  // A relative path would go through the loader's search path, where another library can win.
  if (!path.is_absolute()) return {};
  return path.parent_path();
}

std::unique_ptr<PortLibrary> PortLibrary::Load(const platform::PrinterHandle& printer,
                                               std::string* error) {
  const auto dir = DriverDirectory(printer);
  if (dir.empty()) {
    if (error) *error = "the driver of printer " + printer.name() + " has no directory";
    return nullptr;
  }
  const auto path = dir / pc::kLibraryName;
  // RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps the library's symbols out of
  // the global namespace.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    if (error) *error = "the port library " + path.string() + " cannot be loaded";
    return nullptr;
  }
  // The module is owned by the PortLibrary before the symbols are checked, so returning nullptr
  // below destroys it and dlcloses the module.
  std::unique_ptr<PortLibrary> library(new PortLibrary(module));
  library->open = reinterpret_cast<pc::OpenPortFn>(dlsym(module, "KWPOpenPort"));
  library->read = reinterpret_cast<pc::ReadPortFn>(dlsym(module, "KWPReadPort"));
  library->close = reinterpret_cast<pc::ClosePortFn>(dlsym(module, "KWPClosePort"));
  library->get_device_id = reinterpret_cast<pc::GetDeviceIdFn>(dlsym(module, "KWPGetDeviceID"));
  // get_device_id may stay null; only ReadInkWarning needs it, and it checks for null.
  if (!library->open || !library->read || !library->close) {
    if (error) *error = "the port library " + path.string() + " lacks its port functions";
    return nullptr;
  }
  return library;
}

PortLibrary::~PortLibrary() {
  if (module_) dlclose(module_);
}

QueryResult QueryStatus(const platform::PrinterHandle& printer) {
  const auto info = printer.GetInfo();
  if (!info)
    return Fail(QueryPath::kNone, -1,
                "the information of printer " + printer.name() + " cannot be read");
  const auto request =
      BuildStatusRequest(RequestCode::kStatus, PrinterNameWithoutServer(*info), info->port_name);
  // A printer shared from a print server is asked over TCP. Otherwise a registered local service
  // is asked over its Unix socket, and only without either is the port library opened directly.
  if (!info->server_name.empty()) {
    std::string error;
    auto reply = StatusRoundTripTcp(ServerHost(info->server_name), StatusTcpPort(), request,
                                    kRoundTripTimeout, &error);
    return FromPipeReply(QueryPath::kPrintServer, std::move(reply), error);
  }
  if (const auto run_dir = FindInstalledService()) {
    std::string error;
    auto reply = StatusRoundTrip(StatusSocketPath(*run_dir), request, kRoundTripTimeout, &error);
    return FromPipeReply(QueryPath::kService, std::move(reply), error);
  }
  return QueryPort(printer, *info);
}

}  // namespace vtx52::status
