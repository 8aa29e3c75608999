// CUPS and PWG raster pages, read row by row in file order. A region that lies behind the
// read position reopens the stream, so no page is ever held whole in memory.
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sources.h"

namespace vtx52::engine::sources {

namespace {

// Bytes a pixel occupies for the colour spaces this source knows, at 8 bits per colour.
struct SpaceInfo {
  cups_cspace_t space;
  int bytes;
};
constexpr SpaceInfo kSpaces[] = {
    {CUPS_CSPACE_W, 1},    {CUPS_CSPACE_SW, 1},       {CUPS_CSPACE_K, 1},    {CUPS_CSPACE_RGB, 3},
    {CUPS_CSPACE_SRGB, 3}, {CUPS_CSPACE_ADOBERGB, 3}, {CUPS_CSPACE_CMYK, 4},
};

// A line buffer is sized from the header before any pixel is read, so a header must not make
// it larger than any real page needs (a metre wide at 4800 dpi in colour is under 1 MiB).
constexpr std::uint32_t kMaxLineBytes = 1u << 24;

std::string CheckHeader(const cups_page_header2_t& h) {
  if (h.cupsWidth == 0 || h.cupsHeight == 0 || h.HWResolution[0] == 0 || h.HWResolution[1] == 0)
    return "a page has no size or resolution";
  if (h.cupsColorOrder != CUPS_ORDER_CHUNKED) return "only chunky pixel order is supported";
  const bool one_bit = h.cupsBitsPerColor == 1 &&
                       (h.cupsColorSpace == CUPS_CSPACE_K || h.cupsColorSpace == CUPS_CSPACE_W ||
                        h.cupsColorSpace == CUPS_CSPACE_SW);
  const auto it = std::find_if(std::begin(kSpaces), std::end(kSpaces),
                               [&](const SpaceInfo& s) { return s.space == h.cupsColorSpace; });
  if (!one_bit && (h.cupsBitsPerColor != 8 || it == std::end(kSpaces)))
    return "unsupported colour space or depth";
  // The ink bounds and the line reader count in these units, so the header must agree.
  if (h.cupsBitsPerPixel != (one_bit ? 1u : 8u * it->bytes))
    return "a page's pixel size does not match its colour space";
  const std::uint64_t min_line =
      one_bit ? (std::uint64_t{h.cupsWidth} + 7) / 8 : std::uint64_t{h.cupsWidth} * it->bytes;
  if (h.cupsBytesPerLine < min_line) return "a page's line length does not fit its width";
  if (h.cupsBytesPerLine > kMaxLineBytes) return "a page's lines are too long";
  return {};
}

// Converters of raster pixels to red, green, blue, x: `cols` picks the source column of each
// of the `n` output pixels.
using RowConverter = void (*)(const std::uint8_t* line, const std::uint32_t* cols, std::size_t n,
                              std::uint8_t* out);

void Grey(std::uint8_t v, std::uint8_t* out) {
  out[0] = out[1] = out[2] = v;
  out[3] = 0xFF;
}
void FromRgb(const std::uint8_t* line, const std::uint32_t* cols, std::size_t n,
             std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i, out += 4) {
    std::memcpy(out, line + 3 * cols[i], 3);
    out[3] = 0xFF;
  }
}
// Consecutive columns from cols[0] (the raster is at the printing resolution): each pixel is
// moved as one word with its fourth byte set. Reads one byte past the last pixel, which the
// line buffer keeps as padding.
void FromRgbRun(const std::uint8_t* line, const std::uint32_t* cols, std::size_t n,
                std::uint8_t* out) {
  if constexpr (std::endian::native != std::endian::little) return FromRgb(line, cols, n, out);
  const std::uint8_t* in = n ? line + 3 * std::size_t{cols[0]} : line;
  for (std::size_t i = 0; i < n; ++i, in += 3, out += 4) {
    std::uint32_t w;
    std::memcpy(&w, in, 4);
    w |= 0xFF000000u;
    std::memcpy(out, &w, 4);
  }
}
void FromWhite(const std::uint8_t* line, const std::uint32_t* cols, std::size_t n,
               std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i, out += 4) Grey(line[cols[i]], out);
}
void FromBlack(const std::uint8_t* line, const std::uint32_t* cols, std::size_t n,
               std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i, out += 4)
    Grey(static_cast<std::uint8_t>(255 - line[cols[i]]), out);
}
void FromCmyk(const std::uint8_t* line, const std::uint32_t* cols, std::size_t n,
              std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i, out += 4) {
    const std::uint8_t* p = line + 4 * cols[i];
    for (int c = 0; c < 3; ++c)
      out[c] = static_cast<std::uint8_t>((255 - p[c]) * (255 - p[3]) / 255);
    out[3] = 0xFF;
  }
}
bool Bit(const std::uint8_t* line, std::uint32_t x) {
  return (line[x >> 3] >> (7 - (x & 7))) & 1;
}
void FromBitsBlack(const std::uint8_t* line, const std::uint32_t* cols, std::size_t n,
                   std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i, out += 4) Grey(Bit(line, cols[i]) ? 0 : 255, out);
}
void FromBitsWhite(const std::uint8_t* line, const std::uint32_t* cols, std::size_t n,
                   std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i, out += 4) Grey(Bit(line, cols[i]) ? 255 : 0, out);
}

struct ConverterEntry {
  cups_cspace_t space;
  unsigned bits;
  RowConverter convert;
};
constexpr ConverterEntry kConverters[] = {
    {CUPS_CSPACE_K, 1, FromBitsBlack},  {CUPS_CSPACE_W, 1, FromBitsWhite},
    {CUPS_CSPACE_SW, 1, FromBitsWhite}, {CUPS_CSPACE_K, 8, FromBlack},
    {CUPS_CSPACE_W, 8, FromWhite},      {CUPS_CSPACE_SW, 8, FromWhite},
    {CUPS_CSPACE_CMYK, 8, FromCmyk},    {CUPS_CSPACE_RGB, 8, FromRgb},
    {CUPS_CSPACE_SRGB, 8, FromRgb},     {CUPS_CSPACE_ADOBERGB, 8, FromRgb},
};

// The converter of a checked page header.
RowConverter ConverterOf(const cups_page_header2_t& h) {
  for (const auto& e : kConverters)
    if (e.space == h.cupsColorSpace && e.bits == h.cupsBitsPerColor) return e.convert;
  return FromRgb;  // not reached: CheckHeader admits only the pairs above
}

// The first byte of p[from, to) that is not `paper`, or `to`; eight bytes at a time.
std::size_t FirstInk(const std::uint8_t* p, std::size_t from, std::size_t to, std::uint8_t paper) {
  const std::uint64_t blank = 0x0101010101010101ull * paper;
  std::size_t i = from;
  for (std::uint64_t w; i + 8 <= to; i += 8) {
    std::memcpy(&w, p + i, 8);
    if (w != blank) break;
  }
  while (i < to && p[i] == paper) ++i;
  return i;
}
// One past the last byte of p[from, to) that is not `paper`, or `from` when there is none.
std::size_t InkEnd(const std::uint8_t* p, std::size_t from, std::size_t to, std::uint8_t paper) {
  std::size_t i = to;
  while (i > from && p[i - 1] == paper) --i;
  return i;
}

// Where a page's ink lies, in its own pixels, found line by line while the stream is checked
// at open: the engine then leaves the paper around it undrawn.
class InkTracker {
 public:
  explicit InkTracker(const cups_page_header2_t& h)
      : h_(h),
        paper_(h.cupsColorSpace == CUPS_CSPACE_K || h.cupsColorSpace == CUPS_CSPACE_CMYK ? 0x00
                                                                                         : 0xFF) {}
  void AddLine(const std::uint8_t* line, std::uint32_t y) {
    const std::size_t n = h_.cupsBytesPerLine;
    const std::size_t first = FirstInk(line, 0, n, paper_);
    if (first == n) return;
    if (top_ < 0) top_ = y;
    bottom_ = y;
    begin_ = std::min(begin_, first);
    // Only ink right of the known right edge can move it.
    end_ = std::max(end_, InkEnd(line, std::max(first, end_), n, paper_));
  }
  // In pixels of the page; empty when the page carries no ink.
  RECTL bounds() const {
    if (top_ < 0) return {0, 0, 0, 0};
    const bool bits = h_.cupsBitsPerColor == 1;
    const std::size_t bytes = bits ? 1 : std::max(1u, h_.cupsBitsPerPixel / 8);
    const std::size_t right =
        std::min<std::size_t>(h_.cupsWidth, bits ? 8 * end_ : (end_ + bytes - 1) / bytes);
    const std::size_t left = std::min(right, bits ? 8 * begin_ : begin_ / bytes);
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top_),
            static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom_ + 1)};
  }

 private:
  const cups_page_header2_t& h_;
  std::uint8_t paper_;
  std::int64_t top_ = -1, bottom_ = -1;
  std::size_t begin_ = ~std::size_t{0}, end_ = 0;  // bytes of the line
};

class RasterSource : public PageSource {
 public:
  RasterSource(std::filesystem::path path, std::vector<cups_page_header2_t> pages,
               std::vector<RECTL> inks)
      : path_(std::move(path)), pages_(std::move(pages)), inks_(std::move(inks)) {}
  ~RasterSource() override { Close(); }
  const char* format() const override { return "CUPS raster"; }
  int page_count() const override { return static_cast<int>(pages_.size()); }
  PageSize page_size(int page) const override {
    if (page < 0 || page >= page_count()) return {};
    const auto& h = pages_[static_cast<std::size_t>(page)];
    return {h.cupsWidth * 72.0 / h.HWResolution[0], h.cupsHeight * 72.0 / h.HWResolution[1]};
  }

  std::optional<RECTL> InkBounds(int page, double dpi_x, double dpi_y) override {
    if (page < 0 || page >= page_count() || !(dpi_x > 0 && dpi_y > 0)) return std::nullopt;
    const auto& h = pages_[static_cast<std::size_t>(page)];
    const RECTL& ink = inks_[static_cast<std::size_t>(page)];
    if (ink.right <= ink.left) return ink;
    // Region pixel x samples column (x + 0.5) * fx; a pixel of margin covers the rounding.
    // Clamped to the page drawn at this resolution, and to what a RECTL holds.
    const double fx = h.HWResolution[0] / dpi_x, fy = h.HWResolution[1] / dpi_y;
    const double right = std::min(std::ceil(h.cupsWidth / fx), double{INT32_MAX}),
                 bottom = std::min(std::ceil(h.cupsHeight / fy), double{INT32_MAX});
    auto low = [](double v, double limit) {
      return static_cast<std::int32_t>(std::clamp(std::floor(v) - 1, 0.0, limit));
    };
    auto high = [](double v, double limit) {
      return static_cast<std::int32_t>(std::clamp(std::ceil(v) + 1, 0.0, limit));
    };
    return RECTL{low(ink.left / fx, right), low(ink.top / fy, bottom), high(ink.right / fx, right),
                 high(ink.bottom / fy, bottom)};
  }

  std::optional<RegionPixels> RenderRegion(int page, double dpi_x, double dpi_y, RECTL region,
                                           std::string* error) override {
    if (page < 0 || page >= page_count()) {
      if (error) *error = path_.string() + ": there is no page " + std::to_string(page + 1);
      return std::nullopt;
    }
    if (!RegionUsable(region, dpi_x, dpi_y, page, error)) return std::nullopt;
    const auto& h = pages_[static_cast<std::size_t>(page)];
    const double fx = h.HWResolution[0] / dpi_x, fy = h.HWResolution[1] / dpi_y;
    // The source column of each region column; columns past the page's width stay paper.
    cols_.clear();
    for (std::int32_t x = region.left; x < region.right; ++x) {
      const auto col = static_cast<std::uint32_t>((x + 0.5) * fx);
      if (col >= h.cupsWidth) break;
      cols_.push_back(col);
    }
    // Only a region that reaches past the page needs paper laid under it first.
    const bool covered =
        cols_.size() == static_cast<std::size_t>(std::int64_t{region.right} - region.left) &&
        (region.bottom - 0.5) * fy < h.cupsHeight;
    auto px = AllocatePixels(std::int64_t{region.right} - region.left,
                             std::int64_t{region.bottom} - region.top, !covered);
    if (!px) {
      if (error) *error = "out of memory for a raster region";
      return std::nullopt;
    }
    const bool rgb = ConverterOf(h) == FromRgb;
    const RowConverter convert = rgb && fx == 1.0 ? FromRgbRun : ConverterOf(h);
    for (std::int32_t y = region.top; y < region.bottom; ++y) {
      const auto row = static_cast<std::uint32_t>((y + 0.5) * fy);
      if (row >= h.cupsHeight) break;
      if (!Seek(page, row, error)) return std::nullopt;
      convert(line_.data(), cols_.data(), cols_.size(),
              px->data + static_cast<std::ptrdiff_t>(y - region.top) * px->stride);
    }
    return px;
  }

 private:
  void Close() {
    if (raster_) cupsRasterClose(raster_);
    if (fd_ >= 0) ::close(fd_);
    raster_ = nullptr;
    fd_ = -1;
  }

  bool Fail(std::string* error) {
    if (error) *error = path_.string() + ": the raster stream ends early";
    Close();
    return false;
  }

  // Leaves `line_` holding row `row` of page `page`.
  bool Seek(int page, std::uint32_t row, std::string* error) {
    if (raster_ && page == page_ && row + 1 == next_row_) return true;
    if (!raster_ || page < page_ || (page == page_ && row < next_row_ - 1 && next_row_ > 0)) {
      Close();
      fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0 || !(raster_ = cupsRasterOpen(fd_, CUPS_RASTER_READ))) return Fail(error);
      page_ = -1;
    }
    cups_page_header2_t h;
    while (page_ < page) {
      // Finish the current page, then read the next header.
      if (page_ >= 0 && !SkipRows(pages_[static_cast<std::size_t>(page_)].cupsHeight))
        return Fail(error);
      if (!cupsRasterReadHeader2(raster_, &h)) return Fail(error);
      ++page_;
      next_row_ = 0;
      line_.resize(pages_[static_cast<std::size_t>(page_)].cupsBytesPerLine + 1);
    }
    if (!SkipRows(row + 1)) return Fail(error);
    return true;
  }

  bool SkipRows(std::uint32_t until) {
    const unsigned n = pages_[static_cast<std::size_t>(page_)].cupsBytesPerLine;
    while (next_row_ < until) {
      if (cupsRasterReadPixels(raster_, line_.data(), n) != n) return false;
      ++next_row_;
    }
    return true;
  }

  std::filesystem::path path_;
  std::vector<cups_page_header2_t> pages_;
  std::vector<RECTL> inks_;  // of each page, in its own pixels
  int fd_ = -1;
  cups_raster_t* raster_ = nullptr;
  int page_ = -1;
  std::uint32_t next_row_ = 0;
  std::vector<std::uint8_t> line_;
  std::vector<std::uint32_t> cols_;
};

}  // namespace

std::unique_ptr<PageSource> OpenCupsRaster(const std::filesystem::path& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  cups_raster_t* r = fd >= 0 ? cupsRasterOpen(fd, CUPS_RASTER_READ) : nullptr;
  std::vector<cups_page_header2_t> pages;
  std::vector<RECTL> inks;
  std::string fault;
  cups_page_header2_t h;
  std::vector<std::uint8_t> line;
  while (r && fault.empty() && cupsRasterReadHeader2(r, &h)) {
    fault = CheckHeader(h);
    if (!fault.empty()) break;
    line.resize(h.cupsBytesPerLine);
    InkTracker ink(h);
    for (std::uint32_t y = 0; fault.empty() && y < h.cupsHeight; ++y) {
      if (cupsRasterReadPixels(r, line.data(), h.cupsBytesPerLine) != h.cupsBytesPerLine)
        fault = "the raster stream ends inside page " + std::to_string(pages.size() + 1);
      else
        ink.AddLine(line.data(), y);
    }
    if (fault.empty()) {
      pages.push_back(h);
      inks.push_back(ink.bounds());
    }
  }
  if (r) cupsRasterClose(r);
  if (fd >= 0) ::close(fd);
  if (fault.empty() && pages.empty()) fault = "no raster page could be read";
  if (!fault.empty()) {
    if (error) *error = path.string() + ": " + fault;
    return nullptr;
  }
  return std::make_unique<RasterSource>(path, std::move(pages), std::move(inks));
}

}  // namespace vtx52::engine::sources
