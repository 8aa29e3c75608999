// Requests of status sessions and control connections, answered by the virtual printer.
#pragma once

#include "connection.h"
#include "printer.h"
#include "templates.h"

namespace vtx52::printer {

// Handles every complete request waiting in `c.in` of a status session.
void ServeStatusRequests(Connection& c, VirtualPrinter& printer, const CommandTemplates& templates,
                         std::int64_t now);
// Handles every complete line waiting in `c.in` of a control connection.
void ServeControlRequests(Connection& c, VirtualPrinter& printer, std::int64_t now);

}  // namespace vtx52::printer
