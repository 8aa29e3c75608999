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

namespace vtx52::stream {
namespace {

// About 21 m of paper at 1200 dpi: a longer page comes only from a stream that feeds without end.
constexpr std::uint32_t kMaxPictureLines = 1000000;

// Produces row `y` of the picture into `row`.
using RowFn = void (*)(const void* ctx, std::uint32_t y, std::uint8_t* row);

struct PictureSpec {
  std::uint32_t width;
  std::uint32_t height;
  int bit_depth;
  int color_type;
  RowFn row;
  const void* ctx;
  std::size_t row_bytes;
  const std::atomic<bool>* cancel = nullptr;  // when set, writing stops between rows
};

// Only plain data lives in this function, because libpng leaves it by longjmp on errors.
bool WritePng(std::FILE* file, const PictureSpec& spec, std::uint8_t* row, char* error) {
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

std::optional<std::string> WritePicture(const std::filesystem::path& path,
                                        const PictureSpec& spec) {
  if (spec.width == 0 || spec.height == 0)
    return "cannot write " + path.string() + ": the page has no dots";
  if (spec.height > kMaxPictureLines) {
    return "cannot write " + path.string() + ": the page is " + std::to_string(spec.height) +
           " lines long, more than " + std::to_string(kMaxPictureLines) + " can be drawn";
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot create " + path.string() + ": " + std::strerror(errno);
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    ::close(fd);
    return "cannot write " + path.string() + ": " + std::strerror(errno);
  }
  std::vector<std::uint8_t> row(spec.row_bytes);
  char error[64] = "";
  const bool ok = WritePng(file, spec, row.data(), error);
  const bool closed = std::fclose(file) == 0;
  if (!ok) return "cannot write " + path.string() + ": " + error;
  if (!closed) return "cannot write " + path.string() + ": " + std::strerror(errno);
  return std::nullopt;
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

struct CompositeCtx {
  const DecodedPage* page;
  mutable std::vector<std::uint8_t> plane_row;
};

void CompositeRow(const void* ctx, std::uint32_t y, std::uint8_t* row) {
  const auto& c = *static_cast<const CompositeCtx*>(ctx);
  const DecodedPage& page = *c.page;
  const std::size_t width = page.width();
  std::memset(row, 255, width * 3);
  for (int plane = 0; plane < page.ink_planes; ++plane) {
    const std::uint8_t* filter = FilterOf(page.plane_name(plane));
    if (filter == nullptr || page.dots[plane] == 0) continue;
    page.Row(plane, y, c.plane_row);
    for (std::size_t x = 0; x < width; ++x) {
      if (!(c.plane_row[x / 8] & (0x80 >> (x % 8)))) continue;
      for (int k = 0; k < 3; ++k)
        row[3 * x + k] = static_cast<std::uint8_t>(row[3 * x + k] * filter[k] / 255);
    }
  }
}

}  // namespace

std::optional<std::string> WritePlanePng(const DecodedPage& page, int plane,
                                         const std::filesystem::path& path) {
  const PlaneCtx ctx{&page, plane};
  return WritePicture(path, {page.width(), page.height, 1, PNG_COLOR_TYPE_GRAY, PlaneRow, &ctx,
                             page.line_bytes, nullptr});
}

std::optional<std::string> WriteCompositePng(const DecodedPage& page,
                                             const std::filesystem::path& path,
                                             const std::atomic<bool>* cancel) {
  const CompositeCtx ctx{&page, std::vector<std::uint8_t>(page.line_bytes)};
  return WritePicture(path, {page.width(), page.height, 8, PNG_COLOR_TYPE_RGB, CompositeRow, &ctx,
                             std::size_t{page.width()} * 3, cancel});
}

std::optional<std::string> WritePagePngs(const DecodedPage& page,
                                         const std::filesystem::path& dir) {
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
    if (auto e = WritePlanePng(page, plane, dir / name)) return e;
  }
  return WriteCompositePng(page, dir / (base + ".png"));
}

}  // namespace vtx52::stream
