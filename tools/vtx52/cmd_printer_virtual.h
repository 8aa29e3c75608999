// A virtual printer started for a printer of the spooler: where it lives, starting and stopping it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vtx52::cli::printer {

struct VirtualPrinter {
  std::filesystem::path dir;      // its state directory: state.json, control socket, pid, port
  std::filesystem::path out_dir;  // where its pages go, as PNG and JSON
  int port = 0;                   // its raw TCP port on 127.0.0.1
};

// The folder that a virtual printer for printer `name` uses under the spooler's state directory
// (one folder below state/virtual, whatever the name holds).
std::filesystem::path VirtualPrinterDir(const std::filesystem::path& state_dir,
                                        const std::string& name);

// Starts vtx52-printer (beside this program) in the background on a free loopback port and
// waits until it listens. On failure returns nothing and sets `error`.
std::optional<VirtualPrinter> StartVirtualPrinter(const std::filesystem::path& state_dir,
                                                  const std::string& name, std::string& error);

// Stops the virtual printer of printer `name`, if one was started; true when none runs now.
bool StopVirtualPrinter(const std::filesystem::path& state_dir, const std::string& name);

// Stops the virtual printer of printer `name` and removes its folder. Pages it printed stay:
// then returns their folder. Sets `error` when the printer did not stop or the folder stays.
std::optional<std::filesystem::path> RemoveVirtualPrinter(const std::filesystem::path& state_dir,
                                                          const std::string& name,
                                                          std::string& error);

}  // namespace vtx52::cli::printer
