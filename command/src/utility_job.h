// The frame of a maintenance or setting command job: a small RAW job of its own, started,
// filled one command at a time and ended (or dropped) on the transform's printer.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

struct TransformContext;

namespace vtx52::command {

inline constexpr std::string_view kSettingJobName = "// *** Setting Command *** //";
inline constexpr std::string_view kUtilityJobName = "// *** Utility Command *** //";

enum class JobKind { kSetting, kUtility };

// One command of a job: builds its bytes into `out`, false when the builder fails.
using CommandStep = std::function<bool(std::vector<std::uint8_t>& out)>;

// What happens to the document when a step fails.
enum class OnFailure {
  kDrop,  // the document is aborted: a half command job never reaches the printer
  kEnd,   // the document is ended with what was written so far
};

// Starts the job, builds and writes each step with its own write, and ends the job. False when
// the job cannot start, a step fails (the document is then dropped or ended as `onFailure`
// says) or the job cannot be ended.
bool SendCommandJob(TransformContext& t, JobKind kind, std::span<const CommandStep> steps,
                    OnFailure onFailure = OnFailure::kDrop);

}  // namespace vtx52::command
