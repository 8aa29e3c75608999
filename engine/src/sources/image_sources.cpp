// PNG and JPEG pages: one image each, decoded whole at its own resolution; transparent pixels
// are laid over white paper.
#include <sys/stat.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
// jerror.h after jpeglib.h, which it builds on.
#include <jerror.h>
#include <png.h>

#include <algorithm>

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

// Warnings after which libjpeg goes on with pixels it made up (grey areas, smeared blocks): the
// file is damaged, and printing it would waste a label. Bytes left over before a marker count
// too, as damaged entropy data often shows only that way; left-over bytes before the end of the
// image do not, since many writers pad there and every pixel has been decoded by then. An
// unknown JFIF version, a bad colour profile (which is not used) or markers in an unusual order
// leave the pixels whole.
constexpr int kDamageWarnings[] = {
    JWRN_ARITH_BAD_CODE, JWRN_BOGUS_PROGRESSION, JWRN_EXTRANEOUS_DATA, JWRN_HIT_MARKER,
    JWRN_HUFF_BAD_CODE,  JWRN_JPEG_EOF,          JWRN_MUST_RESYNC};
constexpr int kEndOfImage = 0xD9;

void JpegMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  const auto& e = *cinfo->err;
  if (e.msg_code == JWRN_EXTRANEOUS_DATA && e.msg_parm.i[1] == kEndOfImage) return;
  if (std::find(std::begin(kDamageWarnings), std::end(kDamageWarnings), e.msg_code) !=
      std::end(kDamageWarnings))
    JpegExit(cinfo);
}

// True when the file is too short for the size its header declares. Huffman coding spends at
// least one bit on each 8 x 8 block of every scan of a component, so the largest component's
// block count, in bits, is a floor of the data. Arithmetic coding has no such floor; those
// files are bounded by the pixel limit and by the end of their data only.
bool ShorterThanDeclared(const jpeg_decompress_struct& c, std::uintmax_t file_bytes) {
  if (c.arith_code) return false;
  std::uint64_t blocks = 0;
  for (int i = 0; i < c.num_components; ++i)
    blocks = std::max(
        blocks, std::uint64_t{c.comp_info[i].width_in_blocks} * c.comp_info[i].height_in_blocks);
  return blocks / 8 > file_bytes;
}

double Density(const jpeg_decompress_struct& c, UINT16 v) {
  if (v == 0 || c.density_unit == 0) return kDefaultImageDpi;
  return c.density_unit == 1 ? v : v * 2.54;
}

// Decodes into `px` (allocated here); false with err->message on failure. Kept free of C++
// objects with destructors, since a decoding error jumps out of it.
bool DecodeJpeg(FILE* f, std::uintmax_t file_bytes, JpegError* err, jpeg_decompress_struct* c,
                std::optional<RegionPixels>* px, bool* too_large, bool* too_short) {
  c->err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = JpegExit;
  err->mgr.emit_message = JpegMessage;
  if (setjmp(err->jump)) return false;
  jpeg_create_decompress(c);
  jpeg_stdio_src(c, f);
  jpeg_read_header(c, TRUE);
  if (ShorterThanDeclared(*c, file_bytes)) {
    *too_short = true;
    return false;
  }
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
  // The bound needs the size of the file that was opened; other kinds of file get none.
  struct stat st {};
  const bool sized = ::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  const std::uintmax_t file_bytes = sized ? static_cast<std::uintmax_t>(st.st_size) : UINTMAX_MAX;
  JpegError err{};
  jpeg_decompress_struct c{};
  std::optional<RegionPixels> px;
  bool too_large = false, too_short = false;
  const bool ok = DecodeJpeg(f, file_bytes, &err, &c, &px, &too_large, &too_short);
  const auto declared = std::to_string(c.image_width) + " x " + std::to_string(c.image_height);
  const double dpi_x = Density(c, c.X_density), dpi_y = Density(c, c.Y_density);
  jpeg_destroy_decompress(&c);
  std::fclose(f);
  if (!ok || !px) {
    if (error) {
      if (too_large)
        *error = path.string() + ": the image is too large to print";
      else if (too_short)
        *error = path.string() + ": the JPEG image declares " + declared +
                 " pixels, more than its " + std::to_string(file_bytes) + " bytes can hold";
      else
        *error = path.string() + ": not a readable JPEG image (" + std::string(err.message) + ")";
    }
    return nullptr;
  }
  return std::make_unique<ImageSource>("JPEG", ImagePixels{*px, dpi_x, dpi_y});
}

}  // namespace vtx52::engine::sources
