// The pictures of utility prints: a job that prints one of the printer's own patterns (the nozzle
// check, the alignment patterns, the settings and test pages) carries no raster, so the printer
// draws its pattern itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vtx52::printer {

// What the utility print of `kind` is, in words.
std::string UtilityPrintName(int kind);

// Writes <out>/job-NNNNNN/page-001.png (the pattern at about 150 pixels per inch, in the inks'
// colours) and page-001.json saying which pattern it is. False with `error`.
bool WriteUtilityPicture(const std::filesystem::path& out_dir, std::uint64_t job, int kind,
                         std::string* error);

}  // namespace vtx52::printer
