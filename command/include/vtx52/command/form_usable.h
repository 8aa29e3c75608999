// Whether a form file can be printed over, checked before a job is started.
#pragma once

#include <filesystem>
#include <string>

#include "vtx52/command/transform.h"

namespace vtx52::command {

// Reads, walks and strictly decodes the form file as the job start does; false with the reason
// when the job start would refuse it.
VTX52_GD_API bool CheckFormFile(const std::filesystem::path& path, std::string* error);

}  // namespace vtx52::command
