// vtx52 cups: the PPD of the printer, and installing or removing it as a CUPS queue.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "commands.h"
#include "exit_codes.h"
#include "vtx52/cups/queue_install.h"

namespace vtx52::cli {
namespace {

namespace fs = std::filesystem;
using cups::InstallError;

// Maps each install outcome to the program's exit code. ExitCodeOf falls back to kFailed for any
// outcome not in this table.
constexpr struct {
  InstallError error;
  ExitCode code;
} kExitCodes[] = {
    {InstallError::kNone, kOk},           {InstallError::kFailed, kFailed},
    {InstallError::kUsage, kUsage},       {InstallError::kNotFound, kNotFound},
    {InstallError::kNoAccess, kNoAccess},
};

int ExitCodeOf(const cups::InstallResult& r) {
  for (const auto& e : kExitCodes)
    if (e.error == r.error) return e.code;
  return kFailed;
}

// The folder of this program: the filter and the libraries are built beside it.
fs::path ProgramDir() {
  std::error_code ec;
  // Finds the running executable through /proc; on failure an empty path is returned rather than
  // an error.
  const auto self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

void AddPpd(CLI::App& cups, int& exit_code) {
  struct Args {
    std::string printer, output, state_dir;
  };
  // The options are bound to fields of this shared object, which the callback keeps alive after
  // AddPpd returns. exit_code is captured by reference, so it must outlive the parsed application.
  auto args = std::make_shared<Args>();
  auto* ppd = cups.add_subcommand("ppd",
                                  "Write the PPD: papers and media of the printer "
                                  "(or of the device information), options, filter");
  ppd->add_option("--printer", args->printer, "Take papers, media and defaults from this printer");
  ppd->add_option("-o,--output", args->output, "Write to this file instead of standard output");
  ppd->add_option("--state-dir", args->state_dir, "The printer store (default: VTX52_STATE_DIR)");
  ppd->callback([args, &exit_code] {
    // A printer or store named on the command line must be there: the defaults would look like
    // its PPD.
    if (!args->printer.empty() || !args->state_dir.empty()) {
      // This check runs only when a printer or store was named, so a plain "vtx52 cups ppd" still
      // writes the default PPD.
      const auto found = cups::CheckStorePrinter(args->printer, args->state_dir);
      if (found.error != InstallError::kNone) {
        std::cerr << "vtx52 cups ppd: " << found.message << '\n';
        exit_code = ExitCodeOf(found);
        return;
      }
    }
    std::string error;
    // An empty result means failure, and the reason is placed in error.
    const auto text = cups::PpdForQueue(args->printer, args->state_dir, &error);
    if (!text) {
      std::cerr << "vtx52 cups ppd: " << error << '\n';
      exit_code = kFailed;
      return;
    }
    if (args->output.empty()) {
      std::cout << *text;
    } else if (!(std::ofstream(args->output, std::ios::binary) << *text)) {
      std::cerr << "vtx52 cups ppd: cannot write " << args->output << '\n';
      exit_code = kFailed;
      return;
    }
    // Set only after the PPD was written; every early return leaves a failure code instead.
    exit_code = kOk;
  });
}

void AddInstall(CLI::App& cups, int& exit_code) {
  // The request object receives the options directly, so InstallQueue gets exactly what was
  // parsed.
  auto r = std::make_shared<cups::InstallRequest>();
  auto* install = cups.add_subcommand(
      "install", "Add QUEUE to CUPS with the generated PPD and the rastertovtx52 filter");
  install->add_option("queue", r->queue, "CUPS queue name (also the printer's name in the store)")
      ->required();
  install->add_option("--uri", r->uri,
                      "Device URI, e.g. socket://127.0.0.1:9100/?snmp=false or file:///path "
                      "(default: from the store printer's port)");
  install->add_option("--serverbin", r->serverbin,
                      "CUPS ServerBin of the server (default $CUPS_SERVERBIN, else /usr/lib/cups "
                      "for the system's scheduler; needed with --server naming another one)");
  install->add_option("--server", r->server, "CUPS server or socket for lpadmin");
  install->add_option("--state-dir", r->state_dir, "The printer store");
  install->callback([r, &exit_code] {
    // Filled at run time rather than from an option, so the filter and libraries are looked for
    // beside this program.
    r->bin_dir = ProgramDir();
    const auto result = cups::InstallQueue(*r);
    // The result's message is printed only on failure; success prints the queue and the filter
    // path instead.
    exit_code = ExitCodeOf(result);
    if (exit_code != kOk) {
      std::cerr << "vtx52 cups install: " << result.message << '\n';
      return;
    }
    std::cout << "queue " << r->queue << " added; filter " << result.filter.string() << '\n';
  });
}

void AddRemove(CLI::App& cups, int& exit_code) {
  struct Args {
    std::string queue, server;
  };
  auto args = std::make_shared<Args>();
  auto* remove = cups.add_subcommand("remove", "Remove QUEUE from CUPS");
  remove->add_option("queue", args->queue, "CUPS queue name")->required();
  remove->add_option("--server", args->server, "CUPS server or socket for lpadmin");
  remove->callback([args, &exit_code] {
    const auto result = cups::RemoveQueue(args->queue, args->server);
    exit_code = ExitCodeOf(result);
    // Success prints nothing.
    if (exit_code != kOk) std::cerr << "vtx52 cups remove: " << result.message << '\n';
  });
}

}  // namespace

void AddCupsCommand(CLI::App& app, int& exit_code) {
  auto* cups = app.add_subcommand("cups", "The printer in CUPS: PPD, queue installation");
  // Exactly one of ppd, install or remove must follow "cups".
  cups->require_subcommand(1);
  AddPpd(*cups, exit_code);
  AddInstall(*cups, exit_code);
  AddRemove(*cups, exit_code);
}

}  // namespace vtx52::cli
