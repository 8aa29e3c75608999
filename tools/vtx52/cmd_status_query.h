// One status query for vtx52 status, by the path the status monitor takes: the print server's
// status service for a shared printer, the local status service when it runs, else the port.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vtx52/platform/spooler.h"

namespace vtx52::cli::status_cmd {

struct StatusQuery {
  bool ok = false;
  std::string path;                // how the printer was asked, in words
  std::vector<std::uint8_t> text;  // the status reply text when ok
  std::string reason;              // why there is none otherwise
};

StatusQuery QueryStatus(const platform::PrinterInfo& printer);

}  // namespace vtx52::cli::status_cmd
