// The filter's input: a CUPS raster stream taken from a pipe into a file the page source can
// read again, read page by page so that anything but raster pages stops it at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vtx52::cups {

// Limits of what is taken from the stream. A page's decoded size bounds the bytes it may
// take; the total bounds a job of many pages.
struct RasterInputLimits {
  std::uint64_t max_line_bytes = std::uint64_t{1} << 24;
  std::uint64_t max_page_bytes = std::uint64_t{4} << 30;
  std::uint64_t max_total_bytes = std::uint64_t{16} << 30;
};

struct RasterInputCopy {
  bool ok = false;
  int pages = 0;            // whole pages read
  std::uint64_t bytes = 0;  // bytes written to the file
  std::string error;        // why the input was refused, when !ok
};

// Copies the raster on `in_fd` into the new file `to`, byte for byte. Fails before copying
// more than a header when the stream does not begin with a raster page, and as soon as a
// page header or the total passes `limits`. Copying ends after the last page: at the end of
// the stream, or at bytes that are no page header (the stream's pages are all read; the rest
// is left). A page cut short ends the copy too; the page source reports it.
RasterInputCopy CopyRasterInput(int in_fd, const std::filesystem::path& to,
                                const RasterInputLimits& limits = {});

}  // namespace vtx52::cups
