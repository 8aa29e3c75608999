// Halftoning of the separated line into one bit a pixel: ordered dither, serpentine error
// diffusion, and the joint diffusion of cyan and magenta.
#include "halftone.h"

#include <cstring>

#include "diffusion.h"

namespace vtx52::cc {
namespace {

constexpr std::int32_t kFull = 255 * 4096;
constexpr std::int32_t kHalf = 128 * 4096;

struct PlaneIo {
  const std::uint8_t* ink;
  const std::uint8_t* duty;
  std::uint8_t* bits;  // a row of (width + 7) / 8 bytes, cleared by the caller
};

inline void SetBit(std::uint8_t* bits, std::size_t x) {
  bits[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
}

// Ink scaled by duty, in 1/4096 units.
inline std::int32_t Value(const PlaneIo& io, std::size_t x) {
  return static_cast<std::int32_t>(io.ink[x] * io.duty[x] * 4096u / 255u);
}

void DitherPlane(const PlaneIo& io, std::size_t n, const std::uint8_t* matrix,
                 std::uint32_t lineNumber) {
  const std::uint8_t* row = matrix + (lineNumber % 16) * 16;
  for (std::size_t x = 0; x < n; ++x) {
    const unsigned d = io.ink[x] * io.duty[x] / 255u;
    if (d == 255 || d > row[x % 16]) SetBit(io.bits, x);
  }
}

void DiffusePlane(const PlaneIo& io, std::size_t n, std::int32_t* row, bool ltr,
                  const ErrorWeightTables& t) {
  DiffuseLine(row, n, ltr, [&](std::size_t x, std::int32_t in) {
    std::int32_t e = Value(io, x) + in;
    if (e >= kHalf) {
      SetBit(io.bits, x);
      e -= kFull;
    }
    return TableShares(t.whole, e);
  });
}

inline Shares PercentShares(std::int32_t e) {
  return {e * 49 / 100, e * 28 / 100, e * 14 / 100, e * 8 / 100, e % 4096};
}

// Cyan and magenta in one pass: their sum decides how many dots the pixel gets, and a single
// dot goes to the ink that is further from needing one on its own, so the two avoid each other.
void JointPlanes(const PlaneIo& cy, const PlaneIo& mg, std::size_t n, std::int32_t* rowC,
                 std::int32_t* rowM, bool ltr) {
  if (n == 0) return;
  PlaneCarry carryC(rowC, ltr), carryM(rowM, ltr);
  for (std::size_t s = 0; s < n; ++s) {
    const std::size_t x = ltr ? s : n - 1 - s;
    std::int32_t tc = Value(cy, x) + carryC.In(x);
    std::int32_t tm = Value(mg, x) + carryM.In(x);
    const std::int32_t sum = tc + tm;
    bool dotC = false, dotM = false;
    if (sum >= 383 * 4096) {
      dotC = dotM = true;
    } else if (sum >= kHalf) {
      if (tc <= tm)
        (tc < kHalf ? dotM : dotC) = true;
      else
        (tm < kHalf ? dotC : dotM) = true;
    }
    if (dotC) SetBit(cy.bits, x), tc -= kFull;
    if (dotM) SetBit(mg.bits, x), tm -= kFull;
    carryC.Out(x, PercentShares(tc));
    carryM.Out(x, PercentShares(tm));
  }
  carryC.Finish(n);
  carryM.Finish(n);
}

}  // namespace

void HalftoneLine(Mcc4Context& c, const LineSetup& s, std::uint8_t* dst) {
  const std::size_t n = s.width, rowBytes = (n + 7) / 8;
  const bool ltr = (s.lineNumber & 1) == 0;
  auto io = [&](int k) {
    std::uint8_t* bits = dst + k * rowBytes;
    std::memset(bits, 0, rowBytes);
    return PlaneIo{&c.separated[k * c.capacity], &c.duty[k * c.capacity], bits};
  };
  auto row = [&](int k) { return &c.halftoneRows[k * c.rowStride]; };
  int first = 0;
  if (c.halftone == Halftone::kJoint && (c.inksUsed & 3)) {
    JointPlanes(io(0), io(1), n, row(0), row(1), ltr);
    first = 2;
  } else if (c.halftone == Halftone::kJoint) {
    first = 2;
  }
  for (int k = first; k < c.planes; ++k) {
    if (!(c.inksUsed & (1u << k))) continue;
    if (c.halftone == Halftone::kDither)
      DitherPlane(io(k), n, c.dither + 256 * k, s.lineNumber);
    else
      DiffusePlane(io(k), n, row(k), ltr, c.errors);
  }
}

}  // namespace vtx52::cc
