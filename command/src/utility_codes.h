// The maintenance and setting codes (10-60) of ExecCommandTransform: each sends one small
// command job of its own.
#pragma once

#include <cstdint>

struct TransformContext;

namespace vtx52::command {

// Runs code `code` when it is one of the command job codes. 1 on success; 0 on failure and for
// every other code (which sends nothing).
int RunCommandJobCode(TransformContext& t, std::int32_t code);

// The utility print of `kind` (0, 1, 3, 4, 5 or 10) on a copy of the transform's settings.
bool SendUtilityPrint(TransformContext& t, std::uint8_t kind);
// Code 48: the utility print of kind 10 on the stored paper 307, which is first copied into the
// caller's settings record. False when the stored paper list cannot be read.
bool SendUtilityPrintOnPaper307(TransformContext& t);

// Code 20's value travels as sub-command 7020 (0x71 0x14), four data bytes: the low byte of the
// value twice, then two zero bytes.
inline constexpr std::uint32_t kUtilityValueTemplate = 7020;

}  // namespace vtx52::command
