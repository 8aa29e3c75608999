// vtx52 printer: add, list and remove printers; the other printer sub-commands are registered
// from their own files.
#include <filesystem>
#include <iostream>
#include <memory>
#include <utility>

#include "cmd_printer_util.h"
#include "cmd_printer_virtual.h"
#include "commands.h"
#include "exit_codes.h"
#include "vtx52/platform/printer_choice.h"
#include "vtx52/ui/printer_event.h"

namespace vtx52::cli {
namespace printer {
namespace {

// The same name registers the driver and is passed to AddPrinter, so both calls refer to one
// driver.
constexpr char kDriverName[] = "Brightlane BLX-7700C";
constexpr char kLanguageMonitor[] = "libvtx52lm.so";

// The driver's files lie beside this program. Its printers' jobs pass the language monitor when
// it was installed with them.
platform::DriverInfo ThisDriver() {
  std::error_code ec;
  // /proc/self/exe resolves to the running program, so dir is its folder. If that fails, the
  // current folder is used instead.
  auto dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec) dir = std::filesystem::current_path();
  // is_regular_file returns false on an error, so an unreadable monitor counts as absent and the
  // driver is registered with an empty monitor name.
  const bool has_monitor = std::filesystem::is_regular_file(dir / kLanguageMonitor, ec);
  return {kDriverName, (dir / "libvtx52gi.so").string(), (dir / "vtx52sh.html").string(),
          has_monitor ? kLanguageMonitor : ""};
}

struct AddArgs {
  std::string name;
  std::string port;
  bool virtual_printer = false;
};

// Checks the arguments, optionally starts a virtual printer, registers the driver and the printer,
// then initializes the printer's data store. Any later failure undoes the printer and the virtual
// printer made before it.
int Add(const AddArgs& args) {
  const std::string& name = args.name;
  // The two sides are equal when both --port and --virtual are given or neither is, so exactly one
  // of them is required.
  if (args.virtual_printer == !args.port.empty())
    return Report(kUsage, "give either --port URI or --virtual");
  // Checked before anything is made: a virtual printer's folder is named after the printer.
  if (auto why = platform::CheckPrinterName(name); !why.empty()) return Report(kUsage, why);
  int code = kOk;
  auto spooler = OpenSpooler(code);
  if (!spooler) return code;
  std::string port = args.port;
  std::optional<VirtualPrinter> vp;
  if (args.virtual_printer) {
    // Checked before anything starts, because a virtual printer is created under the printer's
    // name. For a real port, AddPrinter itself refuses a name that is taken.
    if (spooler->OpenPrinter(name, platform::Access::kUse))
      return Report(kUsage, "a printer named \"" + name + "\" exists already");
    std::string error;
    vp = StartVirtualPrinter(spooler->state_dir(), name, error);
    if (!vp) return Report(kFailed, error);
    // The printer's port becomes the loopback socket of the virtual printer just started; the URI
    // then goes through the same check as one that was given.
    port = "socket://127.0.0.1:" + std::to_string(vp->port);
  }
  if (auto why = platform::CheckPortName(port); !why.empty()) return Report(kUsage, why);
  // Collects cleanup errors, which are not reported; the error that caused the cleanup is the one
  // shown.
  std::string ignored;
  if (!spooler->AddDriver(ThisDriver()) || !spooler->AddPrinter(name, port, kDriverName)) {
    // auto copies the error, so the cleanup that follows cannot change what gets reported.
    const auto error = spooler->last_error();
    if (vp) RemoveVirtualPrinter(spooler->state_dir(), name, ignored);
    return Report(error);
  }
  // Only a return value of 1 counts as success here; anything else undoes the printer.
  if (DrvPrinterEvent(name.c_str(), kPrinterEventInitialize, 0, 0) != 1) {
    // A printer without its data store would fail every job; take it away again.
    spooler->DeletePrinter(name);
    if (vp) RemoveVirtualPrinter(spooler->state_dir(), name, ignored);
    return Report(kFailed, "installing \"" + name +
                               "\" failed: the device information (libvtx52di.dif) could not be "
                               "read or the printer data could not be stored");
  }
  // The port was registered as given; only the message shows the completed form.
  port = platform::CompletePortName(port);
  std::cout << "Added printer \"" << name << "\" on " << port << "\n";
  if (vp) {
    std::cout << "Virtual BLX-7700C running in " << vp->dir.string() << "\n"
              << "Printed pages go to " << vp->out_dir.string() << "\n";
  }
  return kOk;
}

int List() {
  int code = kOk;
  auto spooler = OpenSpooler(code);
  if (!spooler) return code;
  const auto printers = spooler->EnumPrinters();
  const auto default_printer = spooler->DefaultPrinter();
  // An empty list still names the state folder, so the user sees which store was searched.
  if (printers.empty()) std::cout << "No printers in " << spooler->state_dir().string() << "\n";
  for (const auto& p : printers)
    std::cout << p.printer_name << "\t" << p.port_name << "\t" << p.driver_name
              << (p.printer_name == default_printer ? "\t(default)" : "") << "\n";
  return kOk;
}

struct DefaultArgs {
  std::string name;
  bool clear = false;
};

// Without a name: which printer jobs go to when none is named, and why that one.
int Default(const DefaultArgs& args) {
  int code = kOk;
  auto spooler = OpenSpooler(code);
  if (!spooler) return code;
  // NAME and --clear together are refused only after the spooler has opened, so an unopenable
  // spooler is reported first.
  if (args.clear || !args.name.empty()) {
    if (args.clear && !args.name.empty()) return Report(kUsage, "give either NAME or --clear");
    // An empty name clears the default.
    if (!spooler->SetDefaultPrinter(args.clear ? "" : args.name))
      return Report(spooler->last_error());
    if (args.clear)
      std::cout << "No default printer\n";
    else
      std::cout << "Default printer: " << spooler->DefaultPrinter() << "\n";
    return kOk;
  }
  // An empty given name makes ChoosePrinter use the environment, then the default, then the only
  // printer; source names which rule chose it.
  const auto choice = platform::ChoosePrinter(*spooler, "");
  if (choice.name.empty()) return Report(kNotFound, choice.error);
  std::cout << choice.name << " (" << choice.source << ")\n";
  return kOk;
}

int Remove(const std::string& name) {
  int code = kOk;
  auto spooler = OpenSpooler(code);
  if (!spooler) return code;
  // Names match without regard to case; the virtual printer's folder has the name as added.
  std::string added = name;
  // The stored spelling is taken from GetInfo when the printer opens; otherwise the name as typed
  // is used for the virtual printer's folder.
  if (auto printer = spooler->OpenPrinter(name, platform::Access::kUse))
    if (auto info = printer->GetInfo()) added = info->printer_name;
  // The printer is deleted first. If that fails, any virtual printer is left untouched.
  if (!spooler->DeletePrinter(name)) return Report(spooler->last_error());
  std::string error;
  // An error here is only a warning and the exit code stays kOk. A returned path is the folder
  // where the printed pages remain.
  const auto pages = RemoveVirtualPrinter(spooler->state_dir(), added, error);
  if (!error.empty()) std::cerr << "vtx52 printer: " << error << "\n";
  std::cout << "Removed printer \"" << name << "\"\n";
  if (pages)
    std::cout << "The pages its virtual printer printed stay in " << pages->string() << "\n";
  return kOk;
}

}  // namespace
}  // namespace printer

void AddPrinterCommand(CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("printer", "Add, inspect, configure and remove printers");
  // Requires exactly one subcommand, so a bare "vtx52 printer" is rejected by the parser.
  cmd->require_subcommand(1);
  cmd->footer(
      "Printers live in $VTX52_STATE_DIR (default $XDG_DATA_HOME/vtx52 or "
      "~/.local/share/vtx52).");

  auto* add = cmd->add_subcommand("add", "Add a printer and fill its data store with defaults");
  auto add_args = std::make_shared<printer::AddArgs>();
  add->add_option("NAME", add_args->name, "Name of the new printer")->required();
  add->add_option("--port", add_args->port,
                  "Where jobs go: socket://HOST[:PORT] (a network printer; the port is 9100 "
                  "when left out), usb:/dev/usb/lpN, file:/PATH (each job is added to the end "
                  "of the file, which is made when missing) or null: (jobs are discarded)");
  add->add_flag("--virtual", add_args->virtual_printer,
                "Start a virtual BLX-7700C on a free loopback port and print to it; it stops "
                "when the printer is removed");
  add->callback([add_args, &exit_code] { exit_code = printer::Add(*add_args); });

  auto* list = cmd->add_subcommand("list", "List the printers");
  list->callback([&exit_code] { exit_code = printer::List(); });

  auto* remove = cmd->add_subcommand("remove", "Remove a printer with its data and jobs");
  auto remove_name = std::make_shared<std::string>();
  remove->add_option("NAME", *remove_name, "Printer to remove")->required();
  remove->callback([remove_name, &exit_code] { exit_code = printer::Remove(*remove_name); });

  auto* def = cmd->add_subcommand(
      "default", "Choose the printer jobs go to when none is named, or show which one that is");
  auto default_args = std::make_shared<printer::DefaultArgs>();
  def->add_option("NAME", default_args->name, "Printer to make the default");
  def->add_flag("--clear", default_args->clear, "Have no default printer");
  def->footer(
      "vtx52 print and the other commands take the printer named with -p, else $VTX52_PRINTER, "
      "else $PRINTER, else the default printer, else the only printer there is. Without NAME "
      "this shows the printer chosen so and what chose it.");
  def->callback([default_args, &exit_code] { exit_code = printer::Default(*default_args); });

  // These subcommands are registered from their own files and write to the same exit_code.
  printer::AddPrinterShowCommand(*cmd, exit_code);
  printer::AddPrinterDataCommand(*cmd, exit_code);
  printer::AddPrinterDefaultsCommand(*cmd, exit_code);
  printer::AddPrinterCapsCommand(*cmd, exit_code);
}

}  // namespace vtx52::cli
