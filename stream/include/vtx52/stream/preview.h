// The preview of a printed page: how its inks look on white label stock, with the spread of each
// drop (dot gain) and the colours of the inks, at a resolution a person looks at.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "vtx52/stream/decoder.h"

namespace vtx52::stream {

// The colour one ink leaves on white stock where it covers the paper fully (sRGB).
struct InkColour {
  char plane;        // plane letter: C M Y K, c and m for the light inks
  const char* name;  // in words, for the picture's description
  std::uint8_t rgb[3];
};
std::span<const InkColour> InkColours();

// A drop is wider than its dot cell (about 2.2 dot pitches across on label stock): it also
// covers this share of each empty cell beside it, and kDropCornerSpread of each empty cell at
// its corners. Solid areas close up, and halftones look as dense as they print.
inline constexpr double kDropSpread = 0.55;
inline constexpr double kDropCornerSpread = 0.2;

// Preview pixels per inch when none are asked for.
inline constexpr int kPreviewPixelsPerInch = 150;
// Dots per preview pixel (each way) for a page printed at `dpi`: about kPreviewPixelsPerInch
// pixels per inch, at least one dot.
int PreviewDotsPerPixel(int dpi);

// Writes the preview: each pixel is the mean over `dots_per_pixel` x `dots_per_pixel` dots of
// the inks' coverage (with the drop spread), the inks layered as filters over white stock in
// linear light. `cancel`, when set, stops the writing between two rows. False with `error`.
bool WritePreviewPng(const DecodedPage& page, const std::filesystem::path& path, int dots_per_pixel,
                     std::string* error, const std::atomic<bool>* cancel = nullptr);

// Linear light (0..1) of the preview's colour for the given coverage of each ink plane of
// `page` (0..1 per plane in plane order), before it is written as sRGB.
void PreviewColour(const DecodedPage& page, std::span<const double> coverage, double rgb[3]);

}  // namespace vtx52::stream
