// The buffers and geometry of one page: plane band buffers, line buffers, the compression
// buffer and the dot counters, made at page start from the device record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "device_access.h"

namespace vtx52::command {

inline constexpr std::uint32_t kCountRows = 6;
inline constexpr std::uint32_t kMaxPlanes = 6;

struct PageGeometry {
  bool portrait = true;
  bool monochrome = false;
  std::uint32_t planeCount = 0;  // 1 for a monochrome job
  std::uint32_t bandWidth = 0;   // pixels
  std::uint32_t bandHeight = 0;
  std::uint32_t stride = 0;  // bytes per band row
  std::uint32_t bandCount = 0;
  std::uint32_t pageExtent = 0;      // pixels in the printed direction
  std::uint32_t lineWidth = 0;       // L: pixels of one printer line
  std::uint32_t linesPerBand = 0;    // printer lines of a full band
  std::uint32_t planeLineBytes = 0;  // Bp: one plane line, rounded up to 64 dots
  std::uint32_t outLineBytes = 0;    // (L + 7) / 8: one plane line as converted
  std::uint32_t leftOffset = 0;      // first dot column of every plane
  std::uint32_t resolution = 0;      // R: dmYResolution

  // Printer lines of band `number` (1-based); the last band holds what is left of the page.
  std::uint32_t LinesOfBand(std::uint32_t number) const;
  // Raster block type of the `u` command for this page's planes.
  std::uint32_t RasterType() const;
};

// Reads and checks the page geometry of a device record; none when it is unusable.
std::optional<PageGeometry> ReadPageGeometry(const DeviceAccess& device);

// Left offset in dots of every plane, for the settings' paper and vertical resolution.
std::uint32_t PlaneLeftOffset(const DevmodeView& settings, const PaperView& paper);

struct PageBuffers {
  PageGeometry geometry;
  std::vector<std::vector<std::uint8_t>> planes;  // Bp × linesPerBand each
  std::vector<std::uint8_t> inputLine;            // one landscape line for colour correction
  std::vector<std::uint8_t> colorOut;             // one converted line
  std::vector<std::uint8_t> compressed;           // one encoded plane block
  std::vector<std::uint32_t> columnCounts;        // kCountRows × countWidth
  std::vector<std::uint32_t> peaks;               // kCountRows × peakBlockCount
  std::size_t writeOffset = 0;

  std::span<std::uint32_t> CountRow(std::uint32_t row, std::uint32_t countWidth) {
    return std::span(columnCounts).subspan(std::size_t{row} * countWidth, countWidth);
  }
};

// Allocates the page's buffers; null when memory runs out.
std::unique_ptr<PageBuffers> MakePageBuffers(const PageGeometry& g, std::size_t colorOutBytes,
                                             std::uint32_t countWidth,
                                             std::uint32_t peakBlockCount);

}  // namespace vtx52::command
