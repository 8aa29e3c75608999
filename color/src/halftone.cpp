// Halftoning of the separated line into one bit a pixel: ordered dither, serpentine error
// diffusion, and the joint diffusion of cyan and magenta.
//
// Each kernel writes one byte a pixel (0 or 1) into a scratch row that is packed into bits at
// the end, so both scan directions share one packing step. The diffusion kernels are built
// once per direction so that the inner loop carries no direction test. Two planes or more of a
// four-plane line, and cyan and magenta of the joint method, go through the four-lane pass
// (quad_diffusion.cpp); the kernel here takes a plane that is alone in its line.
#include "halftone.h"

#include <bit>
#include <cstring>

#include "quad_diffusion.h"

namespace vtx52::cc {
namespace {

static_assert(std::endian::native == std::endian::little, "dot packing reads bytes as words");

constexpr std::int32_t kFull = 255 * 4096;
constexpr std::int32_t kHalf = 128 * 4096;

struct PlaneIo {
  const std::uint8_t* ink;
  const std::uint8_t* duty;
  std::uint8_t* dots;  // one byte a pixel, cleared
};

// A plane's error row: entry i at base[i × stride].
struct ErrorRow {
  std::int32_t* base;
  std::size_t stride;
  std::int32_t& operator[](std::size_t i) const { return base[i * stride]; }
};

// Ink scaled by duty, in 1/4096 units.
inline std::int32_t Value(std::uint32_t inkTimesDuty) {
  return static_cast<std::int32_t>(inkTimesDuty * 4096u / 255u);
}

// Eight dot bytes to one output byte, pixel 0 in bit 7; spare bits of the last byte stay 0.
void PackDots(const std::uint8_t* dots, std::size_t n, std::uint8_t* bits) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, dots + i, 8);
    bits[i >> 3] = static_cast<std::uint8_t>((x * 0x8040201008040201ull) >> 56);
  }
  if (i < n) {
    std::uint64_t x = 0;
    std::memcpy(&x, dots + i, n - i);
    bits[i >> 3] = static_cast<std::uint8_t>((x * 0x8040201008040201ull) >> 56);
  }
}

void DitherPlane(const PlaneIo& io, std::size_t n, const std::uint8_t* matrix,
                 std::uint32_t lineNumber) {
  const std::uint8_t* row = matrix + (lineNumber % 16) * 16;
  for (std::size_t x = 0; x < n; ++x) {
    // x / 255 as (x + (x >> 8) + 1) >> 8, exact for x up to 255 × 255, in 16 bits so that the
    // loop vectorises.
    const auto id = static_cast<std::uint16_t>(io.ink[x] * io.duty[x]);
    const auto d = static_cast<std::uint16_t>((id + (id >> 8) + 1) >> 8);
    io.dots[x] = (d == 255) | (d > row[x & 15]);
  }
}

// The carries of one plane along a line (see diffusion.h for where each share goes).
struct Carry {
  std::int32_t next = 0, rem1 = 0, rem2 = 0, below1 = 0, below2 = 0, back1 = 0;
  void Take(ErrorRow row, std::size_t at, const ShareRow& sh, std::int32_t e) {
    row[at] = below2 + back1 + sh.back2;
    below2 = below1, below1 = sh.below, back1 = sh.back1, next = sh.next;
    rem2 = rem1, rem1 = e % 4096;
  }
  void Finish(ErrorRow row, std::size_t n, bool ltr) const {
    row[ltr ? n : 3] = below2 + back1;
    row[ltr ? n + 1 : 2] = below1;
  }
};

// Pixels without ink, under a zero row entry, while only remainders below one unit are
// carried: such a pixel gets no dot, passes no share and hands its remainder on unchanged, so
// a run of them only swaps the two remainders. The first two still clear the row entries of
// the pixels two back; later ones find those entries already 0. Returns the next pixel.
template <bool kLtr>
std::size_t SkipQuiet(const PlaneIo& io, ErrorRow row, std::size_t n, std::size_t s, Carry& c) {
  std::size_t k = 0;
  for (; s < n; ++s, ++k) {
    const std::size_t p = kLtr ? s : n - 1 - s;
    if ((io.ink[p] * io.duty[p]) != 0 || row[p + 2] != 0) break;
    if (k < 2) row[kLtr ? p : p + 4] = 0;
  }
  c.below2 = c.below1 = c.back1 = c.next = 0;
  if (k & 1) std::swap(c.rem1, c.rem2);
  return s;
}

template <bool kLtr>
void DiffusePlane(const PlaneIo& io, std::size_t n, ErrorRow row, const ShareRow* shares) {
  Carry c;
  std::size_t s = 0;
  while (s < n) {
    const std::size_t p = kLtr ? s : n - 1 - s;
    const std::uint32_t id = io.ink[p] * io.duty[p];
    if (id == 0 && (row[p + 2] | c.next | c.below1 | c.below2 | c.back1) == 0) {
      s = SkipQuiet<kLtr>(io, row, n, s, c);
      continue;
    }
    std::int32_t e = Value(id) + c.next + c.rem2 + row[p + 2];
    const bool dot = e >= kHalf;
    io.dots[p] = dot;
    e -= dot ? kFull : 0;
    c.Take(row, kLtr ? p : p + 4, shares[static_cast<std::uint32_t>(e >> 12) & 255u], e);
    ++s;
  }
  c.Finish(row, n, kLtr);
}

// The planes that the four-lane pass takes: cyan and magenta of the joint method with the
// planes beside them, or any two inked planes or more. The pass writes their output rows
// itself. Returns the planes written.
std::uint32_t DiffuseFour(Mcc4Context& c, std::size_t n, bool ltr, std::uint8_t* dst) {
  const std::uint32_t used = c.inksUsed & 15u;
  const bool joint = c.halftone == Halftone::kJoint && (used & 3u);
  if (!joint && std::popcount(used) < 2) return 0;
  const std::uint32_t kept = used | (joint ? 3u : 0u);
  QuadPlanes q{};
  q.rows = c.halftoneRows.data();
  for (int k = 0; k < 4; ++k) {
    const int j = kQuadLane[k];
    q.ink[j] = &c.separated[k * c.capacity], q.duty[j] = &c.duty[k * c.capacity];
    q.keep[j] = kept & (1u << k);
    q.bits[j] = q.keep[j] ? dst + k * ((n + 7) / 8) : nullptr;
  }
  DiffuseQuad(c, q, n, ltr, joint);
  return kept;
}

ErrorRow RowOf(Mcc4Context& c, int k) {
  if (c.planes == 4) return {&c.halftoneRows[kQuadLane[k]], 4};
  return {&c.halftoneRows[k * c.rowStride], 1};
}

}  // namespace

void HalftoneLine(Mcc4Context& c, const LineSetup& s, std::uint8_t* dst) {
  const std::size_t n = s.width, rowBytes = (n + 7) / 8;
  if (n == 0) return;
  const bool ltr = (s.lineNumber & 1) == 0;
  const ShareRow* shares = c.wholeShares.data();
  auto io = [&](int k) {
    std::uint8_t* dots = &c.dots[k * (c.capacity + 8)];
    std::memset(dots, 0, n);
    return PlaneIo{&c.separated[k * c.capacity], &c.duty[k * c.capacity], dots};
  };
  const std::uint32_t quad =
      c.planes == 4 && c.halftone != Halftone::kDither ? DiffuseFour(c, n, ltr, dst) : 0;
  std::uint32_t written = 0;
  for (int k = 0; k < c.planes; ++k) {
    if (!(c.inksUsed & (1u << k)) || (quad & (1u << k))) continue;
    const PlaneIo p = io(k);
    if (c.halftone == Halftone::kDither)
      DitherPlane(p, n, c.dither + 256 * k, s.lineNumber);
    else if (ltr)
      DiffusePlane<true>(p, n, RowOf(c, k), shares);
    else
      DiffusePlane<false>(p, n, RowOf(c, k), shares);
    written |= 1u << k;
  }
  for (int k = 0; k < c.planes; ++k)
    if (written & (1u << k)) PackDots(&c.dots[k * (c.capacity + 8)], n, dst + k * rowBytes);
}

std::int32_t& ErrorRowEntry(Mcc4Context& c, int plane, std::size_t i) {
  return RowOf(c, plane)[i];
}

}  // namespace vtx52::cc
