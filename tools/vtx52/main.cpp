// vtx52: the command-line front end to the driver package.
#include <iostream>

#include "commands.h"
#include "exit_codes.h"
#include "vtx52/main_guard.h"

namespace {

constexpr vtx52::cli::CommandRegistrar kCommands[] = {
    vtx52::cli::AddVersionCommand,  vtx52::cli::AddDecodeCommand, vtx52::cli::AddCupsCommand,
    vtx52::cli::AddPrintCommand,    vtx52::cli::AddInfoCommand,   vtx52::cli::AddPrinterCommand,
    vtx52::cli::AddMaintainCommand, vtx52::cli::AddStatusCommand, vtx52::cli::AddStatusdCommand,
    vtx52::cli::AddJobsCommand,     vtx52::cli::AddCancelCommand,
};

}  // namespace

// The program itself; main only guards it.
int RunProgram(int argc, char** argv) {
  CLI::App app{"vtx52: print labels on the Brightlane BLX-7700C, set it up and maintain it"};
  app.require_subcommand(1);
  int exit_code = vtx52::cli::kOk;
  for (auto add : kCommands) add(app, exit_code);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? vtx52::cli::kOk : vtx52::cli::kUsage;
  }
  return exit_code;
}

int main(int argc, char** argv) {
  return vtx52::RunGuarded("vtx52: ", [&] { return RunProgram(argc, argv); });
}

// What the leak checker of sanitizer builds is told about the whole program. fontconfig, which
// poppler loads to find fonts for printing PDF pages, keeps its configuration for the life of
// the process on purpose.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
