// The preview of a printed page: ink coverage with the drops' spread, inks as filters over white.
#include "vtx52/stream/preview.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "png_writer.h"

namespace vtx52::stream {
namespace {

// Measured looks of label inks on white matte stock, not the ideal filters: black ink is a
// little lighter than no light at all, cyan lets some red through, magenta some blue.
constexpr InkColour kInkColours[] = {
    {'C', "cyan", {0, 160, 230}},         {'M', "magenta", {225, 20, 135}},
    {'Y', "yellow", {255, 230, 0}},       {'K', "black", {30, 30, 32}},
    {'c', "light cyan", {150, 215, 245}}, {'m', "light magenta", {245, 160, 205}},
};

double ToLinear(double srgb) {
  const double c = srgb / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::uint8_t ToSrgb(double linear) {
  const double c = std::clamp(linear, 0.0, 1.0);
  const double s = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::lround(s * 255.0));
}

const InkColour* ColourOf(char plane) {
  for (const auto& ink : kInkColours)
    if (ink.plane == plane) return &ink;
  return nullptr;  // the mask plane leaves no ink
}

bool Bit(const std::uint8_t* row, std::size_t x) {
  return (row[x / 8] & (0x80 >> (x % 8))) != 0;
}

struct PreviewCtx {
  const DecodedPage* page;
  std::uint32_t scale;
  std::vector<int> inks;                     // planes that leave ink and have dots
  std::vector<std::array<double, 3>> light;  // per plane: what its ink lets through, linear
  // Per ink: the line above, the line and the line below the one being summed.
  mutable std::vector<std::vector<std::uint8_t>> above, line, below;
  mutable std::vector<double> coverage;  // per ink and pixel column
  mutable std::vector<std::uint8_t> srgb;
  std::array<std::uint8_t, 4096> to_srgb{};  // linear light in 1/4095 steps
  // How much of an empty cell the drops of its neighbours cover, by the number of inked side
  // and corner neighbours (side * 5 + corner): drops overlap, so their shares do not add up.
  std::array<double, 25> spill{};
};

// Adds the coverage of dot row `fy` of one ink to its pixel columns.
void AddCoverage(const PreviewCtx& c, int ink_index, std::uint32_t fy) {
  const DecodedPage& page = *c.page;
  const int plane = c.inks[ink_index];
  auto& up = c.above[ink_index];
  auto& mid = c.line[ink_index];
  auto& down = c.below[ink_index];
  page.Row(plane, fy, mid);
  if (fy > 0)
    page.Row(plane, fy - 1, up);
  else
    std::fill(up.begin(), up.end(), 0);
  if (fy + 1 < page.height)
    page.Row(plane, fy + 1, down);
  else
    std::fill(down.begin(), down.end(), 0);
  double* cov = c.coverage.data() +
                static_cast<std::size_t>(ink_index) * ((page.width() + c.scale - 1) / c.scale);
  const std::size_t bytes = page.line_bytes;
  const std::size_t width = page.width();
  for (std::size_t b = 0; b < bytes; ++b) {
    // Nothing here or next to it: no ink reaches these eight cells.
    const bool near_left = b > 0 && ((mid[b - 1] | up[b - 1] | down[b - 1]) & 0x01);
    const bool near_right = b + 1 < bytes && ((mid[b + 1] | up[b + 1] | down[b + 1]) & 0x80);
    if (!mid[b] && !up[b] && !down[b] && !near_left && !near_right) continue;
    for (std::size_t x = b * 8; x < b * 8 + 8; ++x) {
      double covered = 1.0;
      if (!Bit(mid.data(), x)) {
        int side = Bit(up.data(), x) + Bit(down.data(), x);
        int corner = 0;
        if (x > 0) {
          side += Bit(mid.data(), x - 1);
          corner += Bit(up.data(), x - 1) + Bit(down.data(), x - 1);
        }
        if (x + 1 < width) {
          side += Bit(mid.data(), x + 1);
          corner += Bit(up.data(), x + 1) + Bit(down.data(), x + 1);
        }
        covered = c.spill[static_cast<std::size_t>(side * 5 + corner)];
      }
      cov[x / c.scale] += covered;
    }
  }
}

void PreviewRow(const void* ctx, std::uint32_t y, std::uint8_t* row) {
  const auto& c = *static_cast<const PreviewCtx*>(ctx);
  const DecodedPage& page = *c.page;
  const std::uint32_t columns = (page.width() + c.scale - 1) / c.scale;
  std::fill(c.coverage.begin(), c.coverage.end(), 0.0);
  const std::uint32_t first = y * c.scale;
  const std::uint32_t last = std::min(page.height, first + c.scale);
  for (std::size_t i = 0; i < c.inks.size(); ++i)
    for (std::uint32_t fy = first; fy < last; ++fy) AddCoverage(c, static_cast<int>(i), fy);
  const double rows = last - first;
  for (std::uint32_t x = 0; x < columns; ++x) {
    const double cols = std::min(page.width(), (x + 1) * c.scale) - x * c.scale;
    std::array<double, 3> rgb = {1.0, 1.0, 1.0};
    for (std::size_t i = 0; i < c.inks.size(); ++i) {
      const double a = c.coverage[i * columns + x] / (rows * cols);
      // Where the ink covers, it passes only its own light; elsewhere the paper shows.
      for (int k = 0; k < 3; ++k) rgb[k] *= 1.0 - a * (1.0 - c.light[i][k]);
    }
    for (int k = 0; k < 3; ++k)
      row[3 * x + k] = c.to_srgb[static_cast<std::size_t>(std::lround(rgb[k] * 4095.0))];
  }
}

}  // namespace

std::span<const InkColour> InkColours() {
  return kInkColours;
}

int PreviewDotsPerPixel(int dpi) {
  return std::max(1,
                  static_cast<int>(std::lround(static_cast<double>(dpi) / kPreviewPixelsPerInch)));
}

void PreviewColour(const DecodedPage& page, std::span<const double> coverage, double rgb[3]) {
  rgb[0] = rgb[1] = rgb[2] = 1.0;
  for (int plane = 0; plane < page.ink_planes && plane < static_cast<int>(coverage.size());
       ++plane) {
    const InkColour* ink = ColourOf(page.plane_name(plane));
    if (ink == nullptr) continue;
    for (int k = 0; k < 3; ++k) rgb[k] *= 1.0 - coverage[plane] * (1.0 - ToLinear(ink->rgb[k]));
  }
}

bool WritePreviewPng(const DecodedPage& page, const std::filesystem::path& path, int dots_per_pixel,
                     std::string* error, const std::atomic<bool>* cancel) {
  PreviewCtx ctx;
  ctx.page = &page;
  ctx.scale = static_cast<std::uint32_t>(std::max(1, dots_per_pixel));
  for (int plane = 0; plane < page.ink_planes; ++plane) {
    const InkColour* ink = ColourOf(page.plane_name(plane));
    if (ink == nullptr || page.dots[plane] == 0) continue;
    ctx.inks.push_back(plane);
    ctx.light.push_back({ToLinear(ink->rgb[0]), ToLinear(ink->rgb[1]), ToLinear(ink->rgb[2])});
  }
  const std::uint32_t width = (page.width() + ctx.scale - 1) / ctx.scale;
  const std::uint32_t height = (page.height + ctx.scale - 1) / ctx.scale;
  const std::vector<std::uint8_t> empty(page.line_bytes);
  ctx.above.assign(ctx.inks.size(), empty);
  ctx.line.assign(ctx.inks.size(), empty);
  ctx.below.assign(ctx.inks.size(), empty);
  ctx.coverage.assign(ctx.inks.size() * width, 0.0);
  for (int side = 0; side <= 4; ++side)
    for (int corner = 0; corner <= 4; ++corner)
      ctx.spill[static_cast<std::size_t>(side * 5 + corner)] =
          1.0 - std::pow(1.0 - kDropSpread, side) * std::pow(1.0 - kDropCornerSpread, corner);
  for (std::size_t i = 0; i < ctx.to_srgb.size(); ++i)
    ctx.to_srgb[i] = ToSrgb(static_cast<double>(i) / 4095.0);
  return WritePicture(
      path,
      {width, height, 8, PNG_COLOR_TYPE_RGB, PreviewRow, &ctx, std::size_t{width} * 3, cancel},
      error);
}

}  // namespace vtx52::stream
