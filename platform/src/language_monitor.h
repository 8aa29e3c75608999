// The language monitor a printer's driver names, between the document loop and the port monitor.
#pragma once

#include <memory>
#include <string>

#include "vtx52/platform/spooler.h"

namespace vtx52::platform {

// Loads the driver's language monitor from the driver's directory (once per process, as the
// spooler keeps its monitors) and opens the port through it, over `port_monitor`. nullptr with
// a message in *error when the monitor cannot be loaded or refuses the port.
std::unique_ptr<Port> OpenMonitoredPort(const DriverInfo& driver, PortMonitor& port_monitor,
                                        const std::string& port_name,
                                        const std::string& printer_name, std::string* error);

}  // namespace vtx52::platform
