// vtx52 version: the package version.
#include <iostream>

#include "commands.h"
#include "exit_codes.h"

namespace vtx52::cli {

// The callback runs only when parsing selects the version sub-command, and it writes through the
// captured reference, so `exit_code` must still be alive during parsing.
void AddVersionCommand(CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("version", "Show the version of this driver package");
  cmd->callback([&exit_code] {
    std::cout << "vtx52 " << VTX52_VERSION << " (Brightlane BLX-7700C driver package)\n";
    exit_code = kOk;
  });
}

}  // namespace vtx52::cli
