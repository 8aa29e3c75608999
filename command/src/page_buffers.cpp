// Page geometry from the device record, and the page's buffers.
#include "page_buffers.h"

#include <algorithm>
#include <new>

#include "vtx52/packbits.h"

namespace vtx52::command {
namespace {

// Lines wider than this many pixels are not a label printer's (and would overflow the sizes).
constexpr std::uint32_t kMaxLinePixels = 1u << 20;

}  // namespace

std::uint32_t PageGeometry::LinesOfBand(std::uint32_t number) const {
  // Example: pageExtent 1000, linesPerBand 300, bandCount 4 gives band 4 1000 − 900 = 100 lines.
  // The clamp keeps a mismatched extent from giving a negative or oversized count. Any number
  // other than bandCount, including 0, gets a full band.
  if (number != bandCount) return linesPerBand;
  const std::int64_t rest = std::int64_t{pageExtent} - std::int64_t{bandCount - 1} * linesPerBand;
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(rest, 0, linesPerBand));
}

std::uint32_t PageGeometry::RasterType() const {
  // One plane gives type 1 and six planes give type 5. Any other count, such as four, gives type
  // 3.
  switch (planeCount) {
    case 1:
      return 1;
    case 6:
      return 5;
    default:
      return 3;
  }
}

std::uint32_t PlaneLeftOffset(const DevmodeView& settings, const PaperView& paper) {
  const std::int64_t r = settings.dmYResolution();
  const std::int64_t left = paper.left();
  const std::int64_t leftGap = paper.left_gap();
  std::int64_t w = 0;
  switch (paper.kind()) {
    case 0:
    case 16:
      // (x·1000 + 253) / 254 is x·1000/254 rounded up. Example: left 10, gap 0, kind 0 gives 10253
      // / 254 = 40. At r = 300 the offset is 300·40/1000 − 300·20/1000 = 12 − 6 = 6 dots.
      w = ((leftGap + left) * 1000 + 253) / 254;
      break;
    case 8:
      // Kind 8 subtracts 7747 instead of rounding up, so a small left plus gap gives a negative w,
      // which the clamp below turns into 0.
      w = ((leftGap + left) * 1000 - 7747) / 254;
      break;
    default:
      w = (left * 1000 + 253) / 254;
  }
  const std::int64_t offset = r * w / 1000 - r * 20 / 1000;
  // A negative offset becomes 0, and the result always fits a signed 32-bit value.
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(offset, 0, 0x7FFFFFFF));
}

std::optional<PageGeometry> ReadPageGeometry(const DeviceAccess& device) {
  if (!device.hasDevice()) return std::nullopt;
  const auto rec = device.record();
  const DevmodeView s = device.settings();
  PageGeometry g;
  g.portrait = rec.orientation() == 1;
  g.monochrome = s.monochrome() == 1;
  // A monochrome job always has one plane, whatever the settings' plane count.
  g.planeCount = g.monochrome ? 1 : s.planeCount();
  g.bandWidth = rec.bandWidth();
  g.bandHeight = rec.bandHeight();
  g.stride = rec.stride();
  g.bandCount = rec.bandCount();
  g.pageExtent = rec.pageExtent();
  // A negative resolution is clamped to 0, which the check below rejects.
  g.resolution = static_cast<std::uint32_t>(std::max<std::int32_t>(s.dmYResolution(), 0));
  if (g.planeCount < 1 || g.planeCount > kMaxPlanes || g.bandCount < 1 || g.resolution == 0)
    return std::nullopt;
  if (g.bandWidth < 1 || g.bandHeight < 1 || g.bandWidth > kMaxLinePixels ||
      g.bandHeight > kMaxLinePixels)
    return std::nullopt;
  // Monochrome rows hold one bit per pixel and colour rows four bytes per pixel. Example:
  // bandWidth 1000 needs 125 bytes in monochrome and 4000 in colour, and the stride must hold at
  // least that.
  const std::uint64_t rowBytes =
      g.monochrome ? (std::uint64_t{g.bandWidth} + 7) / 8 : std::uint64_t{g.bandWidth} * 4;
  if (g.stride < rowBytes) return std::nullopt;
  g.lineWidth = g.portrait ? g.bandWidth : g.bandHeight;
  g.linesPerBand = g.portrait ? g.bandHeight : g.bandWidth;
  // Plane lines are rounded up to 64 dots (8 bytes): L = 1000 gives 1063 / 64 = 16, so 128 bytes,
  // while outLineBytes is 125.
  g.planeLineBytes = (g.lineWidth + 63) / 64 * 8;
  g.outLineBytes = (g.lineWidth + 7) / 8;
  g.leftOffset = PlaneLeftOffset(s, device.paper());
  return g;
}

std::unique_ptr<PageBuffers> MakePageBuffers(const PageGeometry& g, std::size_t colorOutBytes,
                                             std::uint32_t countWidth,
                                             std::uint32_t peakBlockCount) {
  // Any failed allocation here yields null instead of an exception.
  try {
    auto page = std::make_unique<PageBuffers>();
    page->geometry = g;
    const std::size_t block = std::size_t{g.planeLineBytes} * g.linesPerBand;
    page->planes.assign(g.planeCount, std::vector<std::uint8_t>(block));
    // Only a landscape page needs a separate input line for colour correction.
    if (!g.portrait) {
      page->inputLine.resize(g.monochrome ? g.outLineBytes : std::size_t{4} * g.lineWidth);
    }
    page->colorOut.resize(colorOutBytes);
    // The compression buffer holds the PackBits worst case for a whole plane block, plus 4 bytes.
    page->compressed.resize(PackBitsMaxEncodedSize(block) + 4);
    page->columnCounts.assign(std::size_t{kCountRows} * countWidth, 0);
    page->peaks.assign(std::size_t{kCountRows} * peakBlockCount, 0);
    return page;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace vtx52::command
