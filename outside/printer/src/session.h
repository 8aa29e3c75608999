// Requests of status sessions and control connections, answered by the virtual printer.
#pragma once

#include "connection.h"
#include "printer.h"
#include "templates.h"

namespace vtx52::printer {

// Handles the complete requests waiting in `c.in` of a status session while fewer than
// `max_output` bytes of answers wait to be sent; the rest wait for the client to read.
void ServeStatusRequests(Connection& c, VirtualPrinter& printer, const CommandTemplates& templates,
                         std::int64_t now, std::size_t max_output);
// Handles every complete line waiting in `c.in` of a control connection.
void ServeControlRequests(Connection& c, VirtualPrinter& printer, std::int64_t now);

}  // namespace vtx52::printer
