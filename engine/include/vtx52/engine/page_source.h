// Page sources: documents the engine renders pages from, opened by their content (PDF, PNG,
// JPEG, CUPS/PWG raster). Vector pages render any region at any resolution; image pages hand
// over their decoded pixels for the engine to stretch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "vtx52/engine/gdi.h"

namespace vtx52::engine {

// A page's size in points (1/72 inch), as it is shown (rotation applied).
struct PageSize {
  double width = 0;
  double height = 0;
};

// Pixels of a rendered region: rows of red, green, blue and one unused byte.
struct RegionPixels {
  std::shared_ptr<void> owner;  // keeps `data` alive
  std::uint8_t* data = nullptr;
  std::int32_t stride = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// A decoded image page.
struct ImagePixels {
  RegionPixels pixels;
  double dpi_x = 0;  // the image's own resolution, for printing at actual size
  double dpi_y = 0;
};

class PageSource {
 public:
  virtual ~PageSource() = default;
  virtual const char* format() const = 0;
  virtual int page_count() const = 0;
  virtual PageSize page_size(int page) const = 0;
  // True for pages the engine stretches from their decoded pixels.
  virtual bool is_image() const { return false; }
  // Renders `region` of the page drawn at dpi_x x dpi_y, in pixels from the page's top-left
  // corner. The region lies inside the page.
  virtual std::optional<RegionPixels> RenderRegion(int page, double dpi_x, double dpi_y,
                                                   RECTL region, std::string* error);
  // The part of a vector page that may carry ink when drawn at dpi_x x dpi_y, in pixels from
  // the page's top-left corner; all else is plain paper and need not be drawn. Nullopt when
  // the source cannot tell (the whole page may carry ink).
  virtual std::optional<RECTL> InkBounds(int page, double dpi_x, double dpi_y);
  virtual std::optional<ImagePixels> DecodeImage(int page, std::string* error);
};

// Opens a document by its content. Null with a message naming the file and the fault when
// it cannot be read or is of no supported kind.
std::unique_ptr<PageSource> OpenPageSource(const std::filesystem::path& path, std::string* error);

}  // namespace vtx52::engine
