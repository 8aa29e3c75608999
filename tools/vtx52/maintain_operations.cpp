// The maintenance and setting operations: names, groups, what each does, how long it takes, and
// the printer data each setting operation stores before it is sent.
#include "maintain_operations.h"

#include <array>

#include "vtx52/bytes.h"

namespace vtx52::cli::maintain {
namespace {

// Builds the error text that a Store function returns when an option is missing. A non-empty
// result tells the caller that nothing was stored for that reason.
std::string Missing(const char* option) {
  return std::string("this operation needs ") + option;
}

// Keeps only the low 8 bits of `v`: 300 becomes 44 (300 − 256). The result is stored as a one-byte
// binary value, and SetData's success decides the return value.
bool SetByte(platform::PrinterHandle& p, const char* name, unsigned v) {
  const std::uint8_t b = static_cast<std::uint8_t>(v);
  return p.SetData(name, platform::DataType::kBinary, std::span<const std::uint8_t>(&b, 1));
}

// Success gives an empty string; failure gives the handle's last error. Callers pass `a && b`, so
// when the first store fails the second is never tried, and the message describes that first
// failure.
std::string Stored(bool ok, const platform::PrinterHandle& p) {
  return ok ? std::string() : "cannot store the value: " + p.last_error().message;
}

// Merges the new times into the word the printer already holds, so a field left unset keeps its
// stored value.
std::string StoreSleep(const Values& v, platform::PrinterHandle& p) {
  if (!v.minutes) return Missing("--minutes (1-60)");
  // The timer word as the printer keeps it: sleep minutes, 0, power-off minutes big-endian.
  std::uint32_t word = 0;
  // The stored word is decoded only when it is exactly 4 bytes long. Otherwise the merge starts
  // from 0, so the power-off half stays 0 unless --power-off-minutes is given.
  if (const auto stored = p.GetData("APUI_DWSLEEPTIMER"); stored && stored->bytes.size() == 4)
    word = LoadLe32(stored->bytes.data());
  // The low 16 bits take the sleep minutes and the high 16 bits are kept. With 15 minutes, a
  // stored 0x2C010005 becomes 0x2C01000F.
  word = (word & 0xFFFF0000u) | *v.minutes;
  // The power-off minutes go into the high half with their bytes swapped. For 300 (0x012C), 0x01
  // lands in bits 16–23 and 0x2C in bits 24–31, which gives 0x2C01xxxx.
  if (v.powerOff)
    word = (word & 0xFFFFu) | (*v.powerOff >> 8 & 0xFFu) << 16 | (*v.powerOff & 0xFFu) << 24;
  return Stored(p.SetDword("APUI_DWSLEEPTIMER", word), p);
}

// Both options are required before anything is written. Each value is cut to one byte, and the
// first is stored before the second.
std::string StoreSpecial(const Values& v, platform::PrinterHandle& p) {
  if (!v.first || !v.second) return Missing("--first and --second (0-255)");
  return Stored(
      SetByte(p, "APUI_SPECIALSET", *v.first) && SetByte(p, "APUI_SPECIALSET_02", *v.second), p);
}

// Also serves as the first step of StoreRegistration, so both operations report a missing paper
// type the same way.
std::string StorePaperType(const Values& v, platform::PrinterHandle& p) {
  if (!v.paperType) return Missing("--paper-type (0-255)");
  return Stored(SetByte(p, "APUI_REGPAPERTYPE", *v.paperType), p);
}

// Needs exactly 12 positions; 11 or 13 values fail before anything is stored.
std::string StoreRegistration(const Values& v, platform::PrinterHandle& p) {
  if (v.positions.size() != 12) return Missing("--positions with 12 values (0-255)");
  // The paper type is stored first; if that fails, its message is returned and the positions are
  // not written.
  if (auto e = StorePaperType(v, p); !e.empty()) return e;
  std::array<std::uint8_t, 12> bytes{};
  // Each position is cut to its low byte, and the 12 bytes are stored as a single binary value.
  for (std::size_t i = 0; i < 12; ++i) bytes[i] = static_cast<std::uint8_t>(v.positions[i]);
  return Stored(p.SetData("APUI_REGPOSITION", platform::DataType::kBinary, bytes), p);
}

// The stop position is stored before the cut position, and both go through SetDword as 32-bit
// values. If storing the stop position fails, the cut position is not attempted.
std::string StoreCut(const Values& v, platform::PrinterHandle& p) {
  if (!v.stop || !v.cut) return Missing("--stop and --cut (0-255)");
  return Stored(p.SetDword("APUI_DWCUTSTOPPOS", *v.stop) && p.SetDword("APUI_DWCUTPOS", *v.cut), p);
}

// Stored through SetDword as a 32-bit value under a single name.
std::string StoreTearOff(const Values& v, platform::PrinterHandle& p) {
  if (!v.tearOff) return Missing("--tear-off (0-255)");
  return Stored(p.SetDword("APUI_SPECIALTEAROFF", *v.tearOff), p);
}

// Writes nothing to the printer; it only makes --value a required option for this operation.
std::string CheckValue(const Values& v, platform::PrinterHandle&) {
  return v.value ? std::string() : Missing("--value (0-255)");
}

using enum Group;

// In the order --list shows them, group by group. The times are those of the printer's own
// progress report for each kind of operation.
constexpr Operation kOperations[] = {
    {"head-cleaning", "cleaning-1", kCleaning, 10,
     "Clean the print head lightly: the first thing to try when lines are missing or colours "
     "streak",
     3, nullptr},
    {"strong-cleaning", "cleaning-2", kCleaning, 11,
     "Clean the print head more thoroughly, when a head cleaning did not help", 4, nullptr},
    {"deep-cleaning", "cleaning-3", kCleaning, 28,
     "Deep cleaning of the print head, when a strong cleaning did not help (uses more ink)", 5,
     nullptr},
    {"power-cleaning", "cleaning-4", kCleaning, 60,
     "The strongest cleaning, after the printer stood unused for long (uses the most ink)", 6,
     nullptr},

    {"transport-drain", "", kInk, 32,
     "Drain the ink before the printer is shipped (the tanks must be refilled afterwards)", 4,
     nullptr},
    {"transport-finish", "", kInk, 33, "Finish the preparation for shipping after the drain", 3,
     nullptr},
    {"relocation", "", kInk, 45,
     "Prepare the printer to be moved to another place (the tanks come out)", 4, nullptr},
    {"tank-fill", "", kInk, 49, "Tank shaking: fill the ink tanks again", 4, nullptr},
    {"shaking-on", "", kInk, 50, "Tank shaking: start the shaking mode", 3, nullptr},
    {"shaking-off", "", kInk, 51, "Tank shaking: end the shaking mode", 3, nullptr},
    {"tank-release", "", kInk, 52, "Tank shaking: release the tanks so they can be taken out", 2,
     nullptr},
    {"wake", "", kInk, 53, "Tank shaking: wake the printer from its ready state", 1, nullptr},

    {"cut-position", "cut-positions", kPaperAndCutter, 24,
     "Set where the cutter stops and cuts: --stop N --cut N", 1, StoreCut},
    {"tear-off", "", kPaperAndCutter, 31, "Set the tear-off position: --tear-off N", 1,
     StoreTearOff},
    {"tear-off-check", "", kPaperAndCutter, 35, "Check the tear-off position", 1, nullptr},
    {"tear-off-mode-0", "", kPaperAndCutter, 38, "Switch the printer to tear-off mode 0", 1,
     nullptr},
    {"tear-off-mode-1", "", kPaperAndCutter, 36, "Switch the printer to tear-off mode 1", 1,
     nullptr},
    {"tear-off-mode-2", "", kPaperAndCutter, 37, "Switch the printer to tear-off mode 2", 1,
     nullptr},
    {"paper-sensor-calibration", "sensor-calibration", kPaperAndCutter, 34,
     "Calibrate the paper sensor after loading a new kind of label stock", 1, nullptr},
    {"media-sensor-calibration", "media-sensor", kPaperAndCutter, 54,
     "Calibrate the media sensor that finds the gaps or marks between labels", 3, nullptr},

    {"power-off", "", kSettings, 15, "Switch the printer off", 1, nullptr},
    {"restart", "restart-1", kSettings, 39, "Restart the printer", 1, nullptr},
    {"restart-0", "", kSettings, 41, "Restart the printer in its restart mode 0", 1, nullptr},
    {"restart-2", "", kSettings, 40, "Restart the printer in its restart mode 2", 1, nullptr},
    {"sleep-timer", "", kSettings, 16,
     "Set when the printer sleeps and switches off: --minutes N [--power-off-minutes M]", 1,
     StoreSleep},
    {"special-settings", "", kSettings, 17, "Set the special settings bytes: --first N --second N",
     1, StoreSpecial},
    {"head-alignment", "registration", kSettings, 19,
     "Set the print head alignment read from the alignment pattern: --paper-type T --positions "
     "p0,...,p11",
     1, StoreRegistration},
    {"alignment-paper", "registration-paper", kSettings, 21,
     "Set the paper the alignment pattern is printed on: --paper-type T", 1, StorePaperType},
    {"utility-value", "", kSettings, 20, "Send a utility value to the printer: --value N", 1,
     CheckValue},

    {"nozzle-check", "test-print-10", kReports, 48,
     "Print the nozzle check pattern on the nozzle check paper (paper 307): a broken line shows "
     "a blocked nozzle",
     3, nullptr},
    {"test-pattern", "test-print-1", kReports, 12, "Print the printer's test pattern", 3, nullptr},
    {"alignment-pattern", "test-print-0", kReports, 14,
     "Print the head alignment pattern (read it for head-alignment)", 3, nullptr},
    {"alignment-pattern-fine", "test-print-5", kReports, 47,
     "Print the fine head alignment pattern for long labels", 3, nullptr},
    {"settings-print", "", kReports, 13, "Print the printer's settings page", 3, nullptr},
    {"test-page", "test-print-4", kReports, 29, "Print the printer's test page", 3, nullptr},
    {"read-timers", "ask-timer-record", kReports, 22,
     "Ask the printer for its sleep and power-off timers, and show its answer", 1, nullptr, 1},
    {"read-special-settings", "ask-special-record", kReports, 23,
     "Ask the printer for its special settings, and show its answer", 1, nullptr, 27},
    {"read-tear-off", "ask-tear-off", kReports, 42,
     "Ask the printer for its tear-off settings, and show its answer", 1, nullptr, 29},

    {"operation-8", "", kService, 46,
     "Service operation 8, only when the printer's service asks for it", 2, nullptr},
    {"operation-11", "", kService, 57,
     "Service operation 11, only when the printer's service asks for it", 2, nullptr},
    {"operation-12", "", kService, 58,
     "Service operation 12, only when the printer's service asks for it", 2, nullptr},
    {"option-2-on", "", kService, 55,
     "Service option switched on, only when the printer's service asks for it", 1, nullptr},
    {"option-2-off", "", kService, 56,
     "Service option switched off, only when the printer's service asks for it", 1, nullptr},
    {"option-3", "", kService, 59, "Service option 3, only when the printer's service asks for it",
     1, nullptr},
};

}  // namespace

// The span views the static table, so it stays valid for the whole program and lists the
// operations in table order.
std::span<const Operation> Operations() {
  return kOperations;
}

// Every Group value has a case. The empty string after the switch is reached only by a value
// outside the enum, such as an integer cast to Group.
const char* GroupName(Group group) {
  switch (group) {
    case kCleaning:
      return "Cleaning";
    case kInk:
      return "Ink";
    case kPaperAndCutter:
      return "Paper and cutter";
    case kSettings:
      return "Printer settings";
    case kReports:
      return "Reports";
    case kService:
      return "Service";
  }
  return "";
}

// Searches the table in order and returns the first match. Names are compared exactly, including
// case, so "cleaning-2" finds strong-cleaning while "Cleaning-2" finds nothing.
const Operation* FindOperation(std::string_view name) {
  for (const auto& op : kOperations)
    if (name == op.name || (*op.alias && name == op.alias)) return &op;
  return nullptr;
}

}  // namespace vtx52::cli::maintain
