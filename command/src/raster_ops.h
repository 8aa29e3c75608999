// The printing operations of a transform opened on a device record (codes 1-4), and the do-
// nothing operations of one opened on a job settings record.
#pragma once

#include "transform_context.h"

namespace vtx52::command {

bool DeviceJobStart(TransformContext& t);
bool DevicePageStart(TransformContext& t);
bool DeviceBand(TransformContext& t);
bool DeviceJobEnd(TransformContext& t);

// Ends the page after its last band: bottom feed, peak table and page-end command.
bool PageEnd(TransformContext& t);

// Writes `bytes` to the printer, or where a form overlay sends them.
bool WriteOut(TransformContext& t, std::span<const std::uint8_t> bytes);

// Writes `bytes` to the printer and empties the vector.
bool Flush(TransformContext& t, std::vector<std::uint8_t>& bytes);

}  // namespace vtx52::command
