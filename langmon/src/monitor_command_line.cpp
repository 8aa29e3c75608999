// Writing and reading the status monitor's command line.
#include "vtx52/langmon/monitor_command_line.h"

namespace vtx52::langmon {

std::string MonitorArgument(std::string_view printer_name, std::string_view port_name,
                            StartMode mode) {
  const char* word = mode == StartMode::kJob          ? "lmex"
                     : mode == StartMode::kJobOverlay ? "lmol"
                                                      : "drex";
  // For example, printer "A;B", port "USB1" and kJob give "A;B;USB1;lmex;". The trailing ';' is
  // what ParseMonitorCommandLine drops first.
  return std::string(printer_name) + ";" + std::string(port_name) + ";" + word + ";";
}

// Tracing "A;B;USB1;lmex;": the last ';' is cut off, leaving "A;B;USB1;lmex". The mode is "lmex",
// the port is "USB1", and the printer keeps its own ';' as "A;B". For "x;y;z", cutting leaves
// "x;y", which has no ';' left for the port, so the result is nothing.
std::optional<MonitorCommandLine> ParseMonitorCommandLine(std::string_view line) {
  const auto last = line.rfind(';');
  if (last == std::string_view::npos) return std::nullopt;
  line = line.substr(0, last);
  const auto mode_at = line.rfind(';');
  if (mode_at == std::string_view::npos) return std::nullopt;
  const auto port_at = line.substr(0, mode_at).rfind(';');
  if (port_at == std::string_view::npos) return std::nullopt;
  MonitorCommandLine parsed;
  parsed.mode_word = std::string(line.substr(mode_at + 1));
  parsed.port_name = std::string(line.substr(port_at + 1, mode_at - port_at - 1));
  parsed.printer_name = std::string(line.substr(0, port_at));
  parsed.mode = parsed.mode_word == "lmex"   ? StartMode::kJob
                : parsed.mode_word == "lmol" ? StartMode::kJobOverlay
                                             : StartMode::kUser;
  return parsed;
}

std::string JoinArguments(const std::vector<std::string>& arguments) {
  std::string line;
  for (const auto& a : arguments) {
    // A blank is added only once the line holds text, so an empty first argument adds no leading
    // blank.
    if (!line.empty()) line += ' ';
    line += a;
  }
  return line;
}

}  // namespace vtx52::langmon
