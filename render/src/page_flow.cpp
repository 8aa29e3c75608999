// Documents, pages and bands: the engine's calls mapped onto the command transform's codes.
#include <algorithm>

#include "device.h"
#include "vtx52/command/transform.h"
#include "vtx52/engine/engine.h"
#include "vtx52/render/driver.h"

namespace vtx52::render {

namespace {

using namespace engine;

using Dm = DevmodeView;

// A stored overlay type is used only when it names printing with a form (operations 2, 3):
// anything else would turn the job into a recording or print without the form.
bool UsableOverlayType(std::uint32_t v) {
  const std::uint32_t op = v & Dm::kOverlayOperationMask;
  return (v & Dm::kOverlayInUse) && (op == Dm::kOverlayOpPrint || op == Dm::kOverlayOpPrintMask);
}

void ResolveOverlayMode(Device* d) {
  const auto dm = View(d).devmode();
  const auto mode = static_cast<std::uint32_t>(dm.overlayMode());
  if (!(mode & Dm::kOverlayInUse)) return;
  if ((mode & Dm::kOverlayOperationMask) == Dm::kOverlayOpRecord) {
    dm.set_overlayMode(static_cast<std::int32_t>(Dm::kOverlayRecord));
    return;
  }
  const auto& s = GetDriverServices();
  std::optional<std::uint32_t> stored;
  if (s.read_dword) stored = s.read_dword(View(d).printer(), "APGI_DWOVERLAYTYPE");
  const std::uint32_t resolved = stored && UsableOverlayType(*stored)
                                     ? *stored
                                     : Dm::kOverlayPrintMask | (mode & Dm::kOverlayDeleteAfterRead);
  dm.set_overlayMode(static_cast<std::int32_t>(resolved));
  dm.set_overlayVariant(dm.overlayVariant() == 1 ? 1 : 2);
}

// Runs a code; a failure closes the transform, so later entries of the document fail too.
bool Run(Device* d, std::int32_t code) {
  const auto& s = GetDriverServices();
  if (s.exec_transform && s.exec_transform(View(d).transform(), code)) return true;
  CloseTransform(d);
  return false;
}

void SetFlag(Device* d, std::uint32_t flag) {
  View(d).set_stateFlags(View(d).stateFlags() | flag);
}

// A device that took over a document at a device reset carries the document's transform, whose
// job start has run: its form is half recorded, or read (perhaps deleted) and sent, and colour
// correction is open. It serves until the document ends; starting the job again would throw the
// recording away or look for a form that is gone.
bool CarriesOpenDocument(Device* d) {
  const auto rec = View(d);
  return rec.transform() && (rec.stateFlags() & (vtx52::DeviceRecordView::kStateJobStarted |
                                                 vtx52::DeviceRecordView::kStateDocEnded)) ==
                                vtx52::DeviceRecordView::kStateJobStarted;
}

Device* WithTransform(SURFOBJ* so) {
  auto* d = FromSurface(so);
  return d && View(d).transform() ? d : nullptr;
}

}  // namespace

int CloseTransform(Device* d) {
  const auto rec = View(d);
  void* context = rec.transform();
  if (!context) return 1;
  rec.set_transform(nullptr);
  const auto& s = GetDriverServices();
  return s.close_transform ? s.close_transform(context) : 1;
}

bool OpenTransform(Device* d) {
  const auto rec = View(d);
  const auto& s = GetDriverServices();
  void* context = s.open_transform ? s.open_transform(Span(d), rec.printer()) : nullptr;
  if (!context) return false;
  rec.set_transform(context);
  return Run(d, vtx52::command::kJobStart);
}

}  // namespace vtx52::render

using namespace vtx52::render;
using namespace vtx52::engine;

int DrvStartDoc(SURFOBJ* so, const char16_t* /*doc_name*/, std::uint32_t /*job_id*/) {
  auto* d = FromSurface(so);
  if (!d) return 0;
  const auto rec = View(d);
  ResolveOverlayMode(d);
  rec.set_pixels(so->pvBits);
  if (CarriesOpenDocument(d)) return 1;
  CloseTransform(d);
  const std::uint32_t ended =
      vtx52::DeviceRecordView::kStateJobStarted | vtx52::DeviceRecordView::kStateDocEnded;
  if ((rec.stateFlags() & ended) == ended) rec.set_stateFlags(rec.stateFlags() & ~ended);
  if (!OpenTransform(d)) return 0;
  SetFlag(d, vtx52::DeviceRecordView::kStateJobStarted);
  return 1;
}

int DrvStartPage(SURFOBJ* so) {
  auto* d = WithTransform(so);
  if (!d) return 0;
  // After a device reset the engine may go on with pages directly; take this surface's pixels.
  View(d).set_pixels(so->pvBits);
  if (!Run(d, vtx52::command::kPageStart)) return 0;
  SetFlag(d, vtx52::DeviceRecordView::kStatePageStarted);
  return 1;
}

int DrvSendPage(SURFOBJ* so) {
  auto* d = WithTransform(so);
  if (!d) return 0;
  View(d).set_bandNumber(1);
  if (!Run(d, vtx52::command::kBand)) return 0;
  FillSurface(so, 0xFF);
  return 1;
}

int DrvStartBanding(SURFOBJ* so, POINTL* origin) {
  auto* d = WithTransform(so);
  if (!d || !origin) return 0;
  const auto rec = View(d);
  rec.set_bandNumber(0);
  const bool portrait = rec.orientation() == 1;
  *origin = portrait ? POINTL{0, 0}
                     : POINTL{static_cast<std::int32_t>(rec.pageExtent() - rec.bandWidth()), 0};
  FillSurface(so, 0xFF);
  SetFlag(d, vtx52::DeviceRecordView::kStateBandingStarted);
  return 1;
}

int DrvNextBand(SURFOBJ* so, POINTL* origin) {
  auto* d = WithTransform(so);
  if (!d || !origin) return 0;
  const auto rec = View(d);
  const std::uint32_t n = rec.bandNumber() + 1;
  rec.set_bandNumber(n);
  if (n > rec.bandCount()) {
    *origin = {-1, -1};
    rec.set_bandNumber(0);
    return 1;
  }
  if (rec.orientation() == 1) {
    *origin = {0, static_cast<std::int32_t>(std::int64_t{rec.bandHeight()} * n)};
  } else {
    const std::int64_t x = std::int64_t{rec.pageExtent()} - (std::int64_t{n} + 1) * rec.bandWidth();
    *origin = {static_cast<std::int32_t>(std::max<std::int64_t>(0, x)), 0};
  }
  if (!Run(d, vtx52::command::kBand)) return 0;
  FillSurface(so, 0xFF);
  SetFlag(d, vtx52::DeviceRecordView::kStateBandSent);
  return 1;
}

int DrvEndDoc(SURFOBJ* so, std::uint32_t /*flags*/) {
  auto* d = WithTransform(so);
  if (!d) return 0;
  const auto& s = GetDriverServices();
  const bool ended =
      s.exec_transform && s.exec_transform(View(d).transform(), vtx52::command::kJobEnd);
  const int closed = CloseTransform(d);
  const auto rec = View(d);
  rec.set_pageCounter(0);
  rec.set_pagesSinceCut(0);
  SetFlag(d, vtx52::DeviceRecordView::kStateDocEnded);
  // A job whose end could not be written is reported, not passed off as printed.
  return ended && closed ? 1 : 0;
}
