// The status monitor's command line: "printer;port;mode;", read from the right so that a printer
// name may hold ';'.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vtx52::langmon {

// Why the status monitor was started.
enum class StartMode {
  kJob,         // "lmex": for a job
  kJobOverlay,  // "lmol": for a job printed over a form
  kUser,        // "drex" and any other word: by the user, not for a job
};

// The one argument the status monitor is started with (after the program path).
std::string MonitorArgument(std::string_view printer_name, std::string_view port_name,
                            StartMode mode);

struct MonitorCommandLine {
  std::string printer_name;
  std::string port_name;
  std::string mode_word;
  StartMode mode = StartMode::kUser;
};

// Drops the last ';' and what follows it, takes the word after the next ';' from the right as
// the mode, the text after the ';' before that as the port and all that is left as the printer.
// Nothing with fewer than three ';'.
std::optional<MonitorCommandLine> ParseMonitorCommandLine(std::string_view line);

// The arguments after the program joined with single blanks, as the status monitor reads them.
std::string JoinArguments(const std::vector<std::string>& arguments);

}  // namespace vtx52::langmon
