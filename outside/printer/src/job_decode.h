// Turning a received command stream into a job the virtual printer can run, strictly.
#pragma once

#include <cstddef>
#include <variant>

#include "job_model.h"
#include "templates.h"
#include "vtx52/bytes.h"

namespace vtx52::printer {

// Decodes the whole stream strictly, within the raster and paper bounds of `bounds`; any
// irregularity refuses it with its offset and reason.
std::variant<JobModel, StreamError> DecodeJob(Bytes stream, const CommandTemplates& templates,
                                              stream::DecodeOptions bounds);
std::variant<JobModel, StreamError> DecodeJob(Bytes stream, const CommandTemplates& templates,
                                              std::size_t max_raster_bytes);

}  // namespace vtx52::printer
