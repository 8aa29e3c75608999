// Device creation, completion, reset and release.
#include <algorithm>
#include <cstring>
#include <new>

#include "device.h"
#include "job_settings.h"
#include "vtx52/engine/engine.h"
#include "vtx52/render/driver.h"

namespace vtx52::render {

namespace {

using namespace engine;

// DEVINFO and the device palette for colour or monochrome output.
bool FillDevInfo(Device* d, bool mono, DEVINFO& di) {
  // Starts from a zeroed DEVINFO. Monochrome output gets a two-entry indexed palette, black then
  // white, with 1-bit dithering. Colour output gets an RGB palette with halftone and colour
  // dithering.
  di = DEVINFO{};
  HPALETTE palette = nullptr;
  if (mono) {
    static constexpr std::uint32_t kBlackWhite[2] = {0x000000, 0xFFFFFF};
    di.flGraphicsCaps = GCAPS_MONO_DITHER;
    di.iDitherFormat = BMF_1BPP;
    palette = EngCreatePalette(PAL_INDEXED, 2, kBlackWhite);
  } else {
    di.flGraphicsCaps = GCAPS_HALFTONE | GCAPS_COLOR_DITHER;
    di.iDitherFormat = 5;
    palette = EngCreatePalette(PAL_RGB, 0, nullptr);
  }
  // When no palette can be made, the record's current palette stays as it was and the caller gives
  // up on the device.
  if (!palette) return false;
  const auto rec = View(d);
  // The record owns one palette at a time: a new one replaces and deletes the old, and
  // ReleaseDevice deletes whichever is stored last.
  if (rec.palette()) EngDeletePalette(rec.palette());
  rec.set_palette(palette);
  di.hpalDefault = palette;
  return true;
}

void InitRecord(Device* d, void* printer) {
  const auto rec = View(d);
  const auto dm = rec.devmode();
  rec.WriteName();
  rec.set_orientation(dm.dmOrientation());
  const std::uint32_t rotate = dm.rotate180();
  // Portrait takes rotate180 as it is, and landscape inverts it. For example, in landscape a
  // rotate180 of 0 gives brushFlip 1, and any nonzero value gives 0.
  rec.set_brushFlip(dm.dmOrientation() == 1 ? static_cast<std::int32_t>(rotate)
                                            : static_cast<std::int32_t>(rotate == 0));
  // One band until DrvEnableSurface works out the real band count from the page and the printer
  // data.
  rec.set_bandCount(1);
  rec.set_printer(printer);
  std::memcpy(rec.paper().data(), dm.paper().data(), kPaperRecordSize);
  const auto& s = GetDriverServices();
  std::optional<std::uint32_t> ignore;
  if (s.read_dword) ignore = s.read_dword(printer, "APGI_BSTRETCHMODEIGNOREFLAG");
  // An absent or unreadable stored flag counts as 0.
  rec.set_stretchModeIgnore(ignore.value_or(0));
}

}  // namespace

void ReleaseDevice(Device* d) {
  if (!d) return;
  const auto rec = View(d);
  // escapeData is held as a byte array from new[], so it is freed with delete[]. A null pointer
  // makes this a no-op.
  delete[] static_cast<std::uint8_t*>(rec.escapeData());
  if (rec.palette()) EngDeletePalette(rec.palette());
  delete d;
}

}  // namespace vtx52::render

using namespace vtx52::render;
using namespace vtx52::engine;

DHPDEV DrvEnablePDEV(const std::uint8_t* devmode, const char16_t* /*log_address*/,
                     std::uint32_t pattern_count, HSURF* patterns, std::uint32_t gdiinfo_size,
                     GDIINFO* gdiinfo, std::uint32_t devinfo_size, DEVINFO* devinfo, HDEV /*hdev*/,
                     const char16_t* /*device_name*/, void* printer) {
  // The driver supplies no fill patterns, so each handle the engine offers is cleared.
  if (patterns)
    for (std::uint32_t i = 0; i < pattern_count; ++i) patterns[i] = nullptr;
  // The nothrow form lets an allocation failure be reported through EngSetLastError instead of as
  // an exception.
  auto* d = new (std::nothrow) Device{};
  if (!d) {
    EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const auto rec = View(d);
  GDIINFO gi;
  DEVINFO di;
  // The settings are built straight into the record's own devmode, and the geometry comes from
  // that record. Nothing else is stored yet at this point, so a plain delete undoes the
  // allocation.
  if (!BuildJobSettings(devmode, printer, DevmodeSpan(rec.devmode().data(), vtx52::kDevmodeSize)) ||
      !FillGdiInfo(rec.devmode(), gi)) {
    delete d;
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  InitRecord(d, printer);
  if (!FillDevInfo(d, rec.devmode().monochrome() == 1, di)) {
    ReleaseDevice(d);
    return nullptr;
  }
  // Bands start as the whole page. pageExtent is the page length in the banding direction: the
  // vertical resolution in portrait, the horizontal one in landscape. DrvStartBanding places the
  // first landscape band at pageExtent minus bandWidth.
  const bool portrait = rec.orientation() == 1;
  d->page_width = gi.ulHorzRes;
  d->page_height = gi.ulVertRes;
  rec.set_bandWidth(gi.ulHorzRes);
  rec.set_bandHeight(gi.ulVertRes);
  rec.set_pageExtent(portrait ? gi.ulVertRes : gi.ulHorzRes);
  // Only as many bytes as the caller's buffer holds are copied, so a smaller GDIINFO receives a
  // prefix.
  if (gdiinfo) std::memcpy(gdiinfo, &gi, std::min<std::size_t>(gdiinfo_size, sizeof gi));
  if (devinfo) std::memcpy(devinfo, &di, std::min<std::size_t>(devinfo_size, sizeof di));
  return d;
}

void DrvCompletePDEV(DHPDEV pdev, HDEV hdev) {
  // The engine's device handle is needed later, when DrvEnableSurface associates the banding
  // surface with it.
  if (auto* d = FromPdev(pdev)) View(d).set_engineDevice(hdev);
}

void DrvDisablePDEV(DHPDEV pdev) {
  auto* d = FromPdev(pdev);
  if (!d) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  // The transform is closed while the record it points at still exists.
  CloseTransform(d);
  ReleaseDevice(d);
}

int DrvResetPDEV(DHPDEV old_pdev, DHPDEV new_pdev) {
  auto* from = FromPdev(old_pdev);
  auto* to = FromPdev(new_pdev);
  if (!from || !to || from == to) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto a = View(from);
  const auto b = View(to);
  // State flags, transform, counters and overlay commands move to the new device. Its later
  // DrvStartDoc then sees the job-started flag and carries on with the open document instead of
  // starting a new job.
  b.set_stateFlags(a.stateFlags());
  b.set_transform(a.transform());
  b.set_pageCounter(a.pageCounter());
  b.set_pagesSinceCut(a.pagesSinceCut());
  const auto carried = a.overlayAndCommands();
  std::copy(carried.begin(), carried.end(), b.overlayAndCommands().begin());
  // Without a transform there is nothing to rebind.
  if (!a.transform()) return 1;
  // The transform must never reach the old record once it is released: point it at the new
  // one, or, when the transform library cannot, open a fresh one there. The carried job-start
  // flag keeps the fresh job start from sending a second job header.
  const auto& s = GetDriverServices();
  // After a successful rebind the old record forgets the transform, so releasing the old device
  // does not close a transform the new one now owns.
  if (s.rebind_transform && s.rebind_transform(a.transform(), Span(to))) {
    a.set_transform(nullptr);
    return 1;
  }
  // Otherwise the transform is closed through the old record, which clears it there. The copied
  // pointer is dropped from the new record, and a fresh transform is opened on the new record,
  // which runs a job start.
  CloseTransform(from);
  b.set_transform(nullptr);
  return OpenTransform(to) ? 1 : 0;
}
