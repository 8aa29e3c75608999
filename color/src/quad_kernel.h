// The four-lane error diffusion, built once for each instruction set that quad_diffusion.cpp
// chooses from: the including file names the namespace in VTX52_QUAD_ISA, sets the compiler's
// target and, for AVX2, VTX52_QUAD_AVX2. SSE2 is the baseline of every x86-64 processor; with AVX2
// the same operations take three operands, and selections, magnitudes and signs are single
// instructions.
//
// The four planes' values and row entries of a pixel sit side by side, so that a pixel is one
// load: the values are gathered so for each line, and the context keeps its error rows so. A
// line takes three passes: the values (GatherValues), the walk along the line that decides the
// dots and carries the next-pixel shares and remainders (Walk: the only pass with a chain from
// one pixel to the next, kept as short as the shares allow), and the shares to the coming line
// from the walk's errors (SpreadRows, two pixels at a time with AVX2). The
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
// Returns the eight products x.
inline V Values8(const std::uint8_t* ink, const std::uint8_t* duty, V& lo, V& hi) {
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
  return x;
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
inline W Values16(const std::uint8_t* ink, const std::uint8_t* duty, W& a, W& b) {
  const W x = _mm256_mullo_epi16(Bytes16(ink), Bytes16(duty));
  const W h = Div255(x);
  const W g = Div255(
      _mm256_slli_epi16(_mm256_sub_epi16(x, _mm256_mullo_epi16(h, _mm256_set1_epi16(255))), 4));
  const W w = _mm256_add_epi16(x, h);  // at most 65280
  a = Widen(_mm256_castsi256_si128(w), _mm256_castsi256_si128(g));
  b = Widen(_mm256_extracti128_si256(w, 1), _mm256_extracti128_si256(g, 1));
  return x;
}

// Eight pixels of the four planes (a row each) stored pixel-major at out.
inline void StorePixelMajor(W a, W b, W c, W d, std::int32_t* out) {
  const W t0 = _mm256_unpacklo_epi32(a, b), t1 = _mm256_unpacklo_epi32(c, d);
  const W t2 = _mm256_unpackhi_epi32(a, b), t3 = _mm256_unpackhi_epi32(c, d);
  const W r0 = _mm256_unpacklo_epi64(t0, t1), r1 = _mm256_unpackhi_epi64(t0, t1);  // 0|4, 1|5
  const W r2 = _mm256_unpacklo_epi64(t2, t3), r3 = _mm256_unpackhi_epi64(t2, t3);  // 2|6, 3|7
  W* to = reinterpret_cast<W*>(out);
  auto put = [&](int i, W v) { _mm256_storeu_si256(to + i, v); };
  put(0, _mm256_permute2x128_si256(r0, r1, 0x20));
  put(1, _mm256_permute2x128_si256(r2, r3, 0x20));
  put(2, _mm256_permute2x128_si256(r0, r1, 0x31));
  put(3, _mm256_permute2x128_si256(r2, r3, 0x31));
}
#endif

// Whether the kPixels pixels from p (p > 0) have the inks and duties of pixel p - 1 in every
// plane, as most pixels of flat content do.
template <int kPixels>
inline bool LikeThePixelBefore(const QuadPlanes& q, std::size_t p) {
  auto same = [&](const std::uint8_t* x) {
    if constexpr (kPixels == 16)
      return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const V*>(x + p)),
                            _mm_loadu_si128(reinterpret_cast<const V*>(x + p - 1)));
    else
      return _mm_cmpeq_epi8(_mm_loadl_epi64(reinterpret_cast<const V*>(x + p)),
                            _mm_loadl_epi64(reinterpret_cast<const V*>(x + p - 1)));
  };
  V all = _mm_and_si128(same(q.ink[0]), same(q.duty[0]));
  for (int j = 1; j < 4; ++j)
    all = _mm_and_si128(all, _mm_and_si128(same(q.ink[j]), same(q.duty[j])));
  constexpr int kMask = (1 << kPixels) - 1;
  return (_mm_movemask_epi8(all) & kMask) == kMask;
}

// kPixels pixels from p (p > 0) given the value and flag of pixel p - 1.
template <int kPixels>
inline void RepeatThePixelBefore(std::size_t p, std::int32_t* out, std::uint8_t* quiet) {
  const V v = Load(out + 4 * (p - 1));
  for (int i = 0; i < kPixels; ++i) Store(out + 4 * (p + i), v);
  __builtin_memset(quiet + p, quiet[p - 1], kPixels);
}

// The four planes' values, pixel-major, and a flag for each pixel without ink in any plane.
void GatherValues(const QuadPlanes& q, std::size_t n, std::int32_t* out, std::uint8_t* quiet) {
  std::size_t p = 0;
#if VTX52_QUAD_AVX2
  for (; p + 16 <= n; p += 16) {
    if (p != 0 && LikeThePixelBefore<16>(q, p)) {
      RepeatThePixelBefore<16>(p, out, quiet);
      continue;
    }
    W a[4], b[4], inked = _mm256_setzero_si256();
    for (int j = 0; j < 4; ++j)
      inked = _mm256_or_si256(inked, Values16(q.ink[j] + p, q.duty[j] + p, a[j], b[j]));
    StorePixelMajor(a[0], a[1], a[2], a[3], out + 4 * p);
    StorePixelMajor(b[0], b[1], b[2], b[3], out + 4 * (p + 8));
    const W none = _mm256_cmpeq_epi16(inked, _mm256_setzero_si256());
    const V flags =
        _mm_packs_epi16(_mm256_castsi256_si128(none), _mm256_extracti128_si256(none, 1));
    _mm_storeu_si128(reinterpret_cast<V*>(quiet + p), flags);
  }
#endif
  for (; p + 8 <= n; p += 8) {
    if (p != 0 && LikeThePixelBefore<8>(q, p)) {
      RepeatThePixelBefore<8>(p, out, quiet);
      continue;
    }
    V lo[4], hi[4], inked = _mm_setzero_si128();
    for (int j = 0; j < 4; ++j)
      inked = _mm_or_si128(inked, Values8(q.ink[j] + p, q.duty[j] + p, lo[j], hi[j]));
    Transpose(lo[0], lo[1], lo[2], lo[3]);
    Transpose(hi[0], hi[1], hi[2], hi[3]);
    for (int j = 0; j < 4; ++j)
      Store(out + 4 * (p + j), lo[j]), Store(out + 4 * (p + 4 + j), hi[j]);
    const V none = _mm_cmpeq_epi16(inked, _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<V*>(quiet + p), _mm_packs_epi16(none, none));
  }
  for (; p < n; ++p) {
    std::uint32_t inked = 0;
    for (int j = 0; j < 4; ++j) {
      const std::uint32_t x = q.ink[j][p] * q.duty[j][p];
      inked |= x;
      out[4 * p + j] = static_cast<std::int32_t>(x * 4096u / 255u);
    }
    quiet[p] = inked == 0;
  }
}

// The dots of pixel p are kept at mask index p ^ 7, each group of eight pixels backwards, so
// that the byte masks of sixteen pixels read in order give two output bytes with pixel 0 in bit 7.
inline std::size_t MaskIndex(std::size_t p) {
  return p ^ 7;
}

// Lane j of each pixel's dot bits into an output row, eight pixels a byte, pixel 0 in bit 7.
// Bit j of each mask byte is moved to its top bit, which the byte mask collects.
void PackLane(const std::uint8_t* mask, std::size_t n, int j, std::uint8_t* bits) {
  const int up = 7 - j;
  std::size_t p = 0;
  for (; p + 16 <= n; p += 16) {
    const V m = _mm_loadu_si128(reinterpret_cast<const V*>(mask + p));
    const auto b = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_slli_epi64(m, up)));
    __builtin_memcpy(bits + p / 8, &b, 2);
  }
  if (p < n) {  // one or two groups of eight; the mask holds capacity + 16 bytes
    const V m = _mm_loadu_si128(reinterpret_cast<const V*>(mask + p));
    const auto b = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_slli_epi64(m, up)));
    bits[p / 8] = static_cast<std::uint8_t>(b);
    if (p + 8 < n) bits[p / 8 + 1] = static_cast<std::uint8_t>(b >> 8);
  }
}

// The operations of the row shares at the width of one pixel (V) and, in the AVX2 build, of two
// pixels (W), so that the shares to the coming line are worked out two pixels at a time.
struct Ops1 {
  using T = V;
  struct Shares {
    T below, back1, back2;
  };
  static T Splat(std::int32_t x) { return _mm_set1_epi32(x); }
  static T Splat64(std::int64_t x) { return _mm_set1_epi64x(x); }
  static T And(T a, T b) { return _mm_and_si128(a, b); }
  static T Add(T a, T b) { return _mm_add_epi32(a, b); }
  static T Sub(T a, T b) { return _mm_sub_epi32(a, b); }
  template <int k>
  static T Sll(T a) {
    return _mm_slli_epi32(a, k);
  }
  template <int k>
  static T Sra(T a) {
    return _mm_srai_epi32(a, k);
  }
  template <int k>
  static T Srl64(T a) {
    return _mm_srli_epi64(a, k);
  }
  static T Madd(T a, T b) { return _mm_madd_epi16(a, b); }
  static T MulU(T a, T b) { return _mm_mul_epu32(a, b); }
  static T Magnitude(T e) { return Abs(e); }
  static constexpr int kLaneBits = 0xF;
  static int LanesOver(T x, std::int32_t limit) {
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(x, Splat(limit))));
  }
  static T SignOf(T x, T e) { return WithSignOf(x, e); }
};

#if VTX52_QUAD_AVX2
struct Ops2 {
  using T = W;
  struct Shares {
    T below, back1, back2;
  };
  static T Splat(std::int32_t x) { return _mm256_set1_epi32(x); }
  static T Splat64(std::int64_t x) { return _mm256_set1_epi64x(x); }
  static T And(T a, T b) { return _mm256_and_si256(a, b); }
  static T Add(T a, T b) { return _mm256_add_epi32(a, b); }
  static T Sub(T a, T b) { return _mm256_sub_epi32(a, b); }
  template <int k>
  static T Sll(T a) {
    return _mm256_slli_epi32(a, k);
  }
  template <int k>
  static T Sra(T a) {
    return _mm256_srai_epi32(a, k);
  }
  template <int k>
  static T Srl64(T a) {
    return _mm256_srli_epi64(a, k);
  }
  static T Madd(T a, T b) { return _mm256_madd_epi16(a, b); }
  static T MulU(T a, T b) { return _mm256_mul_epu32(a, b); }
  static T Magnitude(T e) { return _mm256_abs_epi32(e); }
  static constexpr int kLaneBits = 0xFF;
  static int LanesOver(T x, std::int32_t limit) {
    return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(x, Splat(limit))));
  }
  static T SignOf(T x, T e) { return _mm256_sign_epi32(x, e); }
};
#endif

// Lanes 1 and 3, the plain lanes of the joint method, as 64-bit elements.
constexpr std::int64_t kOddLanes = static_cast<std::int64_t>(0xFFFFFFFF00000000ull);

// trunc(q × m / 2^shift), the product of a negative q raised by 2^shift - 1 before the shift,
// in whole units. The multiply-add does the raising: the upper 16 bits of q are -1 for a
// negative q and 0 otherwise, and they meet 1 - 2^shift.
template <class O, int kShift>
inline typename O::T WholePart(typename O::T q, std::uint32_t m) {
  constexpr auto kUp = static_cast<std::uint32_t>(1 - (1 << kShift)) << 16;
  const auto factors = O::Splat(static_cast<std::int32_t>(kUp | m));
  return O::template Sll<12>(O::template Sra<kShift>(O::Madd(q, factors)));
}

// The shares of each lane's error that go to the coming line. Plain: the whole-unit shares of
// every lane. Joint: the percentages of the whole error in lanes 0 and 2 (their 64-bit products
// leave the upper halves at 0), the whole-unit shares in lanes 1 and 3 (lanes 0 and 2 masked to
// 0, which has no whole-unit share); the two sets are added.
template <class O, bool kJoint, bool kWhole>
inline typename O::Shares RowSharesOf(typename O::T e) {
  typename O::Shares s{O::Splat(0), O::Splat(0), O::Splat(0)};
  if constexpr (kWhole) {
    const auto u = O::template Sll<12>(kJoint ? O::And(e, O::Splat64(kOddLanes)) : e);
    const auto q = O::Sub(O::template Sra<24>(u), O::template Sra<31>(u));
    s = {WholePart<O, 12>(q, 1135), WholePart<O, 11>(q, 297), WholePart<O, 13>(q, 639)};
  }
  if constexpr (kJoint) {
    const auto a = O::Magnitude(e);
    const auto near = O::MulU(a, O::Splat64(2405181686u));
    const auto far = O::MulU(a, O::Splat64(2748779070u));
    s.below = O::Add(s.below, O::SignOf(O::template Srl64<33>(near), e));
    s.back1 = O::Add(s.back1, O::SignOf(O::template Srl64<34>(near), e));
    s.back2 = O::Add(s.back2, O::SignOf(O::template Srl64<35>(far), e));
  }
  return s;
}

// The row shares of the errors in e: the whole-unit shares are left out when every lane that
// takes them has |q| <= 3, for which they are 0 (|e| < 16384 will do), as on most ground
// without ink.
template <class O, bool kJoint>
inline typename O::Shares RowSharesOf(typename O::T e) {
  constexpr int kWholeLanes = O::kLaneBits & (kJoint ? 0xAA : 0xFF);
  if ((O::LanesOver(O::Magnitude(e), 16383) & kWholeLanes) == 0)
    return RowSharesOf<O, kJoint, false>(e);
  return RowSharesOf<O, kJoint, true>(e);
}

// e - 4096 × trunc(e / 4096), which has the sign of e.
inline V Remainder(V e) {
#if VTX52_QUAD_AVX2
  return _mm_sign_epi32(_mm_and_si128(_mm_abs_epi32(e), Set(4095)), e);
#else
  const V low = Set(4095);
  return Sub(e, _mm_andnot_si128(low, Add(e, _mm_and_si128(_mm_srai_epi32(e, 31), low))));
#endif
}

// The next-pixel share of the whole-unit set, trunc(q / 2) in whole units, in every lane.
inline V WholeNext(V e) {
  const V u = _mm_slli_epi32(e, 12);
  return _mm_slli_epi32(Sub(_mm_srai_epi32(u, 25), _mm_srai_epi32(u, 31)), 12);
}

// x with the compiler kept from moving what was added to x past a later sum: the sums of the
// chain from one pixel to the next take x first, so that the share, which comes last, is one
// addition away from the next pixel's sum.
inline V Early(V x) {
  __asm__("" : "+x"(x));
  return x;
}

// Lanes 1 and 3 of b, lanes 0 and 2 of a.
inline V OddFrom(V a, V b) {
#if VTX52_QUAD_AVX2
  return _mm_blend_epi32(a, b, 0xA);
#else
  return Pick(_mm_set_epi32(-1, 0, -1, 0), b, a);
#endif
}

// x + the next-pixel share of e. Plain: the whole-unit share in every lane. Joint: lanes 0 and
// 2 take trunc(e × 49 / 100) with no magnitude and sign steps: with M = ceil(0.49 × 2^32), it is
// floor(e × M / 2^32), plus 1 for a negative e (M exceeds 0.49 × 2^32 by 0.96, which moves
// e × M / 2^32 by less than the 1/100 that separates e × 49 / 100 from the next integer while
// |e| < 4.4 × 10^7). The unsigned product of a negative e's 32 bits is 2^32 × M too large, so
// its upper half is floor(e × M / 2^32) + M. Lanes 1 and 3 take the whole-unit share.
// x joins the sums before the shares are ready, as the share is the last step of the chain
// from one pixel to the next.
template <bool kJoint>
inline V PlusNext(V x, V e) {
  if constexpr (!kJoint) {
    return Add(x, WholeNext(e));
  } else {
    constexpr std::int32_t kM = 2104533976;
    const V upper = _mm_srli_epi64(_mm_mul_epu32(e, _mm_set1_epi64x(kM)), 32);
    const V negative = _mm_and_si128(_mm_srai_epi32(e, 31), _mm_set_epi32(0, kM - 1, 0, kM - 1));
    return OddFrom(Add(Early(Sub(x, negative)), upper), Add(x, WholeNext(e)));
  }
}

// The joint method's next-pixel share alone.
inline V JointNext(V e) {
  return PlusNext<true>(_mm_setzero_si128(), e);
}

inline V PlainDots(V t) {
  return _mm_cmpgt_epi32(t, Set(kHalf - 1));
}

inline V JointLanes() {
  return _mm_set_epi32(0, -1, 0, -1);
}

// Lanes 0 (cyan) and 2 (magenta) decide together: their sum gives the number of dots, and a
// single dot goes to cyan when tC <= tM and tC >= half, or when tC > tM and tM < half.
// tTie is t + 1 in the magenta lane, so that one comparison tells in both lanes whether the
// other lane's value decides (cyan: tC > tM; magenta: tM + 1 > tC). Few steps lie between t
// and the dots, as they are on the chain from one pixel to the next.
inline V JointDots(V t, V tTie) {
  const V other = _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 0, 3, 2));
  const V sum = Add(t, other);
  const V both = _mm_cmpgt_epi32(sum, Set(383 * 4096 - 1));
  const V any = _mm_cmpgt_epi32(sum, Set(kHalf - 1));
  const V own = PlainDots(t), otherLow = _mm_cmpgt_epi32(Set(kHalf), other);
  const V one = Pick(_mm_cmpgt_epi32(tTie, other), otherLow, own);
  return Pick(JointLanes(), Pick(one, any, both), own);  // both implies any
}

// Whether no lane can get a dot: every plain lane below half, and the sum of cyan and magenta
// below half.
template <bool kJoint>
inline bool NoDots(V t) {
  const V reach =
      kJoint ? Add(t, _mm_and_si128(_mm_shuffle_epi32(t, _MM_SHUFFLE(1, 0, 3, 2)), JointLanes()))
             : t;
  return _mm_movemask_ps(_mm_castsi128_ps(PlainDots(reach))) == 0;
}

// Whether, besides giving no dot, the error leaves no whole-unit next share: every plain lane
// has |q| <= 1, whose share trunc(q / 2) is 0 (-8192 <= t < 8192 will do), and the sum of cyan
// and magenta is below half.
template <bool kJoint>
inline bool Still(V t) {
  if constexpr (kJoint) {
    const V sum = Add(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 0, 3, 2)));
    const V limit = _mm_set_epi32(8191, kHalf - 1, 8191, kHalf - 1);
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(OddFrom(sum, Abs(t)), limit))) == 0;
  } else {
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(Abs(t), Set(8191)))) == 0;
  }
}

// PlusNext for an error that Still accepts: only the percentages of lanes 0 and 2 are left.
template <bool kJoint>
inline V PlusStillNext(V x, V e) {
  if constexpr (!kJoint) {
    return x;
  } else {
    constexpr std::int32_t kM = 2104533976;
    const V upper = _mm_srli_epi64(_mm_mul_epu32(e, _mm_set1_epi64x(kM)), 32);
    const V negative = _mm_and_si128(_mm_srai_epi32(e, 31), _mm_set_epi32(0, kM - 1, 0, kM - 1));
    return Add(Early(Sub(x, negative)), upper);
  }
}

// The walk along the line: the dots and each pixel's error, which replaces the pixel's value.
// above is the row entry of pixel 0 from the line above. Only the next share and the remainders are
// on the chain from one pixel to the next; the shares to the coming line are left to SpreadRows. A
// pixel without ink in any plane whose carried error gives no dot takes a shorter step.
template <bool kJoint, bool kLtr>
void Walk(std::int32_t* value, const std::int32_t* above, const std::uint8_t* quiet,
          std::uint8_t* mask, std::size_t n) {
  auto at = [&](std::size_t s) { return kLtr ? s : n - 1 - s; };
  auto in = [&](std::size_t p) { return Add(Load(value + 4 * p), Load(above + 4 * p)); };
  V rem1 = _mm_setzero_si128();
  V t = in(at(0));
  for (std::size_t s = 0; s < n; ++s) {
    const std::size_t p = at(s);
    // What the next pixel receives but this one's next share. It is read before this pixel's
    // error is stored, which may be in its place.
    const V pre = Add(in(at(s + 1 < n ? s + 1 : s)), rem1);
    // Keeps the pixel's dots and error and moves on to the next pixel's sum.
    auto keep = [&](int dots, V e, V next) {
      mask[MaskIndex(p)] = static_cast<std::uint8_t>(dots);
      Store(value + 4 * p, e);
      rem1 = Remainder(e);
      t = next;
    };
    if (quiet[p]) {
      // Most pixels without ink carry small errors, for which the step is shorter still.
      if (Still<kJoint>(t)) {
        keep(0, t, PlusStillNext<kJoint>(pre, t));
        continue;
      }
      if (NoDots<kJoint>(t)) {
        keep(0, t, PlusNext<kJoint>(pre, t));
        continue;
      }
    }
    const V tTie = Add(t, _mm_set_epi32(0, 1, 0, 0));
    const V dot = kJoint ? JointDots(t, tTie) : PlainDots(t);
    // The next pixel's sum for both outcomes is worked out while the dots are still being
    // decided, which takes the decision off the chain from one pixel to the next.
    keep(_mm_movemask_ps(_mm_castsi128_ps(dot)), Sub(t, _mm_and_si128(dot, Set(kFull))),
         Pick(dot, PlusNext<kJoint>(pre, Sub(t, Set(kFull))), PlusNext<kJoint>(pre, t)));
  }
}

// The row entries that the line's errors leave for the coming line, from the errors of pixels
// 0 to n - 1 and two pixels of 0 after them (the carries stand for the two before pixel 0,
// which have none). Entry p + 2 (the coming line's pixel p) takes
// a pixel's below share, the back-one share of the pixel after it along the scan and the
// back-two share of the pixel after that; so left to right, entry q takes the back-two share
// of pixel q, back-one of q - 1 and below of q - 2, and right to left entry q + 2 takes below
// of q, back-one of q - 1 and back-two of q - 2, for q from 0 to n + 1. A lane that is not
// kept leaves its entries as they were.
template <bool kJoint, bool kLtr>
void SpreadRows(const std::int32_t* error, std::int32_t* row, V keep, std::size_t n) {
  std::int32_t* out = row + (kLtr ? 0 : 8);
  auto near = [](const auto& s) { return kLtr ? s.back2 : s.below; };
  auto far = [](const auto& s) { return kLtr ? s.below : s.back2; };
  std::size_t q = 0;
  V back1 = _mm_setzero_si128(), far1 = back1, far2 = back1;  // of pixels q - 1, q - 1, q - 2
#if VTX52_QUAD_AVX2
  const W keep2 = _mm256_broadcastsi128_si256(keep);
  W back1Pair = _mm256_setzero_si256(), farPair = back1Pair;  // of pixels q - 2 and q - 1
  for (; q + 2 <= n + 2; q += 2) {
    W* to = reinterpret_cast<W*>(out + 4 * q);
    const auto s =
        RowSharesOf<Ops2, kJoint>(_mm256_loadu_si256(reinterpret_cast<const W*>(error + 4 * q)));
    const W sum = _mm256_add_epi32(
        _mm256_add_epi32(near(s), _mm256_permute2x128_si256(back1Pair, s.back1, 0x21)), farPair);
    _mm256_storeu_si256(to, _mm256_blendv_epi8(_mm256_loadu_si256(to), sum, keep2));
    back1Pair = s.back1, farPair = far(s);
  }
  back1 = _mm256_extracti128_si256(back1Pair, 1);
  far1 = _mm256_extracti128_si256(farPair, 1), far2 = _mm256_castsi256_si128(farPair);
#endif
  for (; q < n + 2; ++q) {
    const auto s = RowSharesOf<Ops1, kJoint>(Load(error + 4 * q));
    Store(out + 4 * q, Pick(keep, Add(Add(near(s), back1), far2), Load(out + 4 * q)));
    back1 = s.back1, far2 = far1, far1 = far(s);
  }
}

}  // namespace

void DiffuseQuad(Mcc4Context& c, const QuadPlanes& q, std::size_t n, bool leftToRight, bool joint) {
  if (n == 0) return;
  // Two pixels of 0 after the line, so that the row shares need no edge cases.
  std::int32_t* value = c.quadValues.data();
  __builtin_memset(value + 4 * n, 0, 8 * sizeof(std::int32_t));
  std::int32_t* row = q.rows;
  const V keep = _mm_set_epi32(-q.keep[3], -q.keep[2], -q.keep[1], -q.keep[0]);
  std::uint8_t* mask = c.quadMask.data();
  GatherValues(q, n, value, c.quadQuiet.data());
  auto run = [&]<bool kJoint, bool kLtr>() {
    Walk<kJoint, kLtr>(value, row + 8, c.quadQuiet.data(), mask, n);
    SpreadRows<kJoint, kLtr>(value, row, keep, n);
  };
  if (joint)
    leftToRight ? run.template operator()<true, true>() : run.template operator()<true, false>();
  else
    leftToRight ? run.template operator()<false, true>() : run.template operator()<false, false>();
  // Pixels past the line in its last group of eight print nothing.
  for (std::size_t p = n; p < (n + 7) / 8 * 8; ++p) mask[MaskIndex(p)] = 0;
  for (int j = 0; j < 4; ++j)
    if (q.keep[j]) PackLane(mask, n, j, q.bits[j]);
}

}  // namespace vtx52::cc::VTX52_QUAD_ISA
