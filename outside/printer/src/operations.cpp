// The operations the virtual printer runs on command: what each shows and what it changes.
#include "operations.h"

#include <algorithm>

namespace vtx52::printer {
namespace {

// Each row is the key, the name, the DBS value while running, the duration in ms, the effect and
// the amount. Only cleanings use the amount: cleaning-4's 20 uses 20/1000 of each ink's capacity,
// and FinishOperation adds 20/1000 of the waste capacity.
constexpr OperationKind kOperations[] = {
    {2, "cleaning-1", 3, 3000, OpEffect::kClean, 2},
    {1, "cleaning-2", 3, 4000, OpEffect::kClean, 5},
    {0, "cleaning-3", 3, 5000, OpEffect::kClean, 10},
    {13, "cleaning-4", 3, 6000, OpEffect::kClean, 20},
    {5, "transport-drain", 8, 4000, OpEffect::kDrain, 0},
    {4, "transport-finish", 8, 3000, OpEffect::kNone, 0},
    {7, "relocation", 3, 4000, OpEffect::kDrain, 0},
    {8, "operation-8", 3, 2000, OpEffect::kNone, 0},
    {9, "tank-fill", 8, 4000, OpEffect::kFill, 0},
    {10, "tank-release", 3, 2000, OpEffect::kTankRelease, 0},
    {11, "operation-11", 3, 2000, OpEffect::kNone, 0},
    {12, "operation-12", 3, 2000, OpEffect::kNone, 0},
    {7013, "power-off", 9, 500, OpEffect::kPowerOff, 0},
    {7015, "restart", 9, 500, OpEffect::kRestart, 0},
    {7016, "operation-7016", 3, 1000, OpEffect::kNone, 0},
    {7017, "operation-7017", 3, 1000, OpEffect::kNone, 0},
    {7019, "operation-7019", 3, 1000, OpEffect::kNone, 0},
    {7024, "media-sensor-calibration", 3, 3000, OpEffect::kNone, 0},
    {7025, "operation-7025", 3, 1000, OpEffect::kNone, 0},
    {7026, "operation-7026", 3, 1000, OpEffect::kNone, 0},
    // Utility prints, by kUtilityPrintKey + their kind.
    {100, "utility-print-0", 3, 3000, OpEffect::kNone, 0},
    {101, "utility-print-1", 3, 3000, OpEffect::kNone, 0},
    {103, "settings-print", 3, 3000, OpEffect::kNone, 0},
    {104, "utility-print-4", 3, 3000, OpEffect::kNone, 0},
    {105, "utility-print-5", 3, 3000, OpEffect::kNone, 0},
    {110, "utility-print-10", 3, 3000, OpEffect::kNone, 0},
};

}  // namespace

// Linear search over the table, returning the first row with the key. The pointer is into the
// static table and stays valid. nullptr for an unknown key makes StartOperation ignore the
// command.
const OperationKind* FindOperation(int key) {
  for (const auto& op : kOperations) {
    if (op.key == key) return &op;
  }
  return nullptr;
}

// Percent is rounded down but is at least 1, and seconds are rounded up. For example, starting at
// 0 and ending at 4000, now 1000 gives total 4000 and done 1000, so 25% and (3000+999)/1000 = 3 s,
// packed as 0x1903. Nothing is returned once the end time is reached, and total is kept at 1 or
// more so a zero-length span cannot divide by zero.
std::optional<std::uint16_t> ProgressBytes(const RunningOperation& op, std::int64_t now) {
  if (!op.spec || now >= op.ends_ms) return std::nullopt;
  const std::int64_t total = std::max<std::int64_t>(1, op.ends_ms - op.started_ms);
  const std::int64_t done = std::clamp<std::int64_t>(now - op.started_ms, 0, total);
  const auto percent = static_cast<std::uint8_t>(std::max<std::int64_t>(1, done * 100 / total));
  const auto seconds = static_cast<std::uint8_t>((op.ends_ms - now + 999) / 1000);
  return static_cast<std::uint16_t>(percent << 8 | seconds);
}

}  // namespace vtx52::printer
