// Matching of the RGB work line to the printer's RGB through the matching table.
#include "matching.h"

#include "diffusion.h"

namespace vtx52::cc {
namespace {

// The replacement scan never looks past this many entries, whatever replaceCount says.
constexpr std::uint32_t kMaxReplaceEntries = 65535;
constexpr int kMarkedDuty = 165;

// 16-level quantiser of node snapping: the nearest node value, halves upward.
inline int SnapNode(std::int32_t t) {
  // t is in 1/4096 units and nodes are 0, 17, …, 255; 69632 is 17 × 4096. For t = 100 × 4096,
  // (409600 + 34816) / 69632 = 6, node 102; exactly 8.5 × 4096 snaps up to 17.
  if (t < 34816) return 0;       // below 8.5 × 4096
  if (t >= 1009664) return 255;  // at or above 246.5 × 4096
  return 17 * ((t + 34816) / 69632);
}

}  // namespace

// Entries are scanned in order and only those with both 0x10 and 0x01 set in byte 0 take part;
// bytes 1–3 are compared, bytes 4–6 replace, and the first match wins.
bool ReplacePixel(Mcc4Context& c, const LineSetup& s, std::size_t x, std::uint8_t& r,
                  std::uint8_t& g, std::uint8_t& b) {
  const std::uint32_t count =
      s.replaceCount < kMaxReplaceEntries ? s.replaceCount : kMaxReplaceEntries;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = s.replaceList + i * mcc4::kReplaceEntrySize;
    if ((e[0] & 0x11) != 0x11 || e[1] != r || e[2] != g || e[3] != b) continue;
    r = e[4], g = e[5], b = e[6];
    c.replaced = 1;
    c.lastReplaceIndex = static_cast<int>(i);
    if (e[0] & 0x02)
      for (int p = 0; p < 4; ++p) c.duty[p * c.capacity + x] = kMarkedDuty;
    return true;
  }
  return false;
}

// Works in place on the three RGB planes. The previous colour is cached, so a run of equal pixels
// is interpolated once; starting at −1 forces the first pixel to be computed, and the comparison
// uses the colour after replacement.
void MatchLine(Mcc4Context& c, const LineSetup& s) {
  std::uint8_t* red = c.rgb.data();
  std::uint8_t* green = red + c.capacity;
  std::uint8_t* blue = green + c.capacity;
  const bool replace = (s.replaceMode & 1) && s.replaceCount;
  const std::uint64_t* nodes = c.padded.nodes.data();
  int pr = -1, pg = -1, pb = -1;
  Rgb out{};
  for (std::size_t x = 0; x < s.width; ++x) {
    std::uint8_t r = red[x], g = green[x], b = blue[x];
    if (replace) ReplacePixel(c, s, x, r, g, b);
    if (r != pr || g != pg || b != pb) {
      pr = r, pg = g, pb = b;
      out = Interpolate(nodes, c.gamma, r, g, b);
    }
    red[x] = out.r, green[x] = out.g, blue[x] = out.b;
  }
}

// Each plane diffuses into its own snap error row, then the snapped values index the node grid
// directly; white pixels are left at 255.
void SnapLine(Mcc4Context& c, const LineSetup& s) {
  std::uint8_t* planes[3] = {c.rgb.data(), c.rgb.data() + c.capacity,
                             c.rgb.data() + 2 * c.capacity};
  if ((s.replaceMode & 1) && s.replaceCount)
    for (std::size_t x = 0; x < s.width; ++x)
      ReplacePixel(c, s, x, planes[0][x], planes[1][x], planes[2][x]);
  // Even lines run right to left here, the other way round from halftoning.
  const bool ltr = (s.lineNumber & 1) != 0;
  for (int p = 0; p < 3; ++p) {
    std::uint8_t* px = planes[p];
    // The residue t − node × 4096 is spread on: t = 409600 snapping to 102 leaves −8192, two units
    // below.
    DiffuseLine(&c.snapRows[p * c.rowStride], s.width, ltr, [&](std::size_t x, std::int32_t in) {
      const std::int32_t t = px[x] * 4096 + in;
      const int node = SnapNode(t);
      px[x] = static_cast<std::uint8_t>(node);
      return TableShares(c.errors.exact, t - node * 4096);
    });
  }
  const std::uint64_t* nodes = c.padded.nodes.data();
  for (std::size_t x = 0; x < s.width; ++x) {
    const int r = planes[0][x], g = planes[1][x], b = planes[2][x];
    if ((r & g & b) == 255) continue;
    // Snapped values are multiples of 17, so these divisions are exact node indices.
    const std::uint64_t n = nodes[((b / 17) * 17 + g / 17) * 17 + r / 17];
    planes[0][x] = c.gamma[n & 0xFF];
    planes[1][x] = c.gamma[(n >> 16) & 0xFF];
    planes[2][x] = c.gamma[(n >> 32) & 0xFF];
  }
}

}  // namespace vtx52::cc
