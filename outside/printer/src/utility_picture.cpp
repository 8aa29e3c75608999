// The pictures of utility prints, drawn by the printer from its own patterns.
#include "utility_picture.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <vector>

#include "page_output.h"
#include "vtx52/json_text.h"
#include "vtx52/safe_file.h"
#include "vtx52/stream/preview.h"

namespace vtx52::printer {
namespace {

// The pattern on a 4-inch wide strip, 1.2 inches long, at 150 pixels per inch.
constexpr int kWidth = 600;
constexpr int kHeight = 180;
constexpr char kInkOrder[] = {'K', 'C', 'M', 'Y'};
constexpr int kNozzles = 64;  // lines per ink in the nozzle check

struct Picture {
  std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 3, 255);
  void Fill(int x0, int y0, int w, int h, const std::uint8_t* colour) {
    for (int y = std::max(0, y0); y < std::min(kHeight, y0 + h); ++y)
      for (int x = std::max(0, x0); x < std::min(kWidth, x0 + w); ++x)
        for (int k = 0; k < 3; ++k)
          rgb[(std::size_t{static_cast<unsigned>(y)} * kWidth + x) * 3 + k] = colour[k];
  }
};

const std::uint8_t* InkRgb(char plane) {
  for (const auto& ink : stream::InkColours())
    if (ink.plane == plane) return ink.rgb;
  return nullptr;
}

// Each nozzle draws one short line; the lines climb in steps of eight, so that a missing line
// shows as a gap in its step.
void DrawNozzleCheck(Picture& p) {
  for (int i = 0; i < 4; ++i) {
    const int x0 = 15 + i * 147;
    for (int n = 0; n < kNozzles; ++n) {
      const int step = n / 8, line = n % 8;
      p.Fill(x0 + step * 16, 20 + step * 12 + line * 4, 14, 2, InkRgb(kInkOrder[i]));
    }
  }
}

// Alignment patterns: black bars with the colour bars beside them at growing offsets.
void DrawAlignment(Picture& p) {
  for (int column = 0; column < 13; ++column) {
    const int x = 20 + column * 44;
    p.Fill(x, 20, 4, 140, InkRgb('K'));
    for (int i = 1; i < 4; ++i)
      p.Fill(x + 8 + (column - 6) / 3, 20 + i * 35, 4, 30, InkRgb(kInkOrder[i]));
  }
}

// Test and settings pages: a solid patch of every ink and the text lines as grey bars.
void DrawTestPage(Picture& p, bool with_patches) {
  if (with_patches)
    for (int i = 0; i < 4; ++i) p.Fill(20 + i * 145, 20, 120, 60, InkRgb(kInkOrder[i]));
  const std::uint8_t grey[3] = {90, 90, 92};
  for (int line = 0; line < (with_patches ? 6 : 12); ++line)
    p.Fill(20, (with_patches ? 95 : 20) + line * 12, 200 + (line * 97) % 340, 6, grey);
}

}  // namespace

std::string UtilityPrintName(int kind) {
  switch (kind) {
    case 0:
      return "head alignment pattern";
    case 1:
      return "test pattern";
    case 3:
      return "settings page";
    case 4:
      return "test page";
    case 5:
      return "fine head alignment pattern";
    case 10:
      return "nozzle check pattern";
  }
  return "utility print " + std::to_string(kind);
}

bool WriteUtilityPicture(const std::filesystem::path& out_dir, std::uint64_t job, int kind,
                         std::string* error) {
  Picture picture;
  if (kind == 10)
    DrawNozzleCheck(picture);
  else if (kind == 0 || kind == 5)
    DrawAlignment(picture);
  else
    DrawTestPage(picture, kind != 3);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgb.data(), 0, nullptr)) {
    if (error) *error = "cannot draw the " + UtilityPrintName(kind) + ": " + image.message;
    return false;
  }
  std::vector<std::uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, picture.rgb.data(), 0, nullptr)) {
    if (error) *error = "cannot draw the " + UtilityPrintName(kind) + ": " + image.message;
    return false;
  }
  bytes.resize(size);
  const auto dir = JobDirectory(out_dir, job);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const nlohmann::json record = {
      {"utility_kind", kind},
      {"what", UtilityPrintName(kind)},
      {"png", "page-001.png"},
      {"picture",
       {{"shows", "the printer's own " + UtilityPrintName(kind) +
                      ", drawn in the inks' colours; every nozzle of this printer fires"},
        {"pixels_per_inch", {stream::kPreviewPixelsPerInch, stream::kPreviewPixelsPerInch}}}},
  };
  return WriteFileSafely(dir / "page-001.png", bytes, error) &&
         WriteFileSafely(dir / "page-001.json", DumpJson(record, 2) + "\n", error);
}

}  // namespace vtx52::printer
