// Shortcuts that give the same output as the full steps: white lines, and matching with
// separation by a cache of results per input colour.
#include "fast_path.h"

#include <algorithm>
#include <cstring>

#include "matching.h"
#include "separation.h"

namespace vtx52::cc {
namespace {

constexpr std::uint32_t kDiagnostics =
    mcc4::kDevDumpPlanes | mcc4::kDevLogInput | mcc4::kDevLogMatched | mcc4::kDevLogSeparated;

bool ReplacementActive(const LineSetup& s) {
  return (s.replaceMode & 1) && s.replaceCount;
}

bool ReplacesWhite(const LineSetup& s) {
  for (std::uint32_t i = 0; i < s.replaceCount && i < 65535; ++i) {
    const std::uint8_t* e = s.replaceList + i * mcc4::kReplaceEntrySize;
    if ((e[0] & 0x11) == 0x11 && (e[1] & e[2] & e[3]) == 255) return true;
  }
  return false;
}

bool AllWhite(const LineSetup& s, const std::uint8_t* src) {
  const std::size_t n = s.width;
  if (s.inputFormat == mcc4::kInputRgbx) {
    for (std::size_t x = 0; x < n; ++x)
      if ((src[4 * x] & src[4 * x + 1] & src[4 * x + 2]) != 255) return false;
    return true;
  }
  const std::size_t bytes = 3 * n;  // three-byte pixels or three planes
  std::size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    std::uint64_t v;
    std::memcpy(&v, src + i, 8);
    if (v != ~std::uint64_t{0}) return false;
  }
  for (; i < bytes; ++i)
    if (src[i] != 255) return false;
  return true;
}

// Cache slots: low word the colour | valid | duty kind << 25 | ink bits << 27, high word the
// four inks.
constexpr int kCacheBits = 14;
constexpr std::uint64_t kValid = 1u << 24;
constexpr std::size_t kLongRun = 32;  // runs filled with memset

std::uint64_t Pack(std::uint32_t key, const InkPixel& px) {
  const std::uint32_t bits =
      (px.ink[0] ? 1u : 0u) | (px.ink[1] ? 2u : 0u) | (px.ink[2] ? 4u : 0u) | (px.ink[3] ? 8u : 0u);
  std::uint32_t inks;
  std::memcpy(&inks, px.ink, 4);
  return key | kValid | (std::uint64_t{px.duty} << 25) | (std::uint64_t{bits} << 27) |
         (std::uint64_t{inks} << 32);
}

// Everything of the line's settings that the cached results depend on.
std::uint64_t Signature(const InkSetup& k, bool match) {
  return (std::uint64_t{static_cast<std::uint32_t>(k.contrast ? k.contrastSource : 0)} << 32) |
         (match << 0) | (k.anyDensity << 1) | ((k.inkGamma != nullptr) << 2) |
         (k.underColour << 3) | (k.plainAlways << 4) | (k.inkLimit << 5) |
         (std::uint64_t{k.pureBlack} << 8);
}

// Sets `run` bytes to v. Short runs are written eight bytes at a time and may spill into the
// pixels after the run (never past `room`, the rest of the line): those belong to later runs,
// which are written afterwards, or are white pixels, whose duty no step reads.
inline void Fill(std::uint8_t* p, std::size_t run, std::size_t room, std::uint8_t v) {
  if (run >= kLongRun) {
    std::memset(p, v, run);
    return;
  }
  const std::uint64_t pattern = 0x0101010101010101ull * v;
  std::size_t i = 0;
  for (; i < run && i + 8 <= room; i += 8) std::memcpy(p + i, &pattern, 8);
  for (; i < run; ++i) p[i] = v;
}

}  // namespace

bool ConvertWhiteLine(Mcc4Context& c, const LineSetup& s, const std::uint8_t* src,
                      std::uint8_t* dst) {
  if (s.sharpness != 0 || (s.deviceFlags & kDiagnostics) ||
      (s.processFlags & mcc4::kProcNodeSnap) || (ReplacementActive(s) && ReplacesWhite(s)) ||
      !AllWhite(s, src))
    return false;
  c.inksUsed = 0;
  if (s.deviceFlags == mcc4::kDevCopy8Bit) std::memset(dst, 0, c.planes * s.width);
  return true;
}

bool CanConvertCached(const Mcc4Context& c, const LineSetup& s) {
  return (c.separation == Separation::kStandard || c.separation == Separation::kReplaceAware) &&
         !ReplacementActive(s) && !(s.processFlags & mcc4::kProcNodeSnap) &&
         !(s.deviceFlags & mcc4::kDevLogMatched);
}

void ConvertCached(Mcc4Context& c, const LineSetup& s, bool match) {
  const InkSetup setup = MakeInkSetup(c, s);
  const std::uint64_t signature = Signature(setup, match);
  if (c.colourCache.empty() || signature != c.colourCacheSignature) {
    c.colourCache.assign(std::size_t{1} << kCacheBits, 0);
    c.colourCacheSignature = signature;
  }
  const std::size_t cap = c.capacity;
  const std::uint8_t* red = c.rgb.data();
  const std::uint8_t* green = red + cap;
  const std::uint8_t* blue = green + cap;
  std::uint8_t* ink = c.separated.data();
  std::uint8_t* duty = c.duty.data();
  const std::uint64_t* nodes = c.padded.nodes.data();
  std::uint64_t* cache = c.colourCache.data();
  std::uint32_t used = 0;
  std::size_t x = 0;
  while (x < s.width) {
    const std::uint32_t key = red[x] | (green[x] << 8) | (blue[x] << 16);
    std::uint64_t& slot = cache[(key * 2654435761u) >> (32 - kCacheBits)];
    if (static_cast<std::uint32_t>(slot & 0x1FFFFFF) != (key | kValid)) {
      Rgb m{red[x], green[x], blue[x]};
      if (match) m = Interpolate(nodes, c.gamma, m.r, m.g, m.b);
      slot = Pack(key, SeparatePixel(setup, m.r, m.g, m.b));
    }
    const std::uint64_t cur = slot;
    // The run of this colour gets the same inks and duty.
    std::size_t end = x + 1;
    while (end < s.width && red[end] == red[x] && green[end] == green[x] && blue[end] == blue[x])
      ++end;
    const std::size_t run = end - x;
    const unsigned kind = static_cast<unsigned>(cur >> 25) & 3u;
    const std::uint8_t* d = kind == kMixedDuty ? s.mixed : s.single;
    used |= static_cast<std::uint32_t>(cur >> 27) & 15u;
    for (int k = 0; k < 4; ++k) {
      Fill(&ink[k * cap + x], run, s.width - x, static_cast<std::uint8_t>(cur >> (32 + 8 * k)));
      if (kind != kNoDuty) Fill(&duty[k * cap + x], run, s.width - x, d[k]);
    }
    x = end;
  }
  c.inksUsed |= used;
}

}  // namespace vtx52::cc
