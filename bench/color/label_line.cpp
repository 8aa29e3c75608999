// Lines of a typical printed label for the speed measurements.
//
// Layout at 600 dpi on a 2-inch label: a blue header band with white lettering, a red logo disc
// with a yellow square, five lines of black text, a bar code with its digits, and a yellow
// price box with black text; about two thirds of the label is white ground.
#include "label_line.h"

#include <array>

namespace vtx52::bench {
namespace {

using Px = std::array<std::uint8_t, 3>;
constexpr Px kWhite = {255, 255, 255}, kBlack = {0, 0, 0}, kBlue = {20, 90, 170},
             kRed = {200, 30, 40}, kYellow = {250, 210, 0};

std::uint32_t Hash(std::uint32_t a, std::uint32_t b) {
  std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  return h ^ (h >> 13);
}

struct Box {
  int x0, y0, x1, y1;
  bool Has(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Block letters in 36 × 90 cells (60 rows of glyph, 30 of line gap): stems and bars 6 pixels
// thick chosen by a code per cell, one cell in six a space.
bool TextInk(const Box& b, int x, int y, std::uint32_t seed) {
  if (!b.Has(x, y)) return false;
  const int line = (y - b.y0) / 90, gy = (y - b.y0) % 90, cell = (x - b.x0) / 36;
  const int gx = (x - b.x0) % 36;
  if (gy < 6 || gy >= 54 || gx < 4 || gx >= 32) return false;
  const std::uint32_t code = Hash(seed + line, cell) % 64;
  if (Hash(seed + line, cell + 1000) % 6 == 0) return false;
  const bool stem =
      ((code & 1) && gx < 10) || ((code & 2) && gx >= 26) || ((code & 4) && gx >= 15 && gx < 21);
  const bool bar =
      ((code & 8) && gy < 12) || ((code & 16) && gy >= 27 && gy < 33) || ((code & 32) && gy >= 48);
  return stem || bar || code == 0;
}

Px LabelPixel(int width, int x, int y) {
  const Box header{60, 40, width - 60, 200}, logo{150, 260, 900, 720},
      body{1100, 260, width - 200, 710};
  const Box bars{1100, 780, width - 500, 1040}, digits{1100, 1060, width - 500, 1120};
  const Box price{150, 780, 900, 1100}, priceText{200, 830, 850, 1010};
  if (header.Has(x, y)) return TextInk(Box{300, 70, width / 2, 130}, x, y, 1) ? kWhite : kBlue;
  if (logo.Has(x, y)) {
    const int dx = x - 525, dy = y - 490;
    if (dx > -75 && dx < 75 && dy > -75 && dy < 75) return kYellow;
    return dx * dx + dy * dy < 220 * 220 ? kRed : kWhite;
  }
  if (price.Has(x, y)) return TextInk(priceText, x, y, 7) ? kBlack : kYellow;
  if (bars.Has(x, y)) return Hash((x - bars.x0) / 6, 99) % 2 ? kBlack : kWhite;
  if (TextInk(body, x, y, 3) || TextInk(digits, x, y, 5)) return kBlack;
  return kWhite;
}

}  // namespace

std::vector<std::uint8_t> LabelLine(std::uint32_t width, int y) {
  std::vector<std::uint8_t> line(3 * width);
  for (std::uint32_t x = 0; x < width; ++x) {
    const Px px = LabelPixel(static_cast<int>(width), static_cast<int>(x), y);
    for (int c = 0; c < 3; ++c) line[3 * x + c] = px[c];
  }
  return line;
}

}  // namespace vtx52::bench
