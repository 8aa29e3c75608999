// Halftoning of the separated line into one bit a pixel: ordered dither, serpentine error
// diffusion, and the joint diffusion of cyan and magenta.
#pragma once

#include <cstdint>

#include "context.h"
#include "line_setup.h"

namespace vtx52::cc {

// Writes the rows of the planes whose inksUsed bit is set into dst; other rows are untouched.
void HalftoneLine(Mcc4Context& c, const LineSetup& s, std::uint8_t* dst);

}  // namespace vtx52::cc
