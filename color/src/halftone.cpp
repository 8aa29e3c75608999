// Halftoning of the separated line into one bit a pixel: ordered dither, serpentine error
// diffusion, and the joint diffusion of cyan and magenta.
//
// Each kernel writes one byte a pixel (0 or 1) into a scratch row that is packed into bits at
// the end, so both scan directions share one packing step. The diffusion kernels are built
// once per direction so that the inner loop carries no direction test.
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
  void Take(std::int32_t* row, std::size_t at, const ShareRow& sh, std::int32_t e) {
    row[at] = below2 + back1 + sh.back2;
    below2 = below1, below1 = sh.below, back1 = sh.back1, next = sh.next;
    rem2 = rem1, rem1 = e % 4096;
  }
  void Finish(std::int32_t* row, std::size_t n, bool ltr) const {
    row[ltr ? n : 3] = below2 + back1;
    row[ltr ? n + 1 : 2] = below1;
  }
};

// Pixels without ink, under a zero row entry, while only remainders below one unit are
// carried: such a pixel gets no dot, passes no share and hands its remainder on unchanged, so
// a run of them only swaps the two remainders. The first two still clear the row entries of
// the pixels two back; later ones find those entries already 0. Returns the next pixel.
template <bool kLtr>
std::size_t SkipQuiet(const PlaneIo& io, std::int32_t* row, std::size_t n, std::size_t s,
                      Carry& c) {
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
void DiffusePlane(const PlaneIo& io, std::size_t n, std::int32_t* row, const ShareRow* shares) {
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

// trunc(e × p / 100) for p = 49, 28, 14, 8, from |e| = 100 h + l as h p + floor(l p / 100)
// with the sign put back, which is exact and cheaper than four divisions.
struct PercentTable {
  std::int32_t part[100][4];
  PercentTable() {
    static constexpr int kPercent[4] = {49, 28, 14, 8};
    for (int l = 0; l < 100; ++l)
      for (int k = 0; k < 4; ++k) part[l][k] = l * kPercent[k] / 100;
  }
};
const PercentTable kPercent;

// Pixels of a plane with ink, to choose between the paired and the single kernels.
std::size_t InkedPixels(const std::uint8_t* ink, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t x = 0; x < n; ++x) count += ink[x] != 0;
  return count;
}

inline ShareRow PercentShares(std::int32_t e) {
  const std::int32_t sign = e >> 31;  // 0 or -1
  const auto a = static_cast<std::uint32_t>((e ^ sign) - sign);
  const std::uint32_t h = a / 100, l = a - 100 * h;
  const std::int32_t* p = kPercent.part[l];
  auto put = [&](std::uint32_t v) { return (static_cast<std::int32_t>(v) ^ sign) - sign; };
  return {put(h * 49 + p[0]), put(h * 28 + p[1]), put(h * 14 + p[2]), put(h * 8 + p[3])};
}

// One pixel of one plane of the plain diffusion.
template <bool kLtr>
inline void PlainStep(const PlaneIo& io, std::int32_t* row, std::size_t p, Carry& c,
                      const ShareRow* shares) {
  std::int32_t e = Value(io.ink[p] * io.duty[p]) + c.next + c.rem2 + row[p + 2];
  const bool dot = e >= kHalf;
  io.dots[p] = dot;
  e -= dot ? kFull : 0;
  c.Take(row, kLtr ? p : p + 4, shares[static_cast<std::uint32_t>(e >> 12) & 255u], e);
}

// Two planes in one pass: their error chains are independent, so the processor works on both
// at once instead of waiting on one chain's table lookups.
template <bool kLtr>
void DiffusePair(const PlaneIo& a, const PlaneIo& b, std::size_t n, std::int32_t* rowA,
                 std::int32_t* rowB, const ShareRow* shares) {
  Carry ca, cb;
  for (std::size_t s = 0; s < n; ++s) {
    const std::size_t p = kLtr ? s : n - 1 - s;
    PlainStep<kLtr>(a, rowA, p, ca, shares);
    PlainStep<kLtr>(b, rowB, p, cb, shares);
  }
  ca.Finish(rowA, n, kLtr);
  cb.Finish(rowB, n, kLtr);
}

// One pixel of cyan and magenta together: their sum decides how many dots the pixel gets, and
// a single dot goes to the ink that is further from needing one on its own, so the two avoid
// each other.
template <bool kLtr>
inline void JointStep(const PlaneIo& cy, const PlaneIo& mg, std::int32_t* rowC, std::int32_t* rowM,
                      std::size_t x, Carry& cc, Carry& cm) {
  std::int32_t tc = Value(cy.ink[x] * cy.duty[x]) + cc.next + cc.rem2 + rowC[x + 2];
  std::int32_t tm = Value(mg.ink[x] * mg.duty[x]) + cm.next + cm.rem2 + rowM[x + 2];
  const std::int32_t sum = tc + tm;
  bool dotC = false, dotM = false;
  if (sum >= 383 * 4096) {
    dotC = dotM = true;
  } else if (sum >= kHalf) {
    dotM = tc <= tm ? tc < kHalf : tm >= kHalf;
    dotC = !dotM;
  }
  cy.dots[x] = dotC, mg.dots[x] = dotM;
  tc -= dotC ? kFull : 0;
  tm -= dotM ? kFull : 0;
  cc.Take(rowC, kLtr ? x : x + 4, PercentShares(tc), tc);
  cm.Take(rowM, kLtr ? x : x + 4, PercentShares(tm), tm);
}

template <bool kLtr>
void JointPlanes(const PlaneIo& cy, const PlaneIo& mg, std::size_t n, std::int32_t* rowC,
                 std::int32_t* rowM) {
  Carry cc, cm;
  for (std::size_t s = 0; s < n; ++s)
    JointStep<kLtr>(cy, mg, rowC, rowM, kLtr ? s : n - 1 - s, cc, cm);
  cc.Finish(rowC, n, kLtr);
  cm.Finish(rowM, n, kLtr);
}

// The planes that the four-lane pass takes: cyan and magenta of the joint method with the
// planes beside them, or any two inked planes or more. Returns the planes written.
template <typename Io, typename Row>
std::uint32_t DiffuseFour(Mcc4Context& c, std::size_t n, bool ltr, Io&& io, Row&& row) {
  const std::uint32_t used = c.inksUsed & 15u;
  const bool joint = c.halftone == Halftone::kJoint && (used & 3u);
  if (!joint && std::popcount(used) < 2) return 0;
  static constexpr int kJointOrder[4] = {0, 2, 1, 3};  // cyan and magenta in lanes 0 and 2
  static constexpr int kPlainOrder[4] = {0, 1, 2, 3};
  const int* order = joint ? kJointOrder : kPlainOrder;
  const std::uint32_t kept = used | (joint ? 3u : 0u);
  QuadPlanes q{};
  for (int j = 0; j < 4; ++j) {
    const int k = order[j];
    q.keep[j] = kept & (1u << k);
    const PlaneIo p =
        q.keep[j] ? io(k) : PlaneIo{&c.separated[k * c.capacity], &c.duty[k * c.capacity], nullptr};
    q.ink[j] = p.ink, q.duty[j] = p.duty, q.row[j] = row(k), q.dots[j] = p.dots;
  }
  DiffuseQuad(c, q, n, ltr, joint);
  return kept;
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
  auto row = [&](int k) { return &c.halftoneRows[k * c.rowStride]; };
  // A plane with ink on at least half the line goes into a shared pass.
  auto dense = [&](int k) {
    return (c.inksUsed & (1u << k)) && 2 * InkedPixels(&c.separated[k * c.capacity], n) >= n;
  };
  std::uint32_t written = 0;
  int first = 0;
  if (c.planes == 4 && c.halftone == Halftone::kDiffusion) {
    written = DiffuseFour(c, n, ltr, io, row);
    first = c.halftone == Halftone::kJoint ? 2 : 0;
  } else if (c.halftone == Halftone::kJoint) {
    first = 2;
    if (c.inksUsed & 3) {
      const PlaneIo cy = io(0), mg = io(1);
      if (ltr)
        JointPlanes<true>(cy, mg, n, row(0), row(1));
      else
        JointPlanes<false>(cy, mg, n, row(0), row(1));
      written |= 3;
    }
  }
  for (int k = first; c.halftone != Halftone::kDither && k + 1 < c.planes; k += 2) {
    if ((written & (3u << k)) || !dense(k) || !dense(k + 1)) continue;
    const PlaneIo a = io(k), b = io(k + 1);
    if (ltr)
      DiffusePair<true>(a, b, n, row(k), row(k + 1), shares);
    else
      DiffusePair<false>(a, b, n, row(k), row(k + 1), shares);
    written |= 3u << k;
  }
  for (int k = first; k < c.planes; ++k) {
    if (!(c.inksUsed & (1u << k)) || (written & (1u << k))) continue;
    const PlaneIo p = io(k);
    if (c.halftone == Halftone::kDither)
      DitherPlane(p, n, c.dither + 256 * k, s.lineNumber);
    else if (ltr)
      DiffusePlane<true>(p, n, row(k), shares);
    else
      DiffusePlane<false>(p, n, row(k), shares);
    written |= 1u << k;
  }
  for (int k = 0; k < c.planes; ++k)
    if (written & (1u << k)) PackDots(&c.dots[k * (c.capacity + 8)], n, dst + k * rowBytes);
}

}  // namespace vtx52::cc
