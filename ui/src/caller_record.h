// Job settings records handed in by callers of the C entry points, which carry no size of
// their own: only the bytes the record declares (dmSize + dmDriverExtra) are read.
#pragma once

#include <cstddef>

#include "vtx52/settings/devmode_ops.h"

namespace vtx52::ui::detail {

// Copies min(dmSize + dmDriverExtra, 1384) bytes of `record` into `dest` and zeroes the rest.
// Returns the number of bytes copied.
std::size_t CopyCallerRecord(const void* record, settings::DevmodeSpan dest);

}  // namespace vtx52::ui::detail
