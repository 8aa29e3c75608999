// Chooses the page source of a file by its first bytes, never by its name.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>
#include <string_view>

#include "sources.h"

namespace vtx52::engine {

std::optional<RegionPixels> PageSource::RenderRegion(int, double, double, RECTL,
                                                     std::string* error) {
  if (error) *error = "this page cannot be rendered by region";
  return std::nullopt;
}
std::optional<RECTL> PageSource::InkBounds(int, double, double) {
  return std::nullopt;
}
std::optional<ImagePixels> PageSource::DecodeImage(int, std::string* error) {
  if (error) *error = "this page is not an image";
  return std::nullopt;
}

namespace sources {

bool RegionUsable(const RECTL& region, double dpi_x, double dpi_y, int page, std::string* error) {
  // Negated, so that a NaN fails as well.
  if (!(dpi_x > 0 && dpi_y > 0)) {
    if (error)
      *error = "page " + std::to_string(page + 1) + " cannot be drawn without a resolution";
    return false;
  }
  if (region.left >= 0 && region.top >= 0 && region.left < region.right &&
      region.top < region.bottom)
    return true;
  if (error)
    *error = "the region (" + std::to_string(region.left) + ", " + std::to_string(region.top) +
             ") - (" + std::to_string(region.right) + ", " + std::to_string(region.bottom) +
             ") does not lie inside page " + std::to_string(page + 1);
  return false;
}

std::optional<RegionPixels> AllocatePixels(std::int64_t width, std::int64_t height, bool white) {
  constexpr std::int64_t kMaxBytes = std::int64_t{1} << 30;
  if (width <= 0 || height <= 0 || width > kMaxBytes / 4 / height) return std::nullopt;
  const std::size_t bytes = static_cast<std::size_t>(4 * width * height);
  std::shared_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[bytes]);
  if (!buffer) return std::nullopt;
  if (white) std::memset(buffer.get(), 0xFF, bytes);
  RegionPixels p;
  p.data = buffer.get();
  p.owner = std::shared_ptr<void>(buffer, buffer.get());
  p.stride = static_cast<std::int32_t>(4 * width);
  p.width = static_cast<std::int32_t>(width);
  p.height = static_cast<std::int32_t>(height);
  return p;
}

}  // namespace sources

namespace {

using Opener = std::unique_ptr<PageSource> (*)(const std::filesystem::path&, std::string*);
struct Magic {
  std::string_view bytes;
  Opener open;
};
constexpr Magic kMagics[] = {
    {"\x89PNG\r\n\x1a\n", sources::OpenPng}, {"\xFF\xD8\xFF", sources::OpenJpeg},
    {"RaS2", sources::OpenCupsRaster},       {"2SaR", sources::OpenCupsRaster},
    {"RaS3", sources::OpenCupsRaster},       {"3SaR", sources::OpenCupsRaster},
    {"RaSt", sources::OpenCupsRaster},       {"tSaR", sources::OpenCupsRaster},
};
// A PDF header may follow some leading bytes; readers look for it in the first kilobyte.
constexpr std::size_t kPdfHeaderWindow = 1024;

}  // namespace

std::unique_ptr<PageSource> OpenPageSource(const std::filesystem::path& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path.string() + ": cannot be opened (" + std::strerror(errno) + ")";
    return nullptr;
  }
  std::string head(kPdfHeaderWindow, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  for (const auto& m : kMagics)
    if (head.compare(0, m.bytes.size(), m.bytes) == 0) return m.open(path, error);
  if (head.find("%PDF-") != std::string::npos) return sources::OpenPdf(path, error);
  if (error)
    *error = path.string() + (head.empty()
                                  ? ": the file is empty"
                                  : ": unsupported file type (not PDF, PNG, JPEG or CUPS raster)");
  return nullptr;
}

}  // namespace vtx52::engine
