// Engine surfaces, palettes and the per-thread last error.
#include <cstring>
#include <new>
#include <vector>

#include "surface_impl.h"
#include "vtx52/engine/engine.h"

namespace vtx52::engine {

namespace {
// Each thread has its own error code. EngSetLastError writes it and EngGetLastError reads it back.
// Nothing in this file clears it on success, so a caller should read it only after a null or false
// return.
thread_local std::uint32_t last_error = 0;
// Source of SURFOBJ::iUniq: the first surface created gets 1 and each later surface gets the next
// number.
std::uint32_t next_uniq = 1;

// The record behind an HPALETTE. EngCreatePalette refuses any mode other than PAL_INDEXED or
// PAL_RGB, and colors is filled only for indexed palettes.
struct Palette {
  std::uint32_t mode = 0;
  std::vector<std::uint32_t> colors;
};
}  // namespace

void EngSetLastError(std::uint32_t error) {
  last_error = error;
}
std::uint32_t EngGetLastError() {
  return last_error;
}

HSURF EngCreateBitmap(SIZEL size, std::int32_t stride, std::uint32_t format, std::uint32_t flags,
                      void* bits) {
  (void)flags;  // every surface is top-down
  // Only 32bpp and 1bpp surfaces with a positive width and height are accepted.
  if (size.cx <= 0 || size.cy <= 0 || (format != BMF_32BPP && format != BMF_1BPP)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The shortest row that holds a line of pixels is 4 bytes per pixel at 32bpp, or one bit per
  // pixel rounded up to whole bytes at 1bpp. For a width of 10 that is 40 bytes, or (10+7)/8 = 2
  // bytes.
  const std::uint64_t min_stride =
      format == BMF_32BPP ? 4ull * size.cx : (static_cast<std::uint64_t>(size.cx) + 7) / 8;
  // The product is taken in 64 bits, so a large stride times height cannot wrap. The limit on the
  // next line keeps the result within the 32-bit cjBits; for example, stride 40 and height 20
  // gives 800.
  const std::uint64_t bytes = static_cast<std::uint64_t>(stride) * size.cy;
  if (stride <= 0 || static_cast<std::uint64_t>(stride) < min_stride || bytes > 0x7FFFFFFFull) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* s = new (std::nothrow) detail::Surface;
  if (!s) return nullptr;
  // With no caller buffer the surface allocates and zeroes its own, which EngDeleteSurface frees.
  // A caller's buffer is used as it is and is never freed here.
  if (!bits) {
    s->owned = new (std::nothrow) std::uint8_t[bytes];
    if (!s->owned) {
      delete s;
      EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    std::memset(s->owned, 0, bytes);
    bits = s->owned;
  }
  SURFOBJ& so = s->so;
  // FromObject follows this back-pointer from a SURFOBJ to the record's hooks, banding flag and
  // band origin.
  so.hsurf = s;
  so.sizlBitmap = size;
  so.cjBits = static_cast<std::uint32_t>(bytes);
  so.pvBits = bits;
  // pvScan0 equals pvBits and lDelta is the positive stride, so row 0 starts at the beginning of
  // the buffer.
  so.pvScan0 = bits;
  so.lDelta = stride;
  so.iUniq = next_uniq++;
  so.iBitmapFormat = format;
  return s;
}

// Copies the device's dhpdev into the SURFOBJ and keeps the hook mask that SurfaceHooks later
// reports.
bool EngAssociateSurface(HSURF surface, HDEV hdev, std::uint32_t hooks) {
  auto* s = detail::FromHandle(surface);
  auto* dev = static_cast<EngineDevice*>(hdev);
  if (!s || !dev) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  s->so.hdev = hdev;
  s->so.dhpdev = dev->dhpdev;
  s->hooks = hooks;
  return true;
}

bool EngMarkBandingSurface(HSURF surface) {
  auto* s = detail::FromHandle(surface);
  if (!s) return false;
  s->banding = true;
  return true;
}

bool EngDeleteSurface(HSURF surface) {
  auto* s = detail::FromHandle(surface);
  if (!s) return false;
  // For a caller-supplied buffer owned is null, and delete[] of null does nothing.
  delete[] s->owned;
  delete s;
  return true;
}

// The SURFOBJ inside the record is handed out directly. There is no lock count, and
// EngUnlockSurface does nothing.
SURFOBJ* EngLockSurface(HSURF surface) {
  auto* s = detail::FromHandle(surface);
  return s ? &s->so : nullptr;
}
void EngUnlockSurface(SURFOBJ*) {}

// For a null SURFOBJ these helpers report 0, false or a default POINTL, and setting a band origin
// is ignored.
std::uint32_t SurfaceHooks(const SURFOBJ* so) {
  const auto* s = detail::FromObject(so);
  return s ? s->hooks : 0;
}
bool IsBandingSurface(const SURFOBJ* so) {
  const auto* s = detail::FromObject(so);
  return s && s->banding;
}
void SetBandOrigin(SURFOBJ* so, POINTL origin) {
  if (auto* s = detail::FromObject(so)) s->band_origin = origin;
}
POINTL BandOrigin(const SURFOBJ* so) {
  const auto* s = detail::FromObject(so);
  return s ? s->band_origin : POINTL{};
}
void FillSurface(SURFOBJ* so, std::uint8_t value) {
  // All cjBits bytes are filled, including any row padding past the pixel width.
  if (so && so->pvBits) std::memset(so->pvBits, value, so->cjBits);
}

// An indexed palette copies count colors, and colors may be null only when count is 0. An RGB
// palette keeps no colors, so PaletteSize reports 0 for it.
HPALETTE EngCreatePalette(std::uint32_t mode, std::uint32_t count, const std::uint32_t* colors) {
  if (mode != PAL_INDEXED && mode != PAL_RGB) return nullptr;
  if (mode == PAL_INDEXED && count > 0 && !colors) return nullptr;
  auto* p = new (std::nothrow) Palette;
  if (!p) return nullptr;
  p->mode = mode;
  if (mode == PAL_INDEXED) p->colors.assign(colors, colors + count);
  return p;
}
bool EngDeletePalette(HPALETTE palette) {
  delete static_cast<Palette*>(palette);
  // Returns false only for a null handle.
  return palette != nullptr;
}
std::uint32_t PaletteMode(HPALETTE palette) {
  return palette ? static_cast<Palette*>(palette)->mode : 0;
}
std::uint32_t PaletteSize(HPALETTE palette) {
  return palette ? static_cast<std::uint32_t>(static_cast<Palette*>(palette)->colors.size()) : 0;
}

}  // namespace vtx52::engine
