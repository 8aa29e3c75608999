// The sub-commands of vtx52. Each Add*Command registers one sub-command on the application;
// its callback stores the command's exit code in `exit_code`.
#pragma once

#include <CLI/CLI.hpp>

namespace vtx52::cli {

using CommandRegistrar = void (*)(CLI::App& app, int& exit_code);

void AddVersionCommand(CLI::App& app, int& exit_code);
void AddDecodeCommand(CLI::App& app, int& exit_code);
void AddCupsCommand(CLI::App& app, int& exit_code);
void AddPrintCommand(CLI::App& app, int& exit_code);
void AddInfoCommand(CLI::App& app, int& exit_code);
void AddPrinterCommand(CLI::App& app, int& exit_code);
void AddMaintainCommand(CLI::App& app, int& exit_code);
void AddStatusCommand(CLI::App& app, int& exit_code);
void AddStatusdCommand(CLI::App& app, int& exit_code);
void AddJobsCommand(CLI::App& app, int& exit_code);
void AddCancelCommand(CLI::App& app, int& exit_code);

}  // namespace vtx52::cli
