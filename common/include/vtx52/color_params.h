// The colour correction parameters that the job settings record carries at byte 488 and that
// open the colour correction parameter record: one layout for both records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vtx52/record_fields.h"

namespace vtx52 {

inline constexpr std::size_t kColorParamsSize = 96;

// The fields of the colour parameter block at byte `At` of the record that `Base` views.
// Densities, ink gamma and contrast are signed percentages; every other field is an unsigned
// selector or flag (vivid is on only at 1, sharpness selects a kernel 1 to 3).
template <class Base, std::size_t At>
class ColorParamFields : public Base {
 public:
  using Base::Base;

  VTX52_FIELD(u32, planeCount, At + 0)
  VTX52_FIELD(u32, replaceMode, At + 4)
  static constexpr std::uint32_t kReplaceColors = 0x1;  // colour replacement during matching
  static constexpr std::uint32_t kReplaceHeadShading = 0x4;
  VTX52_FIELD(i32, densityCyan, At + 8)
  VTX52_FIELD(i32, densityMagenta, At + 12)
  VTX52_FIELD(i32, densityYellow, At + 16)
  VTX52_FIELD(i32, densityBlack, At + 20)
  VTX52_FIELD(i32, inkGamma, At + 24)
  VTX52_FIELD(i32, contrast, At + 28)
  VTX52_FIELD(u32, matchingMode, At + 32)
  VTX52_FIELD(u32, matchingVariant, At + 36)
  VTX52_FIELD(u32, gammaSelect, At + 40)
  VTX52_FIELD(u32, halftoneMethod, At + 44)
  VTX52_FIELD(u32, mediaCode, At + 48)
  VTX52_FIELD(u32, skipMatching, At + 52)
  VTX52_FIELD(u32, monoTint, At + 56)
  VTX52_FIELD(u32, tintSelect, At + 60)
  VTX52_FIELD(u32, vivid, At + 64)
  VTX52_FIELD(u32, sharpness, At + 68)
  // Four single bytes at 72, read only by the command library.
  static constexpr std::size_t k_colorBytes72 = At + 72;
  VTX52_FIELD(u32, matchingOverride, At + 76)
  VTX52_FIELD(u32, processFlags, At + 80)
  static constexpr std::uint32_t kProcNodeSnap = 0x1;  // snap to table nodes by error diffusion
  static constexpr std::uint32_t kProcPlainInk = 0x2;  // plain under-colour, no total ink limit
  static constexpr std::size_t k_colorParamsEnd = At + kColorParamsSize;
};

}  // namespace vtx52
