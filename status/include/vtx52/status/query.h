// Asking a printer for its status reply, for the code of this package: through the print server,
// through the status service, or straight from the port through the port library.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vtx52/platform/spooler.h"
#include "vtx52/portlib.h"

namespace vtx52::status {

enum class QueryPath { kNone, kPrintServer, kService, kPort };

struct QueryResult {
  // As GetStateBSCC: 1 a reply was obtained; 0 the port library reported an error while reading
  // (port path only); -1 no reply could be obtained.
  std::int32_t result = -1;
  std::vector<std::uint8_t> text;  // the reply text when result is 1
  QueryPath path = QueryPath::kNone;
  std::string reason;  // for people, when result is not 1
};

QueryResult QueryStatus(const platform::PrinterHandle& printer);

// The port library of the printer's driver, loaded from the driver's directory by absolute path
// and unloaded when this goes away.
class PortLibrary {
 public:
  static std::unique_ptr<PortLibrary> Load(const platform::PrinterHandle& printer,
                                           std::string* error);
  ~PortLibrary();
  PortLibrary(const PortLibrary&) = delete;
  PortLibrary& operator=(const PortLibrary&) = delete;

  pc::OpenPortFn open = nullptr;
  pc::ReadPortFn read = nullptr;
  pc::ClosePortFn close = nullptr;
  pc::GetDeviceIdFn get_device_id = nullptr;  // may be missing; only some callers need it

 private:
  explicit PortLibrary(void* module) : module_(module) {}
  void* module_;
};

// The directory of the printer's driver files (empty when it cannot be had or is not absolute).
std::filesystem::path DriverDirectory(const platform::PrinterHandle& printer);

// The printer name as the status service knows it: without a leading server name and backslash.
std::string PrinterNameWithoutServer(const platform::PrinterInfo& info);

}  // namespace vtx52::status
