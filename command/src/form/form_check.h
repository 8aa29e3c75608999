// The strict check of what a form sends: every command of its recorded job, read by the stream
// decoder's rules, before any of it goes to the printer.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "form_file.h"

namespace vtx52::command {

// Decodes the commands `walk` sends from `file` strictly, as the printer will; empty when they
// make a sound job, else the fault with its offset in the file. The walk checks only that
// every length stays inside the file, so a changed letter, plane text or raster byte shows
// only here.
std::string CheckFormCommands(std::span<const std::uint8_t> file, const FormWalk& walk);

}  // namespace vtx52::command
