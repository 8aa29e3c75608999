// Halftoning of the separated line into one bit a pixel: ordered dither, serpentine error
// diffusion, and the joint diffusion of cyan and magenta.
#pragma once

#include <cstddef>
#include <cstdint>

#include "context.h"
#include "line_setup.h"

namespace vtx52::cc {

// Writes the rows of the planes whose inksUsed bit is set into dst; other rows are untouched.
void HalftoneLine(Mcc4Context& c, const LineSetup& s, std::uint8_t* dst);

// Entry i of a plane's error row. A four-plane context keeps the four rows interleaved, entry
// by entry in the four-lane pass's order (see kQuadLane), so that the pass reads and writes
// them in place.
std::int32_t& ErrorRowEntry(Mcc4Context& c, int plane, std::size_t i);

}  // namespace vtx52::cc
