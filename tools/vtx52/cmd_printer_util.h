// Shared pieces of the vtx52 printer sub-commands: opening the spooler, reporting its errors
// with the right exit code, and showing printer data values.
#pragma once

#include <CLI/CLI.hpp>

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vtx52/platform/spooler.h"

namespace vtx52::cli::printer {

// The spooler of the default state directory; prints why and sets exit_code when it fails.
std::optional<platform::Spooler> OpenSpooler(int& exit_code);
// Opens a printer, or prints why and sets exit_code.
std::optional<platform::PrinterHandle> OpenPrinter(const platform::Spooler& spooler,
                                                   const std::string& name, platform::Access access,
                                                   int& exit_code);
// Prints "vtx52 printer: <message>" and returns the exit code that fits the error.
int Report(const platform::ErrorInfo& error);
int Report(int code, const std::string& message);

// A value as text: numbers, text, paper and media lists decoded, other bytes in hex (cut after
// `max_bytes` unless it is 0).
std::string DescribeValue(std::string_view name, const platform::PrinterValue& value,
                          std::size_t max_bytes);
const char* TypeName(platform::DataType type);

// The folder of the running program; the package's other programs are installed beside it.
std::filesystem::path ThisProgramDir();
// Starts `args` (args[0]: the program's path) in a session of its own, away from this terminal:
// input from /dev/null, output and errors into `log` (made private; `append` keeps what it
// holds, else it starts empty). The pid, or empty with `error` set.
std::optional<pid_t> SpawnDetached(const std::vector<std::string>& args,
                                   const std::filesystem::path& log, bool append,
                                   std::string* error);

void AddPrinterDataCommand(CLI::App& printer, int& exit_code);
void AddPrinterShowCommand(CLI::App& printer, int& exit_code);
void AddPrinterDefaultsCommand(CLI::App& printer, int& exit_code);
void AddPrinterCapsCommand(CLI::App& printer, int& exit_code);

}  // namespace vtx52::cli::printer
