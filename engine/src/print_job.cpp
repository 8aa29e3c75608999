// The engine's document loop: device, surface, document, pages, bands, release.
#include "vtx52/engine/print_job.h"

#include "band_painter.h"
#include "vtx52/engine/engine.h"

namespace vtx52::engine {

namespace {

// Version passed to the driver's enable entry point.
constexpr std::uint32_t kEngineVersion = 0x20000;
// Number of pattern handles offered to DrvEnablePDEV; the array starts zeroed.
constexpr std::uint32_t kPatternSlots = 6;

// The driver's device and surface for one document, released in reverse order.
class DriverSession {
 public:
  // Steps run in a fixed order: enable the PDEV, complete it, probe dithering, enable and lock the
  // surface. Any failure stops the chain, leaving later members null, which pdev() and surface()
  // report and the destructor tolerates.
  DriverSession(const DriverTable& table, const PrintOptions& o) : table_(table) {
    // device_ is handed to the driver as its device handle; Brush::Realization casts that handle
    // back and looks up DrvRealizeBrush in this table, so it must be filled before enabling.
    device_.table = table;
    HSURF patterns[kPatternSlots] = {};
    auto enable = table.Get<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
    if (!enable) return;
    pdev_ = enable(o.devmode, nullptr, kPatternSlots, patterns, sizeof facts.gdi, &facts.gdi,
                   sizeof facts.dev, &facts.dev, &device_, u"VTX52", o.printer);
    if (!pdev_) return;
    device_.dhpdev = pdev_;
    if (auto complete = table.Get<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV))
      complete(pdev_, &device_);
    if (auto dither = table.Get<PFN_DrvDitherColor>(INDEX_DrvDitherColor)) {
      std::uint32_t out = 0;
      // Colour 0 is dithered once only to learn whether the driver answers DCR_HALFTONE.
      facts.halftone = dither(pdev_, 0, 0, &out) == DCR_HALFTONE;
    }
    if (auto surface = table.Get<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface))
      surface_ = surface(pdev_);
    if (surface_) {
      so_ = EngLockSurface(surface_);
      facts.banding = IsBandingSurface(so_);
      // For a banding surface this bitmap size is the size of one band.
      facts.band = so_->sizlBitmap;
    }
  }
  // Releases in reverse order of creation: unlock, disable the surface, then the PDEV.
  ~DriverSession() {
    if (so_) EngUnlockSurface(so_);
    if (surface_)
      if (auto f = table_.Get<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)) f(pdev_);
    if (pdev_)
      if (auto f = table_.Get<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)) f(pdev_);
  }
  DriverSession(const DriverSession&) = delete;
  DriverSession& operator=(const DriverSession&) = delete;

  DHPDEV pdev() const { return pdev_; }
  SURFOBJ* surface() const { return so_; }
  DeviceFacts facts;

 private:
  // A copy, so the destructor can look up the disable functions however long the caller's table
  // lives.
  DriverTable table_;
  EngineDevice device_;
  DHPDEV pdev_ = nullptr;
  HSURF surface_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

// Draws one page band by band (or whole, then sends it); false when the driver fails.
bool PrintPage(const DriverTable& table, SURFOBJ* so, BandPainter& painter, int page) {
  // DrvStartPage comes before any painting of the page.
  auto start_page = table.Get<PFN_DrvStartPage>(INDEX_DrvStartPage);
  if (!start_page || !start_page(so)) return false;
  if (!IsBandingSurface(so)) {
    auto send = table.Get<PFN_DrvSendPage>(INDEX_DrvSendPage);
    // The whole page is painted at origin (0, 0); DrvSendPage is called only if painting
    // succeeded.
    return painter.Paint(page, {0, 0}) && send && send(so);
  }
  auto start = table.Get<PFN_DrvStartBanding>(INDEX_DrvStartBanding);
  auto next = table.Get<PFN_DrvNextBand>(INDEX_DrvNextBand);
  POINTL origin;
  if (!start || !next || !start(so, &origin)) return false;
  // The driver hands out each band's origin and ends the page with (-1, -1); each band is painted
  // at its origin before the next one is asked for.
  while (origin.x != -1 || origin.y != -1) {
    if (!painter.Paint(page, origin)) return false;
    if (!next(so, &origin)) return false;
  }
  return true;
}

}  // namespace

PrintResult PrintDocument(PFN_DrvEnableDriver enable_driver, PageSource& source,
                          const PrintOptions& options, DeviceFacts* facts) {
  PrintResult result;
  DRVENABLEDATA data;
  if (!enable_driver || !enable_driver(kEngineVersion, sizeof data, &data)) {
    result.error = "the rendering driver could not be enabled";
    return result;
  }
  const DriverTable table{data.pdrvfn, data.c};
  // The session lives until return, so the surface and PDEV are released only after DrvEndDoc.
  DriverSession session(table, options);
  if (!session.pdev()) {
    result.error = "the rendering driver refused the job settings";
    return result;
  }
  // Facts are copied even when the surface later fails, so callers can still inspect the device.
  if (facts) *facts = session.facts;
  SURFOBJ* so = session.surface();
  if (!so) {
    result.error = "the rendering driver could not create its banding surface";
    return result;
  }
  BandPainter painter(table, so, source, session.facts, options);
  auto start_doc = table.Get<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
  auto end_doc = table.Get<PFN_DrvEndDoc>(INDEX_DrvEndDoc);
  if (!start_doc || !end_doc || !start_doc(so, options.document_name.c_str(), 0)) {
    result.error = "the printer commands for the job start could not be made";
    return result;
  }
  const int count = source.page_count();
  for (int page = 0; page < count; ++page) {
    // The callback gets a 1-based page number and the total.
    if (options.on_page) options.on_page(page + 1, count);
    if (!PrintPage(table, so, painter, page)) {
      // The painter's own message is preferred over the generic one.
      result.error = painter.error().empty()
                         ? "page " + std::to_string(page + 1) + " could not be printed"
                         : painter.error();
      // The document is still closed after a failed page; its result is ignored, and result.pages
      // counts only finished pages.
      end_doc(so, 0);
      return result;
    }
    ++result.pages;
  }
  if (!end_doc(so, 0)) {
    result.error = "the printer commands for the job end could not be written";
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace vtx52::engine
