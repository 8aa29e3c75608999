// The record fields one line of conversion reads, taken once at the start of the line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vtx52/mcc4.h"

namespace vtx52::cc {

struct LineSetup {
  std::size_t width = 0;
  std::uint32_t lineNumber = 0;
  std::uint32_t inputFormat = 0;
  std::uint32_t deviceFlags = 0;
  std::uint32_t processFlags = 0;
  std::uint32_t replaceMode = 0;
  std::uint32_t matchingMode = 0;
  std::uint32_t skipMatching = 0;
  std::uint32_t vivid = 0, monoTint = 0, sharpness = 0;
  std::int32_t density[4] = {};  // cyan, magenta, yellow, black
  std::int32_t inkGamma = 0, contrast = 0;
  std::uint8_t single[4] = {}, mixed[4] = {};  // per plane: cyan, magenta, yellow, black
  const std::uint8_t* replaceList = nullptr;
  std::uint32_t replaceCount = 0;

  bool anyDensity() const { return density[0] | density[1] | density[2] | density[3]; }
};

inline LineSetup ReadLineSetup(const mcc4::ParamsView& p) {
  LineSetup s;
  s.width = p.width();
  s.lineNumber = p.lineNumber();
  s.inputFormat = p.inputFormat();
  s.deviceFlags = p.deviceFlags();
  s.processFlags = p.processFlags();
  s.replaceMode = p.replaceMode();
  s.matchingMode = p.matchingMode();
  s.skipMatching = p.skipMatching();
  s.vivid = p.vivid();
  s.monoTint = p.monoTint();
  s.sharpness = p.sharpness();
  s.density[0] = p.densityCyan();
  s.density[1] = p.densityMagenta();
  s.density[2] = p.densityYellow();
  s.density[3] = p.densityBlack();
  s.inkGamma = p.inkGamma();
  s.contrast = p.contrast();
  // Duty bytes are stored black first; planes run cyan, magenta, yellow, black.
  for (int plane = 0; plane < 4; ++plane) {
    s.single[plane] = p.singleDuty((plane + 1) & 3);
    s.mixed[plane] = p.mixedDuty((plane + 1) & 3);
  }
  s.replaceList = p.replaceList();
  s.replaceCount = p.replaceList() ? p.replaceCount() : 0;
  return s;
}

}  // namespace vtx52::cc
