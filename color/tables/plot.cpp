// Small RGB canvas for the table generator's review pictures, written as PNG.
#include "plot.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>

namespace vtx52::cc::gen {

// Pixels are stored row-major as RGB triples, 3·width·height bytes; the size_t cast keeps that
// product from overflowing int.
Canvas::Canvas(int width, int height, Colour fill)
    : w_(width), h_(height), px_(static_cast<std::size_t>(width) * height * 3) {
  Fill(0, 0, width, height, fill);
}

void Canvas::Set(int x, int y, Colour c) {
  // Points outside the canvas are dropped, so Fill and Line may reach past the edges.
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  const std::size_t at = (static_cast<std::size_t>(y) * w_ + x) * 3;
  for (int i = 0; i < 3; ++i) px_[at + i] = c[i];
}

void Canvas::Fill(int x, int y, int w, int h, Colour c) {
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx) Set(xx, yy, c);
}

// Integer Bresenham: x steps when 2·err ≥ dy and y when 2·err ≤ dx, both on a diagonal step. Each
// point also paints its right neighbour, so lines are two pixels wide.
void Canvas::Line(int x0, int y0, int x1, int y1, Colour c) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Set(x0, y0, c);
    Set(x0 + 1, y0, c);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

bool Canvas::WritePng(const std::string& path) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng longjmps back here on a write error; both this path and the normal end destroy the
  // structs and close the file.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w_, h_, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h_; ++y)
    png_write_row(png, const_cast<png_bytep>(px_.data() + static_cast<std::size_t>(y) * w_ * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The fclose result is returned because buffered bytes are written at close.
  return std::fclose(f) == 0;
}

// Input i maps to x = 4 + 2i and value v to y = 516 − 2v, inside a 4-pixel margin. Grid lines fall
// every 32 steps, and the light diagonal marks the identity. colours needs one entry per curve.
Canvas PlotCurves(const std::vector<const std::array<std::uint8_t, 256>*>& curves,
                  const std::vector<Colour>& colours) {
  Canvas c(520, 520, {255, 255, 255});
  for (int g = 0; g <= 256; g += 32) {
    c.Line(4 + 2 * g, 4, 4 + 2 * g, 516, {220, 220, 220});
    c.Line(4, 516 - 2 * g, 516, 516 - 2 * g, {220, 220, 220});
  }
  c.Line(4, 516, 516, 4, {235, 235, 235});
  for (std::size_t n = 0; n < curves.size(); ++n)
    for (int i = 1; i < 256; ++i)
      c.Line(4 + 2 * (i - 1), 516 - 2 * (*curves[n])[i - 1], 4 + 2 * i, 516 - 2 * (*curves[n])[i],
             colours[n]);
  return c;
}

}  // namespace vtx52::cc::gen
