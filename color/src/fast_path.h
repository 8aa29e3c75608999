// Shortcuts that give the same output as the full steps: white lines, and matching with
// separation by a cache of results per input colour.
#pragma once

#include <cstdint>

#include "context.h"
#include "line_setup.h"

namespace vtx52::cc {

// Handles a line that is white throughout when no step could turn white into ink or needs
// the line's data (sharpening, node snapping, logs, a replacement of white). True when done.
bool ConvertWhiteLine(Mcc4Context& c, const LineSetup& s, const std::uint8_t* src,
                      std::uint8_t* dst);

// Whether matching (when `match`) and separation of a pixel depend on nothing but its colour
// in this line, so that ConvertCached may stand in for them.
bool CanConvertCached(const Mcc4Context& c, const LineSetup& s);
// Matching (when `match`) and separation of the work line, each new colour converted once.
void ConvertCached(Mcc4Context& c, const LineSetup& s, bool match);

}  // namespace vtx52::cc
