// One band of a page: raster block headers, white band skip, line conversion, and the plane
// blocks with empty block skip, dot counting and compression.
#include <algorithm>
#include <cstring>

#include "band_lines.h"
#include "dot_count.h"
#include "esc.h"
#include "raster_ops.h"
#include "vtx52/packbits.h"

namespace vtx52::command {
namespace {

bool IsEmptyBlock(std::span<const std::uint8_t> block) {
  std::size_t i = 0;
  for (; i + 8 <= block.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, block.data() + i, 8);
    if (w != 0) return false;
  }
  return std::all_of(block.begin() + i, block.end(), [](std::uint8_t b) { return b == 0; });
}

// The band as handed over must still have the geometry its page was set up with.
bool SameGeometry(const DeviceRecordView& rec, const PageGeometry& g) {
  return rec.bandWidth() == g.bandWidth && rec.bandHeight() == g.bandHeight &&
         rec.stride() == g.stride && rec.bandCount() == g.bandCount &&
         rec.pageExtent() == g.pageExtent &&
         std::uint64_t{rec.bandBytes()} >= std::uint64_t{g.stride} * g.bandHeight;
}

// What goes before a band's planes: the top margin feed on the first band, pending blank
// blocks and the raster block header on the first and the last band.
bool BandHeaders(TransformContext& t, CommandBytes& out, bool first, bool last,
                 std::uint32_t lines) {
  const PageGeometry& g = t.page->geometry;
  const std::uint32_t type = t.overlay().RasterType(g.RasterType());
  const Esc esc(t.difm.handle());
  if (first) {
    const std::int64_t top = t.device.paper().top();
    const std::int64_t r = g.resolution;
    if (top > 15) {
      const std::int64_t feed = r * ((top * 1000 + 253) / 254) / 1000 - r * 60 / 1000;
      if (feed > 0 && (!esc.RasterHeader(out, std::uint64_t{g.planeLineBytes} * feed, type) ||
                       !esc.Feed(out, static_cast<std::uint64_t>(feed))))
        return false;
    }
  }
  if (!first && !last) return true;
  if (t.band.blankBlocks != 0) {
    if (!esc.BlankBlocks(out, t.band.blankBlocks)) return false;
    t.band.blankBlocks = 0;
  }
  return esc.RasterHeader(out, std::uint64_t{g.planeLineBytes} * lines, type);
}

// Encodes one plane block and writes its f/F command and data.
bool SendBlock(TransformContext& t, CommandBytes& out, std::span<const std::uint8_t> block) {
  PageBuffers& page = *t.page;
  std::size_t n = block.size();
  if (t.settings.compressionOn != 0) {
    const auto encoded = PackBitsEncode(block, page.compressed);
    if (!encoded) return false;
    n = *encoded;
  } else {
    std::copy(block.begin(), block.end(), page.compressed.begin());
  }
  const std::size_t padded = (n + 3) / 4 * 4;
  std::fill(page.compressed.begin() + n, page.compressed.begin() + padded, 0x80);
  const Esc esc(t.difm.handle());
  if (!esc.BlockData(out, static_cast<std::uint32_t>(padded)) || !Flush(t, out)) return false;
  return WriteOut(t, std::span(page.compressed).first(padded));
}

// The band's planes: every plane block of the band in order.
bool SendPlanes(TransformContext& t, CommandBytes& out, std::uint32_t lines, bool last) {
  PageBuffers& page = *t.page;
  const PageGeometry& g = page.geometry;
  const Esc esc(t.difm.handle());
  const std::size_t size = std::size_t{g.planeLineBytes} * lines;
  BandOverlay& overlay = t.overlay();
  for (std::uint32_t i = 0; i < g.planeCount; ++i) {
    overlay.MergeBlock(i, {page.planes[i].data(), size}, lines);
    const std::span<const std::uint8_t> block(page.planes[i].data(), size);
    if (t.settings.blockSkip != 0) {
      if (IsEmptyBlock(block)) {
        ++t.band.blankBlocks;
        if (last && i + 1 == g.planeCount) {
          if (!esc.BlankBlocks(out, t.band.blankBlocks)) return false;
          t.band.blankBlocks = 0;
        }
        continue;
      }
      if (t.band.blankBlocks != 0) {
        if (!esc.BlankBlocks(out, t.band.blankBlocks)) return false;
        t.band.blankBlocks = 0;
      }
    }
    const std::uint32_t row = g.monochrome ? 3 : i;
    CountDots(block, g.planeLineBytes, lines, g.leftOffset,
              page.CountRow(row, t.settings.countWidth));
    if (!SendBlock(t, out, block) || !overlay.AfterBlock(block)) return false;
  }
  return Flush(t, out);
}

}  // namespace

bool WriteOut(TransformContext& t, std::span<const std::uint8_t> bytes) {
  return t.overlay().Write(bytes);
}

bool Flush(TransformContext& t, std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return true;
  const bool ok = WriteOut(t, bytes);
  bytes.clear();
  return ok;
}

bool DeviceBand(TransformContext& t) {
  if (!t.page) return false;
  PageBuffers& page = *t.page;
  const PageGeometry& g = page.geometry;
  const auto rec = t.device.record();
  const auto* pixels = static_cast<const std::uint8_t*>(rec.pixels());
  const std::uint32_t number = rec.bandNumber();
  if (pixels == nullptr || number < 1 || number > g.bandCount || !SameGeometry(rec, g))
    return false;
  const bool first = number == 1;
  const bool last = number == g.bandCount;
  const std::uint32_t lines = g.LinesOfBand(number);
  for (auto& plane : page.planes) std::fill(plane.begin(), plane.end(), 0);
  page.writeOffset = 0;

  CommandBytes out;
  if (!BandHeaders(t, out, first, last, lines)) return false;
  if (t.settings.rasterSkip != 0) {
    // The whole band is tested in landscape: its rows are band-height long whatever its lines.
    const std::size_t rows = g.portrait ? lines : g.bandHeight;
    const bool white = IsWhiteBand({pixels, rows * g.stride}, g.monochrome);
    if (white) t.band.pendingFeed += lines;
    if (last || !white) {
      if (!Esc(t.difm.handle()).Feed(out, t.band.pendingFeed)) return false;
      t.band.pendingFeed = 0;
    }
    if (white) return Flush(t, out) && (!last || PageEnd(t));
  }
  if (!Flush(t, out)) return false;

  if (g.monochrome) {
    ConvertMonoBand(page, pixels, lines, last);
  } else if (!ConvertColourBand(page, t.color, pixels, lines, last)) {
    return false;
  }
  t.overlay().BuildMask(page, pixels, lines, last);
  if (!SendPlanes(t, out, lines, last)) return false;
  return !last || PageEnd(t);
}

}  // namespace vtx52::command
