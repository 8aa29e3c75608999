// A printed page as files: a PNG of the inks on white stock and a JSON record beside it.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "job_model.h"

namespace vtx52::printer {

// The directory of a job's pages: <out>/job-NNNNNN.
std::filesystem::path JobDirectory(const std::filesystem::path& out_dir, std::uint64_t job);

// Writes <out>/job-NNNNNN/page-NNN.png (the composite of the inks on white stock) and
// page-NNN.json; scale > 1 averages scale x scale dots into one pixel, 1 draws every dot, 0 or
// less draws a preview of about 150 pixels per inch. `cancel`, when given and
// set, stops drawing between two rows (false, with the error).
bool WritePage(const std::filesystem::path& out_dir, std::uint64_t job,
               const stream::DecodedPage& page, int scale, std::string* error,
               const std::atomic<bool>* cancel = nullptr);

}  // namespace vtx52::printer
