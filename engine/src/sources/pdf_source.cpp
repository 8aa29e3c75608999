// PDF pages through poppler, rendered one region at a time at the device resolution.
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <memory>
#include <mutex>
#include <vector>

#include "sources.h"

namespace vtx52::engine::sources {

namespace {

// poppler reports problems through one process-wide callback; keep them off the terminal.
void QuietDebug(const std::string&, void*) {}

class PdfSource : public PageSource {
 public:
  explicit PdfSource(std::unique_ptr<poppler::document> doc) : doc_(std::move(doc)) {
    pages_.resize(static_cast<std::size_t>(doc_->pages()));
    renderer_.set_render_hint(poppler::page_renderer::antialiasing, false);
    renderer_.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer_.set_image_format(poppler::image::format_argb32);
    renderer_.set_paper_color(0xFFFFFFFF);
  }
  const char* format() const override { return "PDF"; }
  int page_count() const override { return static_cast<int>(pages_.size()); }

  PageSize page_size(int index) const override {
    const poppler::page* p = Page(index);
    if (!p) return {};
    const poppler::rectf r = p->page_rect(poppler::crop_box);
    const bool turned =
        p->orientation() == poppler::page::landscape || p->orientation() == poppler::page::seascape;
    return turned ? PageSize{r.height(), r.width()} : PageSize{r.width(), r.height()};
  }

  std::optional<RegionPixels> RenderRegion(int index, double dpi_x, double dpi_y, RECTL region,
                                           std::string* error) override {
    const poppler::page* p = Page(index);
    if (!p) {
      if (error) *error = "page " + std::to_string(index + 1) + " cannot be read";
      return std::nullopt;
    }
    auto img = std::make_shared<poppler::image>(
        renderer_.render_page(p, dpi_x, dpi_y, region.left, region.top, region.right - region.left,
                              region.bottom - region.top));
    if (!img->is_valid() || img->width() != region.right - region.left ||
        img->height() != region.bottom - region.top) {
      if (error) *error = "page " + std::to_string(index + 1) + " could not be rendered";
      return std::nullopt;
    }
    RegionPixels out;
    out.data = reinterpret_cast<std::uint8_t*>(img->data());
    out.stride = img->bytes_per_row();
    out.width = img->width();
    out.height = img->height();
    SwizzleToRgbx(out);
    out.owner = std::move(img);
    return out;
  }

 private:
  const poppler::page* Page(int index) const {
    if (index < 0 || index >= page_count()) return nullptr;
    auto& slot = pages_[static_cast<std::size_t>(index)];
    if (!slot) slot.reset(doc_->create_page(index));
    return slot.get();
  }

  // poppler's 32-bit pixels are blue, green, red, alpha in memory; the surfaces want red first.
  static void SwizzleToRgbx(RegionPixels& px) {
    for (std::int32_t y = 0; y < px.height; ++y) {
      std::uint8_t* row = px.data + static_cast<std::ptrdiff_t>(y) * px.stride;
      for (std::int32_t x = 0; x < px.width; ++x) {
        std::uint8_t* p = row + 4 * x;
        const std::uint8_t b = p[0];
        p[0] = p[2];
        p[2] = b;
        p[3] = 0xFF;
      }
    }
  }

  std::unique_ptr<poppler::document> doc_;
  mutable std::vector<std::unique_ptr<poppler::page>> pages_;
  poppler::page_renderer renderer_;
};

}  // namespace

std::unique_ptr<PageSource> OpenPdf(const std::filesystem::path& path, std::string* error) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { poppler::set_debug_error_function(QuietDebug, nullptr); });
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path.string()));
  if (!doc) {
    if (error) *error = path.string() + ": not a readable PDF document";
    return nullptr;
  }
  if (doc->is_locked()) {
    if (error) *error = path.string() + ": the PDF document is password protected";
    return nullptr;
  }
  if (doc->pages() < 1) {
    if (error) *error = path.string() + ": the PDF document has no pages";
    return nullptr;
  }
  return std::make_unique<PdfSource>(std::move(doc));
}

}  // namespace vtx52::engine::sources
