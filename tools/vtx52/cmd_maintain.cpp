// vtx52 maintain: runs one maintenance or setting operation of a printer as a small command job,
// storing the values of setting operations in the printer data first.
#include <array>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cmd_printer_util.h"
#include "commands.h"
#include "exit_codes.h"
#include "vtx52/bytes.h"
#include "vtx52/command/transform.h"
#include "vtx52/records.h"
#include "vtx52/settings/devmode_ops.h"

namespace vtx52::cli {
namespace {

// Values a setting operation takes from the command line.
struct Values {
  std::optional<unsigned> minutes, powerOff, first, second, paperType, stop, cut, tearOff, value;
  std::vector<unsigned> positions;
};

// Stores what the operation needs; an error message naming the missing or bad option, or empty.
using Store = std::string (*)(const Values&, platform::PrinterHandle&);

struct Operation {
  const char* name;
  std::int32_t code;
  const char* description;
  Store store;  // null: the operation takes no values
};

std::string Missing(const char* option) {
  return std::string("this operation needs ") + option;
}

bool SetByte(platform::PrinterHandle& p, const char* name, unsigned v) {
  const std::uint8_t b = static_cast<std::uint8_t>(v);
  return p.SetData(name, platform::DataType::kBinary, std::span<const std::uint8_t>(&b, 1));
}

std::string Stored(bool ok, const platform::PrinterHandle& p) {
  return ok ? std::string() : "cannot store the value: " + p.last_error().message;
}

std::string StoreSleep(const Values& v, platform::PrinterHandle& p) {
  if (!v.minutes) return Missing("--minutes (1-60)");
  // The timer word as the printer keeps it: sleep minutes, 0, power-off minutes big-endian.
  std::uint32_t word = 0;
  if (const auto stored = p.GetData("APUI_DWSLEEPTIMER"); stored && stored->bytes.size() == 4)
    word = LoadLe32(stored->bytes.data());
  word = (word & 0xFFFF0000u) | *v.minutes;
  if (v.powerOff)
    word = (word & 0xFFFFu) | (*v.powerOff >> 8 & 0xFFu) << 16 | (*v.powerOff & 0xFFu) << 24;
  return Stored(p.SetDword("APUI_DWSLEEPTIMER", word), p);
}

std::string StoreSpecial(const Values& v, platform::PrinterHandle& p) {
  if (!v.first || !v.second) return Missing("--first and --second (0-255)");
  return Stored(
      SetByte(p, "APUI_SPECIALSET", *v.first) && SetByte(p, "APUI_SPECIALSET_02", *v.second), p);
}

std::string StorePaperType(const Values& v, platform::PrinterHandle& p) {
  if (!v.paperType) return Missing("--paper-type (0-255)");
  return Stored(SetByte(p, "APUI_REGPAPERTYPE", *v.paperType), p);
}

std::string StoreRegistration(const Values& v, platform::PrinterHandle& p) {
  if (v.positions.size() != 12) return Missing("--positions with 12 values (0-255)");
  if (auto e = StorePaperType(v, p); !e.empty()) return e;
  std::array<std::uint8_t, 12> bytes{};
  for (std::size_t i = 0; i < 12; ++i) bytes[i] = static_cast<std::uint8_t>(v.positions[i]);
  return Stored(p.SetData("APUI_REGPOSITION", platform::DataType::kBinary, bytes), p);
}

std::string StoreCut(const Values& v, platform::PrinterHandle& p) {
  if (!v.stop || !v.cut) return Missing("--stop and --cut (0-255)");
  return Stored(p.SetDword("APUI_DWCUTSTOPPOS", *v.stop) && p.SetDword("APUI_DWCUTPOS", *v.cut), p);
}

std::string StoreTearOff(const Values& v, platform::PrinterHandle& p) {
  if (!v.tearOff) return Missing("--tear-off (0-255)");
  return Stored(p.SetDword("APUI_SPECIALTEAROFF", *v.tearOff), p);
}

std::string CheckValue(const Values& v, platform::PrinterHandle&) {
  return v.value ? std::string() : Missing("--value (0-255)");
}

constexpr Operation kOperations[] = {
    {"cleaning-1", 10, "head cleaning, lightest level", nullptr},
    {"cleaning-2", 11, "head cleaning, second level", nullptr},
    {"cleaning-3", 28, "head cleaning, third level", nullptr},
    {"cleaning-4", 60, "head cleaning, strongest level (uses the most ink)", nullptr},
    {"test-print-0", 14, "utility print of kind 0", nullptr},
    {"test-print-1", 12, "utility print of kind 1", nullptr},
    {"settings-print", 13, "print the printer's settings", nullptr},
    {"test-print-4", 29, "utility print of kind 4", nullptr},
    {"test-print-5", 47, "utility print of kind 5", nullptr},
    {"test-print-10", 48, "utility print of kind 10 on the stored paper 307", nullptr},
    {"power-off", 15, "switch the printer off", nullptr},
    {"sleep-timer", 16, "set the sleep timer: --minutes N [--power-off-minutes M]", StoreSleep},
    {"special-settings", 17, "set the special settings bytes: --first N --second N", StoreSpecial},
    {"registration", 19, "set the head registration: --paper-type T --positions p0,...,p11",
     StoreRegistration},
    {"utility-value", 20, "send a utility value to the printer: --value N", CheckValue},
    {"registration-paper", 21, "set the registration paper type: --paper-type T", StorePaperType},
    {"ask-timer-record", 22, "ask the printer to report its timer record (record 1)", nullptr},
    {"ask-special-record", 23, "ask the printer to report its special settings (record 27)",
     nullptr},
    {"cut-positions", 24, "set the cut stop and cut positions: --stop N --cut N", StoreCut},
    {"tear-off", 31, "set the tear-off value: --tear-off N", StoreTearOff},
    {"transport-drain", 32, "drain the ink for transport (the tanks must be refilled after)",
     nullptr},
    {"transport-finish", 33, "finish the transport preparation", nullptr},
    {"sensor-calibration", 34, "calibrate the paper sensor (sub-command 7019)", nullptr},
    {"tear-off-check", 35, "tear-off check (sub-command 7017)", nullptr},
    {"tear-off-mode-1", 36, "tear-off mode, variant 1 (sub-command 7016)", nullptr},
    {"tear-off-mode-2", 37, "tear-off mode, variant 2 (sub-command 7016)", nullptr},
    {"tear-off-mode-0", 38, "tear-off mode, variant 0 (sub-command 7016)", nullptr},
    {"restart-1", 39, "restart the printer, variant 1 (sub-command 7015)", nullptr},
    {"restart-2", 40, "restart the printer, variant 2 (sub-command 7015)", nullptr},
    {"restart-0", 41, "restart the printer, variant 0 (sub-command 7015)", nullptr},
    {"ask-tear-off", 42, "ask the printer to report its tear-off record", nullptr},
    {"relocation", 45, "prepare the printer for relocation (the tanks come out)", nullptr},
    {"operation-8", 46, "operation command with selector 8", nullptr},
    {"tank-fill", 49, "tank shaking step: fill the tanks", nullptr},
    {"shaking-on", 50, "tank shaking step: shaking mode on", nullptr},
    {"shaking-off", 51, "tank shaking step: shaking mode off", nullptr},
    {"tank-release", 52, "tank shaking step: release the tanks", nullptr},
    {"wake", 53, "tank shaking step: leave the ready state", nullptr},
    {"media-sensor", 54, "calibrate the media sensor", nullptr},
    {"option-2-on", 55, "sub-command 7025, variant 1", nullptr},
    {"option-2-off", 56, "sub-command 7025, variant 2", nullptr},
    {"operation-11", 57, "operation command with selector 11", nullptr},
    {"operation-12", 58, "operation command with selector 12", nullptr},
    {"option-3", 59, "sub-command 7026", nullptr},
};

const Operation* FindOperation(const std::string& name) {
  for (const auto& op : kOperations)
    if (name == op.name) return &op;
  return nullptr;
}

void List() {
  for (const auto& op : kOperations) std::printf("%-20s %s\n", op.name, op.description);
}

int Run(const std::string& printerName, const Operation& op, const Values& values) {
  int exit_code = kOk;
  auto spooler = printer::OpenSpooler(exit_code);
  if (!spooler) return exit_code;
  const auto access = op.store != nullptr ? platform::Access::kAdminister : platform::Access::kUse;
  auto handle = printer::OpenPrinter(*spooler, printerName, access, exit_code);
  if (!handle) return exit_code;
  if (op.store != nullptr) {
    if (auto error = op.store(values, *handle); !error.empty())
      return printer::Report(kUsage, std::string(op.name) + ": " + error);
  }
  std::array<std::uint8_t, kDevmodeSize> devmode{};
  const bool stored =
      settings::ReadPrinterDevmode(*handle, devmode) && settings::IsDriverDevmode(devmode);
  if (!stored && !settings::MakeDefaultDevmode(devmode, &*handle))
    return printer::Report(kFailed, "cannot make the job settings of printer " + printerName);
  TransformContext* t = command::OpenForSettings(devmode, &*handle);
  if (t == nullptr)
    return printer::Report(kFailed, "cannot open the printer commands (device information)");
  if (values.value) command::SetUtilityValue(t, *values.value);
  const int ok = ExecCommandTransform(t, op.code, nullptr, nullptr);
  CloseCommandTransform(t);
  if (ok == 0)
    return printer::Report(kFailed, std::string(op.name) + " could not be sent to " + printerName);
  std::printf("%s: sent to %s\n", op.name, printerName.c_str());
  return kOk;
}

}  // namespace

void AddMaintainCommand(CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand("maintain", "run a maintenance or setting operation on a printer");
  struct Args {
    std::string printer, operation;
    bool list = false;
    Values values;
  };
  auto args = std::make_shared<Args>();
  cmd->add_flag("--list", args->list, "list the operations with what each does");
  cmd->add_option("printer", args->printer, "printer name");
  cmd->add_option("operation", args->operation, "operation (see --list)");
  auto byte = CLI::Range(0u, 255u);
  cmd->add_option("--minutes", args->values.minutes, "sleep-timer: minutes before sleep")
      ->check(CLI::Range(1u, 60u));
  cmd->add_option("--power-off-minutes", args->values.powerOff,
                  "sleep-timer: minutes before power off")
      ->check(CLI::Range(0u, 65535u));
  cmd->add_option("--first", args->values.first, "special-settings: first byte")->check(byte);
  cmd->add_option("--second", args->values.second, "special-settings: second byte")->check(byte);
  cmd->add_option("--paper-type", args->values.paperType, "registration paper type")->check(byte);
  cmd->add_option("--positions", args->values.positions, "registration: 12 head positions")
      ->delimiter(',')
      ->check(byte);
  cmd->add_option("--stop", args->values.stop, "cut-positions: cut stop position")->check(byte);
  cmd->add_option("--cut", args->values.cut, "cut-positions: cut position")->check(byte);
  cmd->add_option("--tear-off", args->values.tearOff, "tear-off: tear-off value")->check(byte);
  cmd->add_option("--value", args->values.value, "utility-value: the value")->check(byte);
  cmd->callback([args, &exit_code] {
    if (args->list) {
      List();
      return;
    }
    if (args->printer.empty() || args->operation.empty()) {
      exit_code = printer::Report(kUsage, "maintain needs PRINTER and OPERATION (or --list)");
      return;
    }
    const Operation* op = FindOperation(args->operation);
    if (op == nullptr) {
      exit_code = printer::Report(
          kUsage, "unknown operation '" + args->operation + "' (vtx52 maintain --list shows them)");
      return;
    }
    exit_code = Run(args->printer, *op, args->values);
  });
}

}  // namespace vtx52::cli
