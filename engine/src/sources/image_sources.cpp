// PNG and JPEG pages: one image each, decoded whole at its own resolution; transparent pixels
// are laid over white paper.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>

#include "sources.h"

namespace vtx52::engine::sources {

namespace {

// Images print at this resolution when asked for actual size and the file names none.
constexpr double kDefaultImageDpi = 300;
// Larger images are refused rather than exhausting memory (about 100 megapixels).
constexpr std::int64_t kMaxImagePixels = 100'000'000;

class ImageSource : public PageSource {
 public:
  ImageSource(const char* kind, ImagePixels image) : kind_(kind), image_(std::move(image)) {}
  const char* format() const override { return kind_; }
  int page_count() const override { return 1; }
  bool is_image() const override { return true; }
  PageSize page_size(int) const override {
    return {image_.pixels.width * 72.0 / image_.dpi_x, image_.pixels.height * 72.0 / image_.dpi_y};
  }
  std::optional<ImagePixels> DecodeImage(int, std::string*) override { return image_; }

 private:
  const char* kind_;
  ImagePixels image_;
};

bool TooLarge(std::int64_t w, std::int64_t h) {
  return w <= 0 || h <= 0 || w * h > kMaxImagePixels;
}

}  // namespace

std::unique_ptr<PageSource> OpenPng(const std::filesystem::path& path, std::string* error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    if (error) *error = path.string() + ": not a readable PNG image (" + png.message + ")";
    return nullptr;
  }
  if (TooLarge(png.width, png.height)) {
    png_image_free(&png);
    if (error) *error = path.string() + ": the image is too large to print";
    return nullptr;
  }
  png.format = PNG_FORMAT_RGBA;
  auto px = AllocatePixels(png.width, png.height);
  if (!px || !png_image_finish_read(&png, nullptr, px->data, px->stride, nullptr)) {
    png_image_free(&png);
    if (error) *error = path.string() + ": the PNG image could not be decoded";
    return nullptr;
  }
  // Lay each pixel over white paper; the fourth byte then carries nothing.
  for (std::int64_t i = 0; i < std::int64_t{px->width} * px->height; ++i) {
    std::uint8_t* p = px->data + 4 * i;
    const unsigned a = p[3];
    for (int c = 0; c < 3; ++c)
      p[c] = static_cast<std::uint8_t>((p[c] * a + 255 * (255 - a) + 127) / 255);
    p[3] = 0xFF;
  }
  return std::make_unique<ImageSource>("PNG", ImagePixels{*px, kDefaultImageDpi, kDefaultImageDpi});
}

namespace {

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

double Density(const jpeg_decompress_struct& c, UINT16 v) {
  if (v == 0 || c.density_unit == 0) return kDefaultImageDpi;
  return c.density_unit == 1 ? v : v * 2.54;
}

// Decodes into `px` (allocated here); false with err->message on failure. Kept free of C++
// objects with destructors, since a decoding error jumps out of it.
bool DecodeJpeg(FILE* f, JpegError* err, jpeg_decompress_struct* c, std::optional<RegionPixels>* px,
                bool* too_large) {
  c->err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = JpegExit;
  if (setjmp(err->jump)) return false;
  jpeg_create_decompress(c);
  jpeg_stdio_src(c, f);
  jpeg_read_header(c, TRUE);
  const bool cmyk = c->jpeg_color_space == JCS_CMYK || c->jpeg_color_space == JCS_YCCK;
  c->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBX;
  jpeg_start_decompress(c);
  if (TooLarge(c->output_width, c->output_height)) {
    *too_large = true;
    return false;
  }
  *px = AllocatePixels(c->output_width, c->output_height);
  if (!*px) return false;
  while (c->output_scanline < c->output_height) {
    JSAMPROW row = (*px)->data + static_cast<std::ptrdiff_t>(c->output_scanline) * (*px)->stride;
    jpeg_read_scanlines(c, &row, 1);
    // CMYK files store inverted inks (255 = none); red is what cyan and black leave.
    if (cmyk)
      for (JDIMENSION x = 0; x < c->output_width; ++x) {
        std::uint8_t* p = row + 4 * x;
        const unsigned k = p[3];
        for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(p[i] * k / 255);
        p[3] = 0xFF;
      }
  }
  jpeg_finish_decompress(c);
  return true;
}

}  // namespace

std::unique_ptr<PageSource> OpenJpeg(const std::filesystem::path& path, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (error) *error = path.string() + ": cannot be opened";
    return nullptr;
  }
  JpegError err{};
  jpeg_decompress_struct c{};
  std::optional<RegionPixels> px;
  bool too_large = false;
  const bool ok = DecodeJpeg(f, &err, &c, &px, &too_large);
  const double dpi_x = Density(c, c.X_density), dpi_y = Density(c, c.Y_density);
  jpeg_destroy_decompress(&c);
  std::fclose(f);
  if (!ok || !px) {
    if (error)
      *error = path.string() +
               (too_large ? ": the image is too large to print"
                          : ": not a readable JPEG image (" + std::string(err.message) + ")");
    return nullptr;
  }
  return std::make_unique<ImageSource>("JPEG", ImagePixels{*px, dpi_x, dpi_y});
}

}  // namespace vtx52::engine::sources
