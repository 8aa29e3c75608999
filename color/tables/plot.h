// Small RGB canvas for the table generator's review pictures, written as PNG.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vtx52::cc::gen {

using Colour = std::array<std::uint8_t, 3>;

class Canvas {
 public:
  Canvas(int width, int height, Colour fill);
  void Set(int x, int y, Colour c);
  void Fill(int x, int y, int w, int h, Colour c);
  void Line(int x0, int y0, int x1, int y1, Colour c);
  // Writes the canvas as an 8-bit RGB PNG; false when the file cannot be written.
  bool WritePng(const std::string& path) const;
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  int w_, h_;
  std::vector<std::uint8_t> px_;
};

// Plots up to six 256-entry curves on a 512 × 512 grid with a light 32-step raster.
Canvas PlotCurves(const std::vector<const std::array<std::uint8_t, 256>*>& curves,
                  const std::vector<Colour>& colours);

}  // namespace vtx52::cc::gen
