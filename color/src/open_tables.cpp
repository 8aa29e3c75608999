// Tables a context builds when it opens: duty, density, ink gamma, tint and error shares.
#include "open_tables.h"

#include <algorithm>
#include <cmath>

namespace vtx52::cc {
namespace {

// Pairs a media code with its duty bytes; LookUpMediaDuty scans the rows in order and returns the
// first row whose code matches.
struct DutyRow {
  std::uint32_t mediaCode;
  MediaDuty duty;
};
// Keys 0x010R00TT: R is 2 for 1200-dpi printing, TT the media type.
constexpr DutyRow kMediaDutyTable[] = {
    {0x00000001, {{165, 165, 165, 165}, {127, 127, 127, 127}}},
    {0x00000002, {{191, 114, 114, 114}, {89, 89, 89, 89}}},
    {0x00000004, {{165, 165, 165, 165}, {127, 127, 127, 127}}},
    {0x01010001, {{216, 216, 216, 216}, {178, 178, 178, 178}}},
    {0x01020001, {{204, 204, 204, 204}, {165, 165, 165, 165}}},
    {0x01010002, {{165, 165, 165, 165}, {140, 140, 140, 140}}},
    {0x01020002, {{153, 153, 153, 153}, {127, 127, 127, 127}}},
    {0x01010005, {{165, 165, 165, 165}, {127, 127, 127, 127}}},
    {0x01020005, {{165, 165, 165, 165}, {127, 127, 127, 127}}},
};

constexpr std::int8_t kTints[8][3] = {{0, 0, 0},   {0, 0, 0},    {30, -30, -30}, {10, -20, 30},
                                      {-20, 0, 0}, {-20, 30, 0}, {20, 20, -30},  {30, 0, -20}};

// The whole part q of an error by its table index n: a negative whole error loses one unit.
int WholePart(int n) {
  // Index 0 and index 255 both give 0, so q runs from -127 to 127. For example, n = 127 gives 127,
  // n = 128 gives -127, and n = 200 gives -55.
  return n < 128 ? n : n - 255;
}

}  // namespace

std::optional<MediaDuty> LookUpMediaDuty(std::uint32_t mediaCode, bool plainInk) {
  for (const DutyRow& row : kMediaDutyTable) {
    if (row.mediaCode != mediaCode) continue;
    MediaDuty d = row.duty;
    if (plainInk)
      for (int ink = 1; ink < 4; ++ink) d.mixed[ink] = static_cast<std::uint8_t>(d.mixed[ink] - 64);
    return d;
  }
  return std::nullopt;
}

Table DensityTable(std::int32_t density) {
  Table t{};
  for (int i = 0; i < 256; ++i) {
    // The 64-bit product keeps any int32 density from overflowing. A density below -100 makes
    // every entry 0. For example, density 50 at i = 200 gives 150 × 200 / 100 = 300, which is
    // clamped to 255.
    const std::int64_t v = (static_cast<std::int64_t>(density) + 100) * i / 100;
    t[i] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
  }
  return t;
}

Table InkGammaTable(std::int32_t inkGamma) {
  Table t{};
  const double exponent = (100.0 - inkGamma) / 100.0;
  // The loop starts at 1 so that entry 0 stays at its zero start, since 0 raised to a negative
  // exponent is infinite. For inkGamma 50 the exponent is 0.5, and i = 64 gives trunc(0.501 × 255)
  // = 127.
  for (int i = 1; i < 256; ++i) {
    const double v = std::trunc(std::pow(i / 255.0, exponent) * 255.0);
    t[i] = std::isfinite(v) ? static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)) : 255;
  }
  return t;
}

std::array<std::int8_t, 3> TintOffsets(std::uint32_t tintSelect) {
  // Any select above 7 uses row 0, the same as 0.
  const std::uint32_t i = tintSelect <= 7 ? tintSelect : 0;
  return {kTints[i][0], kTints[i][1], kTints[i][2]};
}

void BuildErrorTables(ErrorWeightTables& t) {
  static constexpr int kWhole[4] = {500, 277, 145, 78};
  static constexpr int kExact[4] = {2048, 1136, 592, 320};
  for (int n = 0; n < 256; ++n) {
    const int q = WholePart(n);
    const int sign = q < 0 ? -1 : 1;
    for (int s = 0; s < 4; ++s) {
      // The magnitude is truncated and then the sign is put back, scaled to 4096 per whole unit.
      // For example, n = 200 (q = -55) with share 1 gives -(55 × 277 / 1000) = -15, stored as
      // -61440. The exact table keeps q × kExact untruncated.
      t.whole[s][n] = sign * ((sign * q) * kWhole[s] / 1000) * 4096;
      t.exact[s][n] = q * kExact[s];
    }
  }
}

PaddedLut PadLut(const std::uint8_t* lut) {
  PaddedLut p;
  p.nodes.resize(17 * 17 * 17);
  for (int k = 0; k < 17; ++k)
    for (int j = 0; j < 17; ++j)
      for (int i = 0; i < 17; ++i) {
        // The 16-node input gets a 17th node on each axis that repeats node 15. The three channel
        // bytes are packed into fields 16 bits apart, at bits 0, 16 and 32 of each node.
        const int si = std::min(i, 15), sj = std::min(j, 15), sk = std::min(k, 15);
        const std::uint8_t* n = lut + ((sk * 16 + sj) * 16 + si) * 3;
        p.nodes[(k * 17 + j) * 17 + i] =
            std::uint64_t{n[0]} | (std::uint64_t{n[1]} << 16) | (std::uint64_t{n[2]} << 32);
      }
  return p;
}

}  // namespace vtx52::cc
