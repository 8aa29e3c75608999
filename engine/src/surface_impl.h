// The engine's own record behind every SURFOBJ it hands out.
#pragma once

#include <cstdint>

#include "vtx52/engine/gdi.h"

namespace vtx52::engine::detail {

struct Surface {
  SURFOBJ so;  // so.hsurf points back at this record
  std::uint8_t* owned = nullptr;
  std::uint32_t hooks = 0;
  bool banding = false;
  POINTL band_origin;
};

inline Surface* FromHandle(HSURF h) {
  return static_cast<Surface*>(h);
}
inline Surface* FromObject(const SURFOBJ* so) {
  return so ? static_cast<Surface*>(so->hsurf) : nullptr;
}

}  // namespace vtx52::engine::detail
