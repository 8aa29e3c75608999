// Reading a band of the rendering surface as printer lines: the white band test and the
// conversion of each line into the page's plane buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "color_setup.h"
#include "page_buffers.h"

namespace vtx52::command {

// True when every pixel of `pixels` is white. On the 32-bit surface a pixel is white when its
// colour bytes are 0xFF and its fourth byte is 0x00 or 0xFF; on the 1-bit surface a whole word
// is 32 pixels, so it must be all ones.
bool IsWhiteBand(std::span<const std::uint8_t> pixels, bool monochrome);

// Where printer line `k` of a band with `lines` lines lies on the surface (landscape: the
// surface column; portrait: the row).
std::uint32_t SurfaceLineOf(const PageGeometry& g, std::uint32_t k, std::uint32_t lines,
                            bool lastBand);

// Converts `lines` printer lines of the band through colour correction into the plane buffers.
// False when colour correction fails.
bool ConvertColourBand(PageBuffers& page, ColorSetup& color, const std::uint8_t* pixels,
                       std::uint32_t lines, bool lastBand);

// Copies `lines` printer lines of a 1-bit band into plane 0 and turns them into ink bits.
void ConvertMonoBand(PageBuffers& page, const std::uint8_t* pixels, std::uint32_t lines,
                     bool lastBand);

}  // namespace vtx52::command
