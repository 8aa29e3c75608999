// Escapes: the support query and the pass-through data kept with the device.
#include <cstring>
#include <new>

#include "device.h"
#include "vtx52/bytes.h"
#include "vtx52/engine/engine.h"
#include "vtx52/render/driver.h"

namespace {

constexpr std::uint32_t kQueryEscSupport = 8;
constexpr std::uint32_t kPassThrough = 19;
constexpr std::uint32_t kSupportedEscapes[] = {1, 8, 17};
constexpr std::uint32_t kPassThroughHead = 12;
constexpr std::uint32_t kPassThroughMax = 1028;

// Keeps a copy of the pass-through data; nothing reads it yet.
std::uint32_t StorePassThrough(vtx52::render::Device* d, std::uint32_t in_size,
                               const std::uint8_t* in) {
  if (!d || !in || in_size < kPassThroughHead) return 0;
  const std::uint32_t kind = vtx52::LoadLe32(in + 4);
  const std::uint32_t length = vtx52::LoadLe32(in + 8);
  // The length must lie within both the limit and what the caller actually handed in.
  if (kind != 1 || length < 1 || length > kPassThroughMax ||
      std::uint64_t{in_size} < std::uint64_t{kPassThroughHead} + length)
    return 0;
  auto* copy = new (std::nothrow) std::uint8_t[length];
  if (!copy) return 0;
  std::memcpy(copy, in + kPassThroughHead, length);
  const auto rec = vtx52::render::View(d);
  delete[] static_cast<std::uint8_t*>(rec.escapeData());
  rec.set_escapeData(copy);
  rec.set_escapeLength(length);
  return 1;
}

}  // namespace

std::uint32_t DrvEscape(SURFOBJ* so, std::uint32_t escape, std::uint32_t in_size, void* in,
                        std::uint32_t /*out_size*/, void* /*out*/) {
  const auto* bytes = static_cast<const std::uint8_t*>(in);
  if (escape == kQueryEscSupport) {
    if (!bytes || in_size < 4) return 0;
    const std::uint32_t asked = vtx52::LoadLe32(bytes);
    for (std::uint32_t e : kSupportedEscapes)
      if (e == asked) return 1;
    return 0;
  }
  if (escape == kPassThrough)
    return StorePassThrough(vtx52::render::FromSurface(so), in_size, bytes);
  return 0;
}

std::uint32_t DrvDrawEscape(SURFOBJ*, std::uint32_t, CLIPOBJ*, RECTL*, std::uint32_t, void*) {
  return 0xFFFFFFFF;
}
