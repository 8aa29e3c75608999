// The largest paper the printer takes, in dots at its finest resolution: the device
// information's maximum extent (value 1009, 0.1 mm) at the best of its resolutions (value 1006).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "vtx52/devinfo.h"

namespace vtx52::devinfo {

struct ExtentDots {
  std::uint32_t width = 0;
  std::uint32_t length = 0;
};

// nullopt when either value is missing or holds no usable number.
inline std::optional<ExtentDots> MaxPaperDots(const DeviceInfo& info) {
  const auto extent = info.Values(1009);
  const auto resolutions = info.Values(1006);
  if (!extent || !resolutions) return std::nullopt;
  const auto width = extent->Word(0), length = extent->Word(1);
  std::uint64_t x_dpi = 0, y_dpi = 0;
  for (std::uint32_t i = 0; i < resolutions->count; ++i) {
    x_dpi = std::max<std::uint64_t>(x_dpi, resolutions->Word(i, 0).value_or(0));
    y_dpi = std::max<std::uint64_t>(y_dpi, resolutions->Word(i, 1).value_or(0));
  }
  if (!width || !length || *width == 0 || *length == 0 || x_dpi == 0 || y_dpi == 0 ||
      x_dpi > 0xFFFF || y_dpi > 0xFFFF)
    return std::nullopt;
  // As the page setup counts dots: R x (v x 1000 / 254) / 1000.
  const auto dots = [](std::uint64_t tenths_mm, std::uint64_t dpi) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(dpi * (tenths_mm * 1000 / 254) / 1000, 0xFFFFFFFFu));
  };
  return ExtentDots{dots(*width, x_dpi), dots(*length, y_dpi)};
}

}  // namespace vtx52::devinfo
