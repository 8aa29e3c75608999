// Parameter records for the colour correction tests.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vtx52/mcc4.h"

namespace vtx52::cc::testing {

using Record = std::array<std::uint8_t, mcc4::kParamsSize>;

// Four planes, error diffusion, media type 1 with its duty, matching on, RGB 3 bytes a pixel.
inline Record DefaultRecord(std::uint32_t width) {
  Record r{};
  mcc4::ParamsView p(r.data());
  p.set_planeCount(4);
  p.set_gammaSelect(2);
  p.set_halftoneMethod(2);
  p.set_mediaCode(1);
  p.set_matchingMode(0);
  p.set_matchingVariant(1);
  p.set_width(width);
  p.set_height(1);
  p.set_inputFormat(mcc4::kInputRgb);
  return r;
}

// Caller-supplied duty bytes (black, cyan, magenta, yellow) for both duty sets.
inline void SetDuty(Record& r, std::uint8_t single, std::uint8_t mixed) {
  mcc4::ParamsView p(r.data());
  p.set_deviceFlags(p.deviceFlags() | mcc4::kDevCallerDuty | mcc4::kDevCallerMixedDuty);
  for (int i = 0; i < 4; ++i) p.set_singleDuty(i, single), p.set_mixedDuty(i, mixed);
}

inline std::vector<std::uint8_t> Pixels(std::initializer_list<std::array<std::uint8_t, 3>> px) {
  std::vector<std::uint8_t> v;
  for (const auto& p : px) v.insert(v.end(), p.begin(), p.end());
  return v;
}

}  // namespace vtx52::cc::testing
