// Engine brushes and the driver's brush realizations.
#include <cstring>
#include <new>

#include "vtx52/engine/engine.h"

namespace vtx52::engine {

Brush Brush::Solid(std::uint32_t color) {
  Brush b;
  b.iSolidColor = color;
  return b;
}

Brush Brush::Pattern(SURFOBJ* pattern, HDEV hdev, XLATEOBJ* xlate, std::uint32_t hatch) {
  Brush b;
  b.iSolidColor = 0xFFFFFFFF;
  b.pattern_ = pattern;
  b.hdev_ = hdev;
  b.xlate_ = xlate;
  b.hatch_ = hatch;
  return b;
}

Brush::Brush(Brush&& other) noexcept
    : BRUSHOBJ(other),
      pattern_(other.pattern_),
      hdev_(other.hdev_),
      xlate_(other.xlate_),
      hatch_(other.hatch_),
      storage_(other.storage_) {
  other.storage_ = nullptr;
  other.pvRbrush = nullptr;
}

Brush::~Brush() {
  delete[] storage_;
}

void* Brush::Allocate(std::uint32_t size) {
  if (size == 0) return nullptr;
  delete[] storage_;
  storage_ = new (std::nothrow) std::uint8_t[size];
  if (storage_) std::memset(storage_, 0, size);
  pvRbrush = storage_;
  return storage_;
}

// Asks the brush's driver to realize it once; later calls reuse the realization.
void* Brush::Realization() {
  if (pvRbrush) return pvRbrush;
  auto* dev = static_cast<EngineDevice*>(hdev_);
  if (!dev || !pattern_) return nullptr;
  auto realize = dev->table.Get<PFN_DrvRealizeBrush>(INDEX_DrvRealizeBrush);
  if (!realize || !realize(this, nullptr, pattern_, nullptr, xlate_, hatch_)) return nullptr;
  return pvRbrush;
}

// Only engine brushes reach the driver, so the downcasts below are safe.
void* BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* brush, std::uint32_t size) {
  return brush ? static_cast<Brush*>(brush)->Allocate(size) : nullptr;
}
void* BRUSHOBJ_pvGetRbrush(BRUSHOBJ* brush) {
  return brush ? static_cast<Brush*>(brush)->Realization() : nullptr;
}

}  // namespace vtx52::engine
