// Decoding of the parameters of one framed command, letter by letter.
#pragma once

#include <vector>

#include "vtx52/stream/decoder.h"

namespace vtx52::stream {

// Decodes the framed command `bytes` found at `offset`. Irregularities that do not break the
// framing are appended to `problems` (offsets from the start of the stream); f and F get only
// their sizes here, the raster itself is the decoder's.
Command ParseCommand(Bytes bytes, std::size_t offset, std::vector<Fault>& problems);

// The data bytes of an f or F command.
Bytes RasterPayload(Bytes bytes);

// Ink planes of a plane order text: 1, 4 or 6; 0 for any other text.
int InkPlanesOf(const std::string& plane_text);

}  // namespace vtx52::stream
