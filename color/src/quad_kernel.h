// The four-lane error diffusion, built once for each instruction set that quad_diffusion.cpp
// chooses from: the including file names the namespace in VTX52_QUAD_ISA, sets the compiler's
// target and, for AVX2, VTX52_QUAD_AVX2. SSE2 is the baseline of every x86-64 processor; with AVX2
// the same operations take three operands, and selections, magnitudes and signs are single
// instructions.
//
// The four planes' values and row entries of a pixel sit side by side, so that a pixel is one
// load: the values are gathered so for each line, and the context keeps its error rows so. The
// whole-unit shares are computed rather than looked up, as a lookup would need four scalar loads
// and a transpose on the chain from one pixel to the next: with s the low 8 bits of the error's
// whole part read as signed, the table's q is s + 1 for negative s and s otherwise, half of q is (s
// >> 1) + 1 for negative s, and trunc(q × w / 1000) for |q| <= 128 is a 16-bit multiply, a rounding
// term and a shift (the literal-reading tests reach every table index). The joint shares trunc(e ×
// p / 100) are one 32 × 32-bit multiply by a rounded-up reciprocal, exact for |e| below 2^25.
#pragma once

#include <immintrin.h>

#include "quad_diffusion.h"

#ifndef VTX52_QUAD_ISA
#error "VTX52_QUAD_ISA names the instruction set the kernel is built for"
#endif
#ifndef VTX52_QUAD_AVX2
#define VTX52_QUAD_AVX2 0
#endif

namespace vtx52::cc::VTX52_QUAD_ISA {
namespace {

using V = __m128i;

inline V Load(const std::int32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const V*>(p));
}
inline void Store(std::int32_t* p, V v) {
  _mm_storeu_si128(reinterpret_cast<V*>(p), v);
}
inline V Add(V a, V b) {
  return _mm_add_epi32(a, b);
}
inline V Sub(V a, V b) {
  return _mm_sub_epi32(a, b);
}
inline V Set(std::int32_t x) {
  return _mm_set1_epi32(x);
}
// a where mask, else b.
inline V Pick(V mask, V a, V b) {
#if VTX52_QUAD_AVX2
  return _mm_blendv_epi8(b, a, mask);
#else
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
#endif
}
// |e|.
inline V Abs(V e) {
#if VTX52_QUAD_AVX2
  return _mm_abs_epi32(e);
#else
  const V s = _mm_srai_epi32(e, 31);
  return Sub(_mm_xor_si128(e, s), s);
#endif
}
// x (a part of |e|, so 0 when e is) with the sign of e.
inline V WithSignOf(V x, V e) {
#if VTX52_QUAD_AVX2
  return _mm_sign_epi32(x, e);
#else
  const V s = _mm_srai_epi32(e, 31);
  return Sub(_mm_xor_si128(x, s), s);
#endif
}
constexpr std::int32_t kFull = 255 * 4096;
constexpr std::int32_t kHalf = 128 * 4096;

// Rows a and b of a 4 × 4 block transposed in place, c and d too.
inline void Transpose(V& a, V& b, V& c, V& d) {
  const V t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpacklo_epi32(c, d);
  const V t2 = _mm_unpackhi_epi32(a, b), t3 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(t0, t1), b = _mm_unpackhi_epi64(t0, t1);
  c = _mm_unpacklo_epi64(t2, t3), d = _mm_unpackhi_epi64(t2, t3);
}

// ink × duty × 4096 / 255 of eight pixels, as pixels 0-3 and 4-7. With x = ink × duty =
// 255 h + r: 16 x + 16 h + floor(16 r / 255), each division by 255 as (y + (y >> 8) + 1) >> 8.
inline void Values8(const std::uint8_t* ink, const std::uint8_t* duty, V& lo, V& hi) {
  const V z = _mm_setzero_si128(), one = _mm_set1_epi16(1);
  auto div255 = [&](V y) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(y, _mm_srli_epi16(y, 8)), one), 8);
  };
  const V x =
      _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const V*>(ink)), z),
                      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const V*>(duty)), z));
  const V h = div255(x);
  const V g = div255(_mm_slli_epi16(_mm_sub_epi16(x, _mm_mullo_epi16(h, _mm_set1_epi16(255))), 4));
  const V w = _mm_add_epi16(x, h);  // at most 65280
  lo = Add(_mm_slli_epi32(_mm_unpacklo_epi16(w, z), 4), _mm_unpacklo_epi16(g, z));
  hi = Add(_mm_slli_epi32(_mm_unpackhi_epi16(w, z), 4), _mm_unpackhi_epi16(g, z));
}

#if VTX52_QUAD_AVX2
using W = __m256i;

inline W Div255(W y) {
  const W one = _mm256_set1_epi16(1);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(y, _mm256_srli_epi16(y, 8)), one), 8);
}
inline W Bytes16(const std::uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const V*>(p)));
}
inline W Widen(V w, V g) {
  return _mm256_add_epi32(_mm256_slli_epi32(_mm256_cvtepu16_epi32(w), 4), _mm256_cvtepu16_epi32(g));
}

// Values8 of sixteen pixels: pixels 0-7 in a, 8-15 in b.
inline void Values16(const std::uint8_t* ink, const std::uint8_t* duty, W& a, W& b) {
  const W x = _mm256_mullo_epi16(Bytes16(ink), Bytes16(duty));
  const W h = Div255(x);
  const W g = Div255(
      _mm256_slli_epi16(_mm256_sub_epi16(x, _mm256_mullo_epi16(h, _mm256_set1_epi16(255))), 4));
  const W w = _mm256_add_epi16(x, h);  // at most 65280
  a = Widen(_mm256_castsi256_si128(w), _mm256_castsi256_si128(g));
  b = Widen(_mm256_extracti128_si256(w, 1), _mm256_extracti128_si256(g, 1));
}

// Eight pixels of the four planes (a row each) stored pixel-major at out.
inline void StorePixelMajor(W a, W b, W c, W d, std::int32_t* out) {
  const W t0 = _mm256_unpacklo_epi32(a, b), t1 = _mm256_unpacklo_epi32(c, d);
  const W t2 = _mm256_unpackhi_epi32(a, b), t3 = _mm256_unpackhi_epi32(c, d);
  const W r0 = _mm256_unpacklo_epi64(t0, t1), r1 = _mm256_unpackhi_epi64(t0, t1);  // 0|4, 1|5
  const W r2 = _mm256_unpacklo_epi64(t2, t3), r3 = _mm256_unpackhi_epi64(t2, t3);  // 2|6, 3|7
  W* to = reinterpret_cast<W*>(out);
  _mm256_storeu_si256(to, _mm256_permute2x128_si256(r0, r1, 0x20));
  _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(r2, r3, 0x20));
  _mm256_storeu_si256(to + 2, _mm256_permute2x128_si256(r0, r1, 0x31));
  _mm256_storeu_si256(to + 3, _mm256_permute2x128_si256(r2, r3, 0x31));
}
#endif

// The four planes' values, pixel-major.
void GatherValues(const QuadPlanes& q, std::size_t n, std::int32_t* out) {
  std::size_t p = 0;
#if VTX52_QUAD_AVX2
  for (; p + 16 <= n; p += 16) {
    W a[4], b[4];
    for (int j = 0; j < 4; ++j) Values16(q.ink[j] + p, q.duty[j] + p, a[j], b[j]);
    StorePixelMajor(a[0], a[1], a[2], a[3], out + 4 * p);
    StorePixelMajor(b[0], b[1], b[2], b[3], out + 4 * (p + 8));
  }
#endif
  for (; p + 8 <= n; p += 8) {
    V lo[4], hi[4];
    for (int j = 0; j < 4; ++j) Values8(q.ink[j] + p, q.duty[j] + p, lo[j], hi[j]);
    Transpose(lo[0], lo[1], lo[2], lo[3]);
    Transpose(hi[0], hi[1], hi[2], hi[3]);
    for (int j = 0; j < 4; ++j)
      Store(out + 4 * (p + j), lo[j]), Store(out + 4 * (p + 4 + j), hi[j]);
  }
  for (; p < n; ++p)
    for (int j = 0; j < 4; ++j)
      out[4 * p + j] = static_cast<std::int32_t>(q.ink[j][p] * q.duty[j][p] * 4096u / 255u);
}

// Lane j of each pixel's dot bits into an output row, eight pixels a byte, pixel 0 in bit 7;
// the mask is 0 past the line, so the spare bits of the last byte are 0.
void PackLane(const std::uint8_t* mask, std::size_t n, int j, std::uint8_t* bits) {
  for (std::size_t p = 0; p < n; p += 8) {
    std::uint64_t m;
    __builtin_memcpy(&m, mask + p, 8);
    m = (m >> j) & 0x0101010101010101ull;
    bits[p >> 3] = static_cast<std::uint8_t>((m * 0x8040201008040201ull) >> 56);
  }
}

struct QuadShares {
  V next, below, back1, back2;
};

// e - 4096 × trunc(e / 4096).
inline V Remainder(V e) {
  const V low = Set(4095);
  return Sub(e, _mm_andnot_si128(low, Add(e, _mm_and_si128(_mm_srai_epi32(e, 31), low))));
}

// The whole-unit shares of each lane's error: trunc(q × m / 2^shift), the product of a
// negative q raised by 2^shift - 1 before the shift. The multiply-add does the raising: the
// upper 16 bits of q are -1 for a negative q and 0 otherwise, and they meet 1 - 2^shift.
inline QuadShares WholeShares(V e) {
  const V u = _mm_slli_epi32(e, 12);  // the low 8 bits of the whole part on top
  const V sign = _mm_srai_epi32(u, 31);
  const V q = Sub(_mm_srai_epi32(u, 24), sign);
  auto part = [&](std::uint32_t m, int shift) {
    const auto up = static_cast<std::uint32_t>(1 - (1 << shift)) << 16;
    const V factors = Set(static_cast<std::int32_t>(up | m));
    return _mm_slli_epi32(_mm_srai_epi32(_mm_madd_epi16(q, factors), shift), 12);
  };
  return {_mm_slli_epi32(Sub(_mm_srai_epi32(u, 25), sign), 12), part(1135, 12), part(297, 11),
          part(639, 13)};
}

// The percentage shares of lanes 0 and 2, the whole-unit shares of lanes 1 and 3. Each set
// comes out 0 in the other set's lanes (the 64-bit products leave their upper halves at 0,
// and an error of 0 has no whole-unit shares), so the two are added.
// The remainder comes from |e| and its sign, which the percentage shares need anyway.
inline QuadShares JointShares(V e, V& rem) {
  const QuadShares w = WholeShares(_mm_and_si128(e, _mm_set_epi32(-1, 0, -1, 0)));
  const V a = Abs(e);
  rem = WithSignOf(_mm_and_si128(a, Set(4095)), e);
  auto part = [&](std::uint32_t m, int shift) {
    return WithSignOf(_mm_srli_epi64(_mm_mul_epu32(a, _mm_set1_epi64x(m)), shift), e);
  };
  return {Add(part(4209067951u, 33), w.next), Add(part(2405181686u, 33), w.below),
          Add(part(2405181686u, 34), w.back1), Add(part(2748779070u, 35), w.back2)};
}

// The next-pixel share alone of WholeShares.
inline V WholeNext(V e) {
  const V u = _mm_slli_epi32(e, 12);
  return _mm_slli_epi32(Sub(_mm_srai_epi32(u, 25), _mm_srai_epi32(u, 31)), 12);
}

// The next-pixel share alone of JointShares, with no magnitude and sign steps on the chain
// from one pixel to the next: with M = ceil(0.49 × 2^32), trunc(e × 49 / 100) is
// floor(e × M / 2^32), plus 1 for a negative e (M exceeds 0.49 × 2^32 by 0.96, which moves
// e × M / 2^32 by less than the 1/100 that separates e × 49 / 100 from the next integer while
// |e| < 4.4 × 10^7). The unsigned product of a negative e's 32 bits is 2^32 × M too large, so
// its upper half is floor(e × M / 2^32) + M.
inline V JointNext(V e) {
  constexpr std::int32_t kM = 2104533976;
  const V u = _mm_slli_epi32(_mm_and_si128(e, _mm_set_epi32(-1, 0, -1, 0)), 12);
  const V whole = _mm_slli_epi32(Sub(_mm_srai_epi32(u, 25), _mm_srai_epi32(u, 31)), 12);
  const V upper = _mm_srli_epi64(_mm_mul_epu32(e, _mm_set1_epi64x(kM)), 32);
  const V negative = _mm_and_si128(_mm_srai_epi32(e, 31), _mm_set_epi32(0, kM - 1, 0, kM - 1));
  return Add(Sub(upper, negative), whole);
}

inline V PlainDots(V t) {
  return _mm_cmpgt_epi32(t, Set(kHalf - 1));
}

// Lanes 0 (cyan) and 2 (magenta) decide together: their sum gives the number of dots, and a
// single dot goes to cyan when tC <= tM and tC >= half, or when tC > tM and tM < half.
// tTie is t + 1 in the magenta lane, so that one comparison tells in both lanes whether the
// other lane's value decides (cyan: tC > tM; magenta: tM + 1 > tC). Few steps lie between t
// and the dots, as they are on the chain from one pixel to the next.
inline V JointDots(V t, V tTie) {
  const V kJointLanes = _mm_set_epi32(0, -1, 0, -1);
  const V other = _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 0, 3, 2));
  const V sum = Add(t, other);
  const V both = _mm_cmpgt_epi32(sum, Set(383 * 4096 - 1));
  const V any = _mm_cmpgt_epi32(sum, Set(kHalf - 1));
  const V own = PlainDots(t), otherLow = _mm_cmpgt_epi32(Set(kHalf), other);
  const V one = Pick(_mm_cmpgt_epi32(tTie, other), otherLow, own);
  return Pick(kJointLanes, Pick(one, any, both), own);  // both implies any
}

template <bool kJoint, bool kLtr>
void Walk(const std::int32_t* value, std::int32_t* row, V keep, std::uint8_t* mask, std::size_t n) {
  // A lane that is not kept leaves its row as it was.
  auto store = [&](std::size_t i, V v) { Store(row + 4 * i, Pick(keep, v, Load(row + 4 * i))); };
  // What a pixel receives but the next share, summed a pixel ahead, so that the next share is
  // the last addition before the decision.
  auto base = [&](std::size_t s, V rem2) {
    const std::size_t p = kLtr ? s : n - 1 - s;
    return Add(Add(Load(value + 4 * p), Load(row + 4 * (p + 2))), rem2);
  };
  V next = _mm_setzero_si128(), rem1 = next, below1 = next, below2 = next, back1 = next;
  V pre = base(0, next);
  for (std::size_t s = 0; s < n; ++s) {
    const std::size_t p = kLtr ? s : n - 1 - s;
    const V t = Add(pre, next);
    const V tTie = Add(Add(pre, _mm_set_epi32(0, 1, 0, 0)), next);
    // No row entry that this pixel stores is one that the next pixel reads.
    pre = base(s + 1 < n ? s + 1 : s, rem1);
    const V dot = kJoint ? JointDots(t, tTie) : PlainDots(t);
    const V e = Sub(t, _mm_and_si128(dot, Set(kFull)));
    mask[p] = static_cast<std::uint8_t>(_mm_movemask_ps(_mm_castsi128_ps(dot)));
    V rem;
    const QuadShares sh = kJoint ? JointShares(e, rem) : WholeShares(e);
    if (!kJoint) rem = Remainder(e);
    store(kLtr ? p : p + 4, Add(Add(below2, back1), sh.back2));
    below2 = below1, below1 = sh.below, back1 = sh.back1, rem1 = rem;
    // The next share of both outcomes is worked out while the dots are still being decided,
    // which takes the decision off the chain from one pixel to the next.
    const V withDot = Sub(t, Set(kFull));
    next = kJoint ? Pick(dot, JointNext(withDot), JointNext(t))
                  : Pick(dot, WholeNext(withDot), WholeNext(t));
  }
  store(kLtr ? n : 3, Add(below2, back1));
  store(kLtr ? n + 1 : 2, below1);
}

}  // namespace

void DiffuseQuad(Mcc4Context& c, const QuadPlanes& q, std::size_t n, bool leftToRight, bool joint) {
  if (n == 0) return;
  std::int32_t* value = c.quadValues.data();
  std::int32_t* row = q.rows;
  const V keep = _mm_set_epi32(-q.keep[3], -q.keep[2], -q.keep[1], -q.keep[0]);
  std::uint8_t* mask = c.quadMask.data();
  GatherValues(q, n, value);
  if (joint)
    leftToRight ? Walk<true, true>(value, row, keep, mask, n)
                : Walk<true, false>(value, row, keep, mask, n);
  else
    leftToRight ? Walk<false, true>(value, row, keep, mask, n)
                : Walk<false, false>(value, row, keep, mask, n);
  __builtin_memset(mask + n, 0, 8);  // the mask holds capacity + 8 bytes
  for (int j = 0; j < 4; ++j)
    if (q.keep[j]) PackLane(mask, n, j, q.bits[j]);
}

}  // namespace vtx52::cc::VTX52_QUAD_ISA
