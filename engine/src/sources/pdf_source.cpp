// PDF pages through poppler's cairo renderer. A page is drawn once per resolution into a cairo
// recording; every region is replayed from it, so the page's content is read once and images
// are scaled only for the pixels a region needs, never as a whole page-sized copy.
#include <cairo.h>
#include <poppler-global.h>
#include <poppler.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "sources.h"

namespace vtx52::engine::sources {

namespace {

// cairo's coordinates are fixed-point numbers whose integer part holds 24 bits with its sign;
// a page drawn larger cannot be drawn correctly (far beyond any label's length anyway).
constexpr double kMaxPagePixels = 1 << 23;

// poppler reports problems through one process-wide callback; keep them off the terminal.
void QuietDebug(const std::string&, void*) {}

struct GObjectFree {
  void operator()(void* p) const { g_object_unref(p); }
};
struct RecordingFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Document = std::unique_ptr<PopplerDocument, GObjectFree>;
using Page = std::unique_ptr<PopplerPage, GObjectFree>;
using Recording = std::unique_ptr<cairo_surface_t, RecordingFree>;

std::string Message(GError* e, const char* fallback) {
  std::string text = e && e->message ? e->message : fallback;
  if (e) g_error_free(e);
  return text;
}

// cairo's 32-bit pixels are native-endian words 0xAARRGGBB with premultiplied colour; the
// surfaces want the bytes red, green, blue, 0xFF of the drawing laid on white paper, which is
// each colour plus 255 - alpha. Whole words are worked on, which the compiler vectorises.
void OnPaperToRgbx(RegionPixels& px) {
  // Locals, so that the stores into the pixels cannot be taken to change the loop's bounds.
  const std::int32_t width = px.width, height = px.height;
  const std::ptrdiff_t stride = px.stride;
  std::uint8_t* const data = px.data;
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* row = data + y * stride;
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t* p = row + 4 * x;
      std::uint32_t w;
      std::memcpy(&w, p, 4);
      const std::uint32_t paper = 255 - (w >> 24);
      const std::uint32_t r = ((w >> 16) & 0xFF) + paper, g = ((w >> 8) & 0xFF) + paper,
                          b = (w & 0xFF) + paper;
      if constexpr (std::endian::native == std::endian::little)
        w = 0xFF000000u | b << 16 | g << 8 | r;
      else
        w = r << 24 | g << 16 | b << 8 | 0xFFu;
      std::memcpy(p, &w, 4);
    }
  }
}

// The pixels of a recording that may carry ink, clamped to its extent whatever cairo reports
// for content beyond the page.
RECTL InkOf(cairo_surface_t* recording, const cairo_rectangle_t& extent) {
  double x0 = 0, y0 = 0, w = 0, h = 0;
  cairo_recording_surface_ink_extents(recording, &x0, &y0, &w, &h);
  if (w <= 0 || h <= 0) return {0, 0, 0, 0};
  auto at = [](double v, double limit) {
    return static_cast<std::int32_t>(std::clamp(v, 0.0, limit));
  };
  return {at(std::floor(x0), extent.width), at(std::floor(y0), extent.height),
          at(std::ceil(x0 + w), extent.width), at(std::ceil(y0 + h), extent.height)};
}

class PdfSource : public PageSource {
 public:
  explicit PdfSource(Document doc) : doc_(std::move(doc)) {}
  const char* format() const override { return "PDF"; }
  int page_count() const override { return poppler_document_get_n_pages(doc_.get()); }

  PageSize page_size(int index) const override {
    Page p(index >= 0 && index < page_count() ? poppler_document_get_page(doc_.get(), index)
                                              : nullptr);
    if (!p) return {};
    PageSize size;
    poppler_page_get_size(p.get(), &size.width, &size.height);  // rotation applied
    return size;
  }

  std::optional<RECTL> InkBounds(int index, double dpi_x, double dpi_y) override {
    if (!Record(index, dpi_x, dpi_y, nullptr)) return std::nullopt;
    return ink_;
  }

  std::optional<RegionPixels> RenderRegion(int index, double dpi_x, double dpi_y, RECTL region,
                                           std::string* error) override {
    if (!RegionUsable(region, dpi_x, dpi_y, index, error) || !Record(index, dpi_x, dpi_y, error))
      return std::nullopt;
    const bool inked = ink_.left < region.right && region.left < ink_.right &&
                       ink_.top < region.bottom && region.top < ink_.bottom;
    // Plain paper is laid by AllocatePixels; a drawn region is written whole by cairo.
    auto px = AllocatePixels(std::int64_t{region.right} - region.left,
                             std::int64_t{region.bottom} - region.top, !inked);
    if (!px) {
      if (error) *error = "out of memory for a region of page " + std::to_string(index + 1);
      return std::nullopt;
    }
    if (!inked) return px;
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        px->data, CAIRO_FORMAT_ARGB32, px->width, px->height, px->stride);
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, recording_.get(), -region.left, -region.top);
    cairo_paint(cr);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    if (!ok) {
      if (error) *error = "page " + std::to_string(index + 1) + " could not be rendered";
      return std::nullopt;
    }
    OnPaperToRgbx(*px);
    return px;
  }

 private:
  // Draws page `index` at dpi_x x dpi_y into the recording, unless it is already there.
  bool Record(int index, double dpi_x, double dpi_y, std::string* error) {
    if (recording_ && index == recorded_page_ && dpi_x == recorded_dpi_x_ &&
        dpi_y == recorded_dpi_y_)
      return true;
    recording_.reset();
    recorded_page_ = -1;
    Page page(index >= 0 && index < page_count() ? poppler_document_get_page(doc_.get(), index)
                                                 : nullptr);
    if (!page) {
      if (error) *error = "page " + std::to_string(index + 1) + " cannot be read";
      return false;
    }
    double w = 0, h = 0;
    poppler_page_get_size(page.get(), &w, &h);
    const cairo_rectangle_t extent{0, 0, std::ceil(w * dpi_x / 72), std::ceil(h * dpi_y / 72)};
    // Negated, so that a NaN fails as well.
    if (!(dpi_x > 0 && dpi_y > 0 && extent.width <= kMaxPagePixels &&
          extent.height <= kMaxPagePixels)) {
      if (error)
        *error = "page " + std::to_string(index + 1) + " is too large to draw at " +
                 std::to_string(std::lround(dpi_x)) + " x " + std::to_string(std::lround(dpi_y)) +
                 " dpi";
      return false;
    }
    Recording rec(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extent));
    cairo_t* cr = cairo_create(rec.get());
    // Drawn at the device's own scale, so that poppler picks image filters for the real
    // magnification. Shapes keep hard edges (halftoning follows); text is smoothed.
    cairo_scale(cr, dpi_x / 72, dpi_y / 72);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_t* fonts = cairo_font_options_create();
    cairo_font_options_set_antialias(fonts, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, fonts);
    cairo_font_options_destroy(fonts);
    poppler_page_render(page.get(), cr);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (!ok || cairo_surface_status(rec.get()) != CAIRO_STATUS_SUCCESS) {
      if (error) *error = "page " + std::to_string(index + 1) + " could not be rendered";
      return false;
    }
    ink_ = InkOf(rec.get(), extent);
    recording_ = std::move(rec);
    recorded_page_ = index;
    recorded_dpi_x_ = dpi_x;
    recorded_dpi_y_ = dpi_y;
    return true;
  }

  Document doc_;
  Recording recording_;
  int recorded_page_ = -1;
  double recorded_dpi_x_ = 0, recorded_dpi_y_ = 0;
  RECTL ink_{0, 0, 0, 0};
};

}  // namespace

std::unique_ptr<PageSource> OpenPdf(const std::filesystem::path& path, std::string* error) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { poppler::set_debug_error_function(QuietDebug, nullptr); });
  GError* e = nullptr;
  gchar* uri = g_filename_to_uri(std::filesystem::absolute(path).c_str(), nullptr, &e);
  if (!uri) {
    if (error) *error = path.string() + ": " + Message(e, "not a usable file name");
    return nullptr;
  }
  Document doc(poppler_document_new_from_file(uri, nullptr, &e));
  g_free(uri);
  if (!doc) {
    const bool locked = e && g_error_matches(e, POPPLER_ERROR, POPPLER_ERROR_ENCRYPTED);
    Message(e, "");
    if (error)
      *error = path.string() + (locked ? ": the PDF document is password protected"
                                       : ": not a readable PDF document");
    return nullptr;
  }
  if (poppler_document_get_n_pages(doc.get()) < 1) {
    if (error) *error = path.string() + ": the PDF document has no pages";
    return nullptr;
  }
  return std::make_unique<PdfSource>(std::move(doc));
}

}  // namespace vtx52::engine::sources
