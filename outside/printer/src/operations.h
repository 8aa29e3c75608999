// The operations the virtual printer runs on command: what each shows and what it changes.
#pragma once

#include <cstdint>
#include <optional>

namespace vtx52::printer {

enum class OpEffect {
  kNone,
  kClean,        // uses ink from every colour and fills the maintenance box
  kDrain,        // transport preparation: ink back into the tanks, tanks to be taken out
  kTankRelease,  // the tanks are released and must be taken out
  kFill,         // tanks back in and ink filled; ends the shaking mode
  kRestart,      // the printer restarts: silent for a while, then ready
  kPowerOff,     // the printer switches off: silent for a while, then ready
};

// Key of an operation: the operation command's selector (0-13), kUtilityPrintKey plus a
// utility print's kind, or a sub-command's template identifier (7000-7026).
inline constexpr int kUtilityPrintKey = 100;

struct OperationKind {
  int key;
  const char* name;
  std::uint8_t device_state;  // DBS while it runs
  int duration_ms;
  OpEffect effect;
  int amount;  // kClean: thousandths of each ink's capacity used
};

const OperationKind* FindOperation(int key);

// An operation in progress or just ended.
struct RunningOperation {
  const OperationKind* spec = nullptr;
  std::int64_t started_ms = 0;
  std::int64_t ends_ms = 0;
  bool failed = false;
};

// PRG value bytes: percent done (1-100) and seconds left.
std::optional<std::uint16_t> ProgressBytes(const RunningOperation& op, std::int64_t now);

}  // namespace vtx52::printer
