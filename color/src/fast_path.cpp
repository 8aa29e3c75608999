// Shortcuts that give the same output as the full steps: white lines, and matching with
// separation by a cache of results per input colour.
#include "fast_path.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

#include "matching.h"
#include "separation.h"

namespace vtx52::cc {
namespace {

using V = __m128i;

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

// Eight bytes of each of 16 pixels (two pixels a register) into eight rows of 16 bytes: the
// bytes of a pixel pair are interleaved into 16-bit columns, then an 8 × 8 transpose of those
// columns puts byte j of pixels 0-15 in row j.
inline void Transpose16(const std::uint64_t* px, std::uint8_t* const* rows, std::size_t x) {
  V w[8];
  for (int i = 0; i < 8; ++i) {
    const V r = _mm_loadu_si128(reinterpret_cast<const V*>(px + 2 * i));
    w[i] = _mm_unpacklo_epi8(r, _mm_srli_si128(r, 8));
  }
  V t[8], u[8];
  for (int i = 0; i < 4; ++i) {
    t[2 * i] = _mm_unpacklo_epi16(w[2 * i], w[2 * i + 1]);
    t[2 * i + 1] = _mm_unpackhi_epi16(w[2 * i], w[2 * i + 1]);
  }
  for (int h = 0; h < 2; ++h)
    for (int i = 0; i < 2; ++i) {
      u[4 * h + 2 * i] = _mm_unpacklo_epi32(t[4 * h + i], t[4 * h + i + 2]);
      u[4 * h + 2 * i + 1] = _mm_unpackhi_epi32(t[4 * h + i], t[4 * h + i + 2]);
    }
  for (int i = 0; i < 4; ++i) {
    _mm_storeu_si128(reinterpret_cast<V*>(rows[2 * i] + x), _mm_unpacklo_epi64(u[i], u[i + 4]));
    _mm_storeu_si128(reinterpret_cast<V*>(rows[2 * i + 1] + x), _mm_unpackhi_epi64(u[i], u[i + 4]));
  }
}

// 16 bytes at p against the 16 bytes `back` bytes before them, a bit a byte, set where equal.
inline std::uint32_t Same16(const std::uint8_t* p, std::size_t back) {
  return static_cast<std::uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const V*>(p)),
                                       _mm_loadu_si128(reinterpret_cast<const V*>(p - back)))));
}

// Whether the 16 pixels from x all have the colour of the pixel before them: each plane of a
// planar line, or all bytes of an interleaved one, equal to the bytes one pixel back (a
// fourth byte that changes alone only costs the group a look at each pixel).
inline bool Unchanged16(const RgbSource& in, std::size_t x) {
  if (in.step == 1)
    return (Same16(in.red + x, 1) & Same16(in.green + x, 1) & Same16(in.blue + x, 1)) == 0xFFFFu;
  const std::uint8_t* p = in.red + x * in.step;
  std::uint32_t same = 0xFFFFu;
  for (std::size_t i = 0; i < in.step; ++i) same &= Same16(p + 16 * i, in.step);
  return same == 0xFFFFu;
}

// The eight bytes of one pixel word into 16 pixels of each row.
inline void Fill16(std::uint64_t word, std::uint8_t* const* rows, std::size_t x) {
  const V v = _mm_set1_epi64x(static_cast<long long>(word));
  const V pairs = _mm_unpacklo_epi8(v, v);
  const V quads[2] = {_mm_unpacklo_epi16(pairs, pairs), _mm_unpackhi_epi16(pairs, pairs)};
  auto store = [&](int j, V b) { _mm_storeu_si128(reinterpret_cast<V*>(rows[j] + x), b); };
  for (int h = 0; h < 2; ++h) {
    store(4 * h, _mm_shuffle_epi32(quads[h], 0x00));
    store(4 * h + 1, _mm_shuffle_epi32(quads[h], 0x55));
    store(4 * h + 2, _mm_shuffle_epi32(quads[h], 0xAA));
    store(4 * h + 3, _mm_shuffle_epi32(quads[h], 0xFF));
  }
}

}  // namespace

bool ConvertWhiteLine(Mcc4Context& c, const LineSetup& s, const std::uint8_t* src,
                      std::uint8_t* dst) {
  if (s.sharpness != 0 || (s.deviceFlags & kDiagnostics) ||
      (s.processFlags & mcc4::ParamsView::kProcNodeSnap) ||
      (ReplacementActive(s) && ReplacesWhite(s)) || !AllWhite(s, src))
    return false;
  c.inksUsed = 0;
  if (s.deviceFlags == mcc4::kDevCopy8Bit) std::memset(dst, 0, c.planes * s.width);
  return true;
}

bool CanConvertCached(const Mcc4Context& c, const LineSetup& s) {
  return (c.separation == Separation::kStandard || c.separation == Separation::kReplaceAware) &&
         !ReplacementActive(s) && !(s.processFlags & mcc4::ParamsView::kProcNodeSnap) &&
         !(s.deviceFlags & mcc4::kDevLogMatched);
}

RgbSource WorkLine(const Mcc4Context& c) {
  const std::uint8_t* red = c.rgb.data();
  return {red, red + c.capacity, red + 2 * c.capacity, 1};
}

RgbSource InputLine(const LineSetup& s, const std::uint8_t* src) {
  if (s.inputFormat == mcc4::kInputPlanar || s.inputFormat == mcc4::kInputPlanarAlt)
    return {src, src + s.width, src + 2 * s.width, 1};
  const std::size_t step = s.inputFormat == mcc4::kInputRgb ? 3 : 4;
  return {src, src + 1, src + 2, step};
}

void ConvertCached(Mcc4Context& c, const LineSetup& s, bool match, const RgbSource& line) {
  const InkSetup setup = MakeInkSetup(c, s);
  const std::uint64_t signature = Signature(setup, match);
  if (c.colourCache.empty() || signature != c.colourCacheSignature) {
    c.colourCache.assign(std::size_t{1} << kCacheBits, 0);
    c.colourCacheSignature = signature;
  }
  // The duty bytes of each duty kind as the high word of a pixel; white keeps duty 0.
  std::uint32_t single, mixed;
  std::memcpy(&single, s.single, 4);
  std::memcpy(&mixed, s.mixed, 4);
  const std::uint64_t dutyWord[4] = {0, std::uint64_t{single} << 32, std::uint64_t{mixed} << 32,
                                     std::uint64_t{single} << 32};
  const std::size_t cap = c.capacity, step = line.step;
  const std::uint8_t* red = line.red;
  const std::uint8_t* green = line.green;
  const std::uint8_t* blue = line.blue;
  const std::uint64_t* nodes = c.padded.nodes.data();
  std::uint64_t* cache = c.colourCache.data();
  std::uint64_t* px = c.pixelWords.data();
  std::uint32_t used = 0;
  // The word of the colour at pixel x, converted on its first sight.
  auto keyAt = [&](std::size_t x) {
    const std::size_t i = x * step;
    return static_cast<std::uint32_t>(red[i] | (green[i] << 8) | (blue[i] << 16));
  };
  auto wordAt = [&](std::size_t x) {
    const std::uint32_t key = keyAt(x);
    std::uint64_t& slot = cache[(key * 2654435761u) >> (32 - kCacheBits)];
    if (static_cast<std::uint32_t>(slot & 0x1FFFFFF) != (key | kValid)) {
      Rgb m{static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(key >> 8),
            static_cast<std::uint8_t>(key >> 16)};
      if (match) m = Interpolate(nodes, c.gamma, m.r, m.g, m.b);
      slot = Pack(key, SeparatePixel(setup, m.r, m.g, m.b));
    }
    used |= static_cast<std::uint32_t>(slot >> 27) & 15u;
    return (slot >> 32) | dutyWord[(slot >> 25) & 3u];
  };
  // Pixel words (four inks, then four duties) go to the ink and duty planes group by group.
  std::uint8_t* ink = c.separated.data();
  std::uint8_t* duty = c.duty.data();
  std::uint8_t* const rows[8] = {ink,  ink + cap,  ink + 2 * cap,  ink + 3 * cap,
                                 duty, duty + cap, duty + 2 * cap, duty + 3 * cap};
  auto spread = [&](std::size_t x) {
    for (int j = 0; j < 8; ++j) rows[j][x] = static_cast<std::uint8_t>(px[x] >> (8 * j));
  };
  const std::size_t n = s.width;
  std::uint64_t word = 0;
  std::size_t x = 0;
  if (n != 0) px[0] = word = wordAt(0), spread(0), x = 1;
  std::uint32_t key = n != 0 ? keyAt(0) : 0;
  // Pixel x, looked up again only when its colour is not the one before it.
  auto take = [&](std::size_t x) {
    const std::uint32_t k = keyAt(x);
    if (k != key) key = k, word = wordAt(x);
    px[x] = word;
  };
  for (; x + 16 <= n; x += 16) {
    if (Unchanged16(line, x)) {
      Fill16(word, rows, x);
      continue;
    }
    for (int i = 0; i < 16; ++i) take(x + i);
    Transpose16(px + x, rows, x);
  }
  for (; x < n; ++x) take(x), spread(x);
  c.inksUsed |= used;
}

}  // namespace vtx52::cc
