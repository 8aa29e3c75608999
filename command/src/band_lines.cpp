// White band test and line conversion of one band.
#include "band_lines.h"

#include <algorithm>
#include <cstring>

namespace vtx52::command {

bool IsWhiteBand(std::span<const std::uint8_t> pixels, bool monochrome) {
  const std::uint8_t* p = pixels.data();
  // Freshly filled paper is all 0xFF: skip such stretches a 64-byte block at a time (the
  // block's AND is vectorised) and test the rest word by word.
  constexpr std::size_t kBlock = 64;
  std::size_t at = 0;
  for (; at + kBlock <= pixels.size(); at += kBlock) {
    std::uint64_t all = ~std::uint64_t{0};
    for (std::size_t i = 0; i < kBlock; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + at + i, 8);
      all &= w;
    }
    if (all != ~std::uint64_t{0}) break;
  }
  p += at;
  pixels = pixels.subspan(at);
  const std::size_t words = pixels.size() / 4;
  if (monochrome) {
    for (std::size_t i = 0; i < words; ++i) {
      std::uint32_t w;
      std::memcpy(&w, p + 4 * i, 4);
      if (w != 0xFFFFFFFFu) return false;
    }
  } else {
    for (std::size_t i = 0; i < words; ++i) {
      const std::uint32_t w = LoadLe32(p + 4 * i);
      const std::uint32_t top = w >> 24;
      if ((w & 0xFFFFFFu) != 0xFFFFFFu || (top != 0 && top != 0xFF)) return false;
    }
  }
  return std::all_of(pixels.begin() + words * 4, pixels.end(),
                     [](std::uint8_t b) { return b == 0xFF; });
}

std::uint32_t SurfaceLineOf(const PageGeometry& g, std::uint32_t k, std::uint32_t lines,
                            bool lastBand) {
  if (g.portrait) return k;
  // The last band of a landscape page is drawn at the surface's left edge, so its lines are
  // its leftmost columns; every other band fills the whole surface.
  const std::uint32_t first = lastBand ? lines : g.bandWidth;
  return first - 1 - k;
}

bool ConvertColourBand(PageBuffers& page, ColorSetup& color, const std::uint8_t* pixels,
                       std::uint32_t lines, bool lastBand) {
  const PageGeometry& g = page.geometry;
  const std::size_t rowBytes = g.outLineBytes;
  for (std::uint32_t k = 0; k < lines; ++k) {
    const std::uint32_t at = SurfaceLineOf(g, k, lines, lastBand);
    const std::uint8_t* in = nullptr;
    if (g.portrait) {
      in = pixels + std::size_t{at} * g.stride;
    } else {
      std::uint8_t* line = page.inputLine.data();
      for (std::uint32_t j = 0; j < g.lineWidth; ++j)
        std::memcpy(line + 4 * std::size_t{j}, pixels + std::size_t{j} * g.stride + 4 * at, 4);
      in = line;
    }
    std::fill(page.colorOut.begin(), page.colorOut.end(), 0);
    if (!color.Convert(in, page.colorOut.data())) return false;
    for (std::uint32_t i = 0; i < g.planeCount; ++i) {
      const std::size_t from = i * rowBytes;
      if (from + rowBytes > page.colorOut.size()) break;
      std::memcpy(page.planes[i].data() + page.writeOffset, page.colorOut.data() + from, rowBytes);
    }
    page.writeOffset += g.planeLineBytes;
  }
  return true;
}

namespace {

// Gathers one surface column of a 1-bit band into a line, top to bottom, bit 7 first.
void GatherColumn(const PageGeometry& g, const std::uint8_t* pixels, std::uint32_t column,
                  std::uint8_t* line) {
  const std::size_t byte = column / 8;
  const int shift = 7 - static_cast<int>(column % 8);
  std::memset(line, 0, g.outLineBytes);
  for (std::uint32_t j = 0; j < g.lineWidth; ++j) {
    const unsigned bit = (pixels[std::size_t{j} * g.stride + byte] >> shift) & 1u;
    line[j / 8] |= static_cast<std::uint8_t>(bit << (7 - j % 8));
  }
}

}  // namespace

void ConvertMonoBand(PageBuffers& page, const std::uint8_t* pixels, std::uint32_t lines,
                     bool lastBand) {
  const PageGeometry& g = page.geometry;
  std::uint8_t* plane = page.planes[0].data();
  // Pixels past the line width in its last byte are not part of the page: keep them white.
  const unsigned tail = g.lineWidth % 8;
  const std::uint8_t padding = tail ? static_cast<std::uint8_t>(0xFFu >> tail) : 0;
  for (std::uint32_t k = 0; k < lines; ++k) {
    const std::uint32_t at = SurfaceLineOf(g, k, lines, lastBand);
    std::uint8_t* out = plane + page.writeOffset;
    std::memset(out, 0xFF, g.planeLineBytes);
    if (g.portrait) {
      std::memcpy(out, pixels + std::size_t{at} * g.stride, g.outLineBytes);
    } else {
      GatherColumn(g, pixels, at, out);
    }
    out[g.outLineBytes - 1] |= padding;
    page.writeOffset += g.planeLineBytes;
  }
  // The surface has 1 for white; the printer wants 1 for ink.
  const std::size_t used = std::size_t{g.planeLineBytes} * lines;
  for (std::size_t i = 0; i < used; ++i) plane[i] = static_cast<std::uint8_t>(~plane[i]);
}

}  // namespace vtx52::command
