// vtx52 maintain: runs one maintenance or setting operation of a printer as a small command job,
// storing the values of setting operations in the printer data first, then follows the printer
// until it reports the operation ended.
#include <array>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "exit_codes.h"
#include "maintain_operations.h"
#include "maintain_wait.h"
#include "vtx52/command/transform.h"
#include "vtx52/records.h"
#include "vtx52/settings/devmode_ops.h"

namespace vtx52::cli {
namespace {

using maintain::Operation;

// Every message written by Fail starts with this name, so each error line on stderr shows which
// command produced it.
constexpr const char* kProgram = "vtx52 maintain";

// Writes "vtx52 maintain: message" to stderr and hands back the code unchanged, so a caller can
// report an error and pick the exit code in one `return Fail(...)`.
int Fail(int code, const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n";
  return code;
}

// Turns a spooler error into an exit code: kDamaged counts as bad input, and any error not listed
// here becomes kFailed.
int ExitFor(platform::Error e) {
  switch (e) {
    case platform::Error::kNotFound:
      return kNotFound;
    case platform::Error::kAccessDenied:
      return kNoAccess;
    case platform::Error::kDamaged:
      return kBadInput;
    default:
      return kFailed;
  }
}

// Prints the operations in the order Operations() gives them, with a heading each time the group
// differs from the previous operation's group. A group therefore gets a single heading only if its
// operations sit next to each other in that order.
void List() {
  std::optional<maintain::Group> group;
  for (const auto& op : maintain::Operations()) {
    if (group != op.group) {
      group = op.group;
      // A blank line goes before every heading except those for the group of the very first
      // operation.
      std::printf("%s%s:\n", op.group == maintain::Operations().front().group ? "" : "\n",
                  maintain::GroupName(op.group));
    }
    std::string name = op.name;
    // alias is a C string that is read without a null check; an empty alias adds nothing,
    // otherwise the line reads, for example, "name (old)".
    if (*op.alias) name += " (" + std::string(op.alias) + ")";
    std::printf("  %-34s %s; about %d s\n", name.c_str(), op.description, op.seconds);
  }
  std::printf(
      "\nNames in brackets are the older names, still accepted. Each operation waits until the "
      "printer reports its end (--no-wait: only send it).\n");
}

// Filled in by the option parser through a shared pointer; values carries the inputs that only
// setting operations use.
struct Args {
  std::string printer, operation;
  bool list = false;
  bool no_wait = false;
  maintain::Values values;
};

// Steps run in this order: open the spooler and the printer, store any setting values, build job
// settings, run op.code as a command job, then report and possibly wait. Each failure returns its
// exit code before any later step.
int Run(const Args& args, const Operation& op) {
  platform::ErrorInfo error;
  auto spooler = platform::Spooler::Open({}, &error);
  if (!spooler) return Fail(ExitFor(error.code), "the spooler cannot be opened: " + error.message);
  // Storing values writes printer data, so setting operations open the printer with administer
  // rights; the others only need use rights.
  const auto access = op.store != nullptr ? platform::Access::kAdminister : platform::Access::kUse;
  auto handle = spooler->OpenPrinter(args.printer, access);
  if (!handle) {
    const auto& e = spooler->last_error();
    return Fail(ExitFor(e.code), e.code == platform::Error::kNotFound
                                     ? "printer '" + args.printer + "' does not exist"
                                     : e.message);
  }
  if (op.store != nullptr) {
    // store returns an empty string on success. Any reason it returns stops the run as a usage
    // error before anything is sent.
    if (auto why = op.store(args.values, *handle); !why.empty())
      return Fail(kUsage, std::string(op.name) + ": " + why);
  }
  std::array<std::uint8_t, kDevmodeSize> devmode{};
  // The printer's stored settings are used only if they can be read and belong to this driver;
  // otherwise default settings are built into the zeroed array.
  const bool stored =
      settings::ReadPrinterDevmode(*handle, devmode) && settings::IsDriverDevmode(devmode);
  if (!stored && !settings::MakeDefaultDevmode(devmode, &*handle))
    return Fail(kFailed, "cannot make the job settings of printer " + args.printer);
  TransformContext* t = command::OpenForSettings(devmode, &*handle);
  if (t == nullptr)
    return Fail(kFailed, "cannot open the printer commands (the device information is missing)");
  if (args.values.value) command::SetUtilityValue(t, *args.values.value);
  // A result of 0 means the job failed. The context is closed before that result is checked, so
  // both paths release it.
  const int ok = ExecCommandTransform(t, op.code, nullptr, nullptr);
  CloseCommandTransform(t);
  // Fetched before the failure check so that the message can name the port. Without info the port
  // reads "its port" and there is nothing to follow afterwards.
  const auto info = handle->GetInfo();
  const std::string port = info ? info->port_name : std::string("its port");
  if (ok == 0) {
    // The job's own failure names the port and why; say that much when it is all there is.
    const auto& e = handle->last_error();
    return Fail(kFailed, std::string(op.name) + " could not be sent to printer '" + args.printer +
                             "' on " + port + ": " +
                             (e.message.empty() ? "the job failed" : e.message));
  }
  // A setting is stored by the printer when it takes the job; nothing runs that could end.
  if (op.store != nullptr) {
    std::printf("%s: stored and sent to %s\n", op.name, args.printer.c_str());
    return kOk;
  }
  std::printf("%s: sent to %s\n", op.name, args.printer.c_str());
  // Flushes the printf output so that "sent" appears before any progress FollowOperation writes
  // through std::cout or std::cerr.
  std::fflush(stdout);
  if (args.no_wait || !info) return kOk;
  // The exit code is whatever FollowOperation returns once the printer reports the end.
  return maintain::FollowOperation(*info, op, std::cout, std::cerr);
}

}  // namespace

// args is held in a shared_ptr that the callback captures, so it outlives this function. exit_code
// is captured by reference and must outlive parsing.
void AddMaintainCommand(CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand(
      "maintain", "Clean the head, print a nozzle check, calibrate, set up or ask the printer");
  auto args = std::make_shared<Args>();
  cmd->add_flag("--list", args->list, "List the operations by group, with what each does");
  cmd->add_option("PRINTER", args->printer, "Printer");
  cmd->add_option("OPERATION", args->operation, "Operation (see --list)");
  cmd->add_flag("--no-wait", args->no_wait,
                "Only send the operation; do not wait for the printer to report its end");
  // One range shared by every option that holds a single byte (0 to 255).
  auto byte = CLI::Range(0u, 255u);
  auto& v = args->values;
  cmd->add_option("--minutes", v.minutes, "sleep-timer: minutes before sleep")
      ->check(CLI::Range(1u, 60u));
  cmd->add_option("--power-off-minutes", v.powerOff, "sleep-timer: minutes before power off")
      ->check(CLI::Range(0u, 65535u));
  cmd->add_option("--first", v.first, "special-settings: first byte")->check(byte);
  cmd->add_option("--second", v.second, "special-settings: second byte")->check(byte);
  cmd->add_option("--paper-type", v.paperType, "head-alignment, alignment-paper: paper type")
      ->check(byte);
  cmd->add_option("--positions", v.positions, "head-alignment: 12 head positions")
      ->delimiter(',')
      ->check(byte);
  cmd->add_option("--stop", v.stop, "cut-position: where the cutter stops")->check(byte);
  cmd->add_option("--cut", v.cut, "cut-position: where it cuts")->check(byte);
  cmd->add_option("--tear-off", v.tearOff, "tear-off: the tear-off position")->check(byte);
  cmd->add_option("--value", v.value, "utility-value: the value")->check(byte);
  cmd->footer(
      "The printer is busy for the time --list gives; the command shows its progress and ends "
      "when the printer reports the operation done (exit 0) or failed (exit 1). When the "
      "printer cannot be asked, it says so after sending. Settings (the operations that take "
      "values) are stored and sent without waiting.");
  // Runs after parsing. --list takes precedence and ignores PRINTER, OPERATION and all values.
  cmd->callback([args, &exit_code] {
    if (args->list) {
      List();
      return;
    }
    // PRINTER and OPERATION are not marked required, so that --list can be used alone; their
    // presence is checked here instead.
    if (args->printer.empty() || args->operation.empty()) {
      exit_code = Fail(kUsage, "give PRINTER and OPERATION (vtx52 maintain --list shows them)");
      return;
    }
    const Operation* op = maintain::FindOperation(args->operation);
    if (op == nullptr) {
      exit_code = Fail(
          kUsage, "unknown operation '" + args->operation + "' (vtx52 maintain --list shows them)");
      return;
    }
    exit_code = Run(*args, *op);
  });
}

}  // namespace vtx52::cli
