// Shortcuts that give the same output as the full steps: white lines, and matching with
// separation by a cache of results per input colour.
#pragma once

#include <cstddef>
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

// A line of colours: pixel x at red[x × step], green[x × step] and blue[x × step].
struct RgbSource {
  const std::uint8_t* red;
  const std::uint8_t* green;
  const std::uint8_t* blue;
  std::size_t step;
};
// The context's planar work line.
RgbSource WorkLine(const Mcc4Context& c);
// The caller's line as it stands, when the line's steps before matching leave it unchanged.
RgbSource InputLine(const LineSetup& s, const std::uint8_t* src);

// Matching (when `match`) and separation of a line, each new colour converted once.
void ConvertCached(Mcc4Context& c, const LineSetup& s, bool match, const RgbSource& line);

}  // namespace vtx52::cc
