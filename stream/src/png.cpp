// PNG output of decoded pages, written row by row with libpng.
#include "vtx52/stream/png.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "png_writer.h"
#include "vtx52/safe_file.h"

namespace vtx52::stream {
namespace {

// About 21 m of paper at 1200 dpi: a longer page comes only from a stream that feeds without end.
constexpr std::uint32_t kMaxPictureLines = 1000000;

// Only plain data lives in this function, because libpng leaves it by longjmp on errors.
bool WritePng(std::FILE* file, const PictureFormat& spec, std::uint8_t* row, char* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::snprintf(error, 64, "libpng could not write the picture");
    return false;
  }
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_init_io(png, file);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < spec.height; ++y) {
    if (spec.cancel && spec.cancel->load(std::memory_order_relaxed)) {
      png_destroy_write_struct(&png, &info);
      std::snprintf(error, 64, "drawing was cancelled");
      return false;
    }
    spec.row(spec.ctx, y, row);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

struct PlaneCtx {
  const DecodedPage* page;
  int plane;
};

// Ink is black: a grey PNG's 0 bit.
void PlaneRow(const void* ctx, std::uint32_t y, std::uint8_t* row) {
  const auto& c = *static_cast<const PlaneCtx*>(ctx);
  c.page->Row(c.plane, y, MutableBytes(row, c.page->line_bytes));
  for (std::uint32_t i = 0; i < c.page->line_bytes; ++i)
    row[i] = static_cast<std::uint8_t>(~row[i]);
}

// What each ink lets through of red, green and blue light.
struct InkFilter {
  char name;
  std::uint8_t rgb[3];
};
constexpr InkFilter kInks[] = {
    {'C', {0, 255, 255}}, {'M', {255, 0, 255}},   {'Y', {255, 255, 0}},
    {'K', {0, 0, 0}},     {'c', {128, 255, 255}}, {'m', {255, 128, 255}},
};

const std::uint8_t* FilterOf(char name) {
  for (const auto& ink : kInks)
    if (ink.name == name) return ink.rgb;
  return nullptr;  // the mask plane is not ink
}

// The inks of row `y` on white stock, 3 bytes a dot, at full size.
void FullCompositeRow(const DecodedPage& page, std::uint32_t y,
                      std::vector<std::uint8_t>& plane_row, std::uint8_t* row) {
  const std::size_t width = page.width();
  std::memset(row, 255, width * 3);
  for (int plane = 0; plane < page.ink_planes; ++plane) {
    const std::uint8_t* filter = FilterOf(page.plane_name(plane));
    if (filter == nullptr || page.dots[plane] == 0) continue;
    page.Row(plane, y, plane_row);
    for (std::size_t x = 0; x < width; ++x) {
      if (!(plane_row[x / 8] & (0x80 >> (x % 8)))) continue;
      for (int k = 0; k < 3; ++k)
        row[3 * x + k] = static_cast<std::uint8_t>(row[3 * x + k] * filter[k] / 255);
    }
  }
}

struct CompositeCtx {
  const DecodedPage* page;
  std::uint32_t scale;
  mutable std::vector<std::uint8_t> plane_row;
  mutable std::vector<std::uint8_t> full_row;  // only when scaled
  mutable std::vector<std::uint32_t> sum;
  mutable std::vector<std::uint32_t> count;
};

void CompositeRow(const void* ctx, std::uint32_t y, std::uint8_t* row) {
  const auto& c = *static_cast<const CompositeCtx*>(ctx);
  const DecodedPage& page = *c.page;
  if (c.scale <= 1) return FullCompositeRow(page, y, c.plane_row, row);
  // Each pixel is the mean of the scale x scale dots it covers (fewer at the right and bottom
  // edges).
  std::fill(c.sum.begin(), c.sum.end(), 0);
  std::fill(c.count.begin(), c.count.end(), 0);
  for (std::uint32_t fy = y * c.scale; fy < page.height && fy < (y + 1) * c.scale; ++fy) {
    FullCompositeRow(page, fy, c.plane_row, c.full_row.data());
    for (std::uint32_t x = 0; x < page.width(); ++x) {
      for (int k = 0; k < 3; ++k) c.sum[x / c.scale * 3 + k] += c.full_row[3 * x + k];
      ++c.count[x / c.scale];
    }
  }
  for (std::size_t i = 0; i < c.sum.size(); ++i)
    row[i] = static_cast<std::uint8_t>(c.count[i / 3] ? c.sum[i] / c.count[i / 3] : 255);
}

}  // namespace

// Written beside `path` and renamed when whole, so that nobody who waits for a picture ever
// reads one cut short by a stop or a full disk.
bool WritePicture(const std::filesystem::path& path, const PictureFormat& format,
                  std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "cannot write " + path.string() + ": " + why;
    return false;
  };
  if (format.width == 0 || format.height == 0) return fail("the page has no dots");
  if (format.height > kMaxPictureLines) {
    return fail("the page is " + std::to_string(format.height) + " lines long, more than " +
                std::to_string(kMaxPictureLines) + " can be drawn");
  }
  auto out = SafeFileWriter::Begin(path, error);
  if (!out) return false;
  // stdio gets a descriptor of its own to close; the writer syncs and renames its own.
  const int fd = ::dup(out->fd());
  std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (file == nullptr) {
    if (fd >= 0) ::close(fd);
    return fail(std::strerror(errno));
  }
  std::vector<std::uint8_t> row(format.row_bytes);
  char why[64] = "";
  const bool ok = WritePng(file, format, row.data(), why);
  const bool closed = std::fclose(file) == 0;
  if (!ok) return fail(why);
  if (!closed) return fail(std::strerror(errno));
  return out->Commit(error);
}

bool WritePlanePng(const DecodedPage& page, int plane, const std::filesystem::path& path,
                   std::string* error) {
  const PlaneCtx ctx{&page, plane};
  return WritePicture(
      path,
      {page.width(), page.height, 1, PNG_COLOR_TYPE_GRAY, PlaneRow, &ctx, page.line_bytes, nullptr},
      error);
}

bool WriteCompositePng(const DecodedPage& page, const std::filesystem::path& path,
                       std::string* error, const std::atomic<bool>* cancel, int scale) {
  const std::uint32_t s = scale > 1 ? static_cast<std::uint32_t>(scale) : 1;
  const std::uint32_t width = (page.width() + s - 1) / s;
  const std::uint32_t height = (page.height + s - 1) / s;
  const CompositeCtx ctx{&page,
                         s,
                         std::vector<std::uint8_t>(page.line_bytes),
                         std::vector<std::uint8_t>(s > 1 ? std::size_t{page.width()} * 3 : 0),
                         std::vector<std::uint32_t>(s > 1 ? std::size_t{width} * 3 : 0),
                         std::vector<std::uint32_t>(s > 1 ? width : 0)};
  return WritePicture(
      path,
      {width, height, 8, PNG_COLOR_TYPE_RGB, CompositeRow, &ctx, std::size_t{width} * 3, cancel},
      error);
}

bool WritePagePngs(const DecodedPage& page, const std::filesystem::path& dir, std::string* error) {
  const std::string base = "page-" + std::to_string(page.number);
  for (int plane = 0; plane < page.planes(); ++plane) {
    const bool mask = plane >= page.ink_planes;
    const char letter = page.plane_name(plane);
    // Light inks get an "l" so that no two names differ only in case.
    const std::string plane_id = mask ? "mask"
                                 : std::islower(static_cast<unsigned char>(letter))
                                     ? std::string("l") + letter
                                     : std::string(1, letter);
    const std::string name = base + "-" + plane_id + ".png";
    if (!WritePlanePng(page, plane, dir / name, error)) return false;
  }
  return WriteCompositePng(page, dir / (base + ".png"), error);
}

}  // namespace vtx52::stream
