// The raster page header of an 8-bit chunked sRGB page, as the raster source tests write them.
#pragma once

#include <cups/raster.h>

namespace vtx52::engine {

inline cups_page_header2_t SrgbRasterHeader(unsigned width, unsigned height, unsigned dpi) {
  cups_page_header2_t h{};
  h.cupsWidth = width;
  h.cupsHeight = height;
  h.HWResolution[0] = h.HWResolution[1] = dpi;
  h.cupsBitsPerColor = 8;
  h.cupsBitsPerPixel = 24;
  h.cupsBytesPerLine = 3 * width;
  h.cupsColorSpace = CUPS_CSPACE_SRGB;
  h.cupsColorOrder = CUPS_ORDER_CHUNKED;
  return h;
}

}  // namespace vtx52::engine
