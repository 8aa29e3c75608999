/*
 * Tests a PackBits codec: exact encodings of chosen blocks, the capacity check of the fixed-buffer
 * encoder, the worst-case size bound, random round trips, and how the decoder stops at faults.
 * Encode and Repeat build inputs and append-encoded outputs for the tables. The decode tests give
 * the decoder only a prefix of a larger guarded buffer, so a write past its capacity shows in the
 * guard bytes.
 */
#include "vtx52/packbits.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vtx52 {
namespace {

using V = std::vector<std::uint8_t>;

// Appends to an empty vector, so the result is the encoding alone.
V Encode(const V& in) {
  V out;
  PackBitsEncodeAppend(in, out);
  return out;
}

V Repeat(std::uint8_t b, std::size_t n) {
  return V(n, b);
}

struct EncodeCase {
  const char* name;
  V in;
  V out;
};

TEST(PackBits, EncodesKnownBlocks) {
  // 129 distinct bytes: a full literal of 128, then a literal of one.
  V literal128;
  // The first header, 0x7F, announces a literal of 128 bytes (header plus one).
  V literal128_out{0x7F};
  for (int i = 0; i < 129; ++i) {
    literal128.push_back(static_cast<std::uint8_t>(i));
    // Byte 128 no longer fits the first literal, so it opens a second one with header 0x00 (one
    // byte).
    if (i == 128) literal128_out.push_back(0x00);
    literal128_out.push_back(static_cast<std::uint8_t>(i));
  }

  // Worked cases: 130 equal bytes give a 128-byte run (0x81) and a 2-byte run (0xFF), while 129
  // leave one byte for a literal (0x00). Two equal bytes are already worth a run.
  const EncodeCase cases[] = {
      {"empty", {}, {}},
      {"one byte", {0x42}, {0x00, 0x42}},
      {"run then literal", {0, 0, 0, 0x11, 0x22}, {0xFE, 0x00, 0x01, 0x11, 0x22}},
      {"130 equal bytes", Repeat(7, 130), {0x81, 7, 0xFF, 7}},
      {"129 equal bytes", Repeat(7, 129), {0x81, 7, 0x00, 7}},
      {"pair is a run", {1, 2, 2, 3}, {0x00, 1, 0xFF, 2, 0x00, 3}},
      {"literal ends at 128", literal128, literal128_out},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.in), c.out) << c.name;
}

TEST(PackBits, EncodeReportsASmallOutput) {
  const V in{1, 2, 3, 4};
  // Four distinct bytes need one header plus four bytes, so 4 is one short and 5 is exact.
  V out(4);
  EXPECT_EQ(PackBitsEncode(in, out), std::nullopt);
  out.resize(5);
  EXPECT_EQ(PackBitsEncode(in, out), 5u);
}

TEST(PackBits, WorstCaseStaysWithinTheBound) {
  // A single byte followed by a pair costs 4 bytes for 3: the densest expansion.
  V in;
  for (int i = 0; i < 3000; ++i) {
    in.push_back(static_cast<std::uint8_t>(i));
    // Every third value is doubled, giving single bytes broken up by pairs; the cast wraps at 256,
    // but neighbours still differ.
    if (i % 3 == 0) in.push_back(static_cast<std::uint8_t>(i));
  }
  const V alternating = [] {
    V v;
    for (int i = 0; i < 1001; ++i) v.push_back(static_cast<std::uint8_t>(i & 1));
    return v;
  }();
  // The output is sized exactly to the bound, so any input that encodes larger than the bound
  // fails here.
  for (const V& v : {in, alternating, V{1}, V{1, 2, 2}}) {
    V out(PackBitsMaxEncodedSize(v.size()));
    EXPECT_TRUE(PackBitsEncode(v, out).has_value()) << v.size();
  }
}

TEST(PackBits, RoundTripsRandomBlocks) {
  // A fixed seed makes every run test the same blocks.
  std::mt19937 rng(52);
  for (int iter = 0; iter < 20000; ++iter) {
    const std::size_t n = rng() % 700;
    const unsigned alphabet = (rng() % 4 == 0) ? 2 : 256;  // a small alphabet makes long runs
    V in(n);
    std::uint8_t last = 0;
    for (auto& b : in) {
      // With a one-in-three chance each byte repeats the last one, so runs of every length occur.
      b = (rng() % 3 == 0) ? last : static_cast<std::uint8_t>(rng() % alphabet);
      last = b;
    }
    const V enc = Encode(in);
    ASSERT_LE(enc.size(), PackBitsMaxEncodedSize(n));
    V dec(n);
    const auto r = PackBitsDecode(enc, dec);
    ASSERT_EQ(r.status, PackBitsStatus::kOk);
    ASSERT_EQ(r.produced, n);
    ASSERT_EQ(dec, in);
    // The size-only pass must agree with the real decode.
    ASSERT_EQ(PackBitsDecodedSize(enc), n);
  }
}

struct DecodeCase {
  const char* name;
  V in;
  std::size_t capacity;
  PackBitsStatus status;
  std::size_t produced;
  std::size_t consumed;
};

TEST(PackBits, DecodeStopsAtFaultsWithoutPassingItsBuffers) {
  // consumed stops before the block that failed. In "run too long" the literal gives 1 byte, then
  // header 0x81 asks for 128 copies where only 99 fit.
  const DecodeCase cases[] = {
      {"padding is skipped", {0xFF, 9, 0x80, 0x80}, 2, PackBitsStatus::kOk, 2, 4},
      {"literal cut short", {0x00, 1, 0x03, 1, 2}, 16, PackBitsStatus::kTruncated, 1, 2},
      {"run without its byte", {0xFE}, 16, PackBitsStatus::kTruncated, 0, 0},
      {"run too long", {0x00, 5, 0x81, 7}, 100, PackBitsStatus::kOverflow, 1, 2},
      {"literal too long", {0x02, 1, 2, 3}, 2, PackBitsStatus::kOverflow, 0, 0},
  };
  for (const auto& c : cases) {
    // Eight guard bytes of 0xEE sit past the capacity that the decoder is given.
    V out(c.capacity + 8, 0xEE);
    const auto r = PackBitsDecode(c.in, MutableBytes(out).first(c.capacity));
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.produced, c.produced) << c.name;
    EXPECT_EQ(r.consumed, c.consumed) << c.name;
    for (std::size_t i = c.capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << c.name;
  }
  EXPECT_EQ(PackBitsDecodedSize(V{0x00, 1, 0x03, 1}), std::nullopt);
  // 0x81 repeats its byte 128 times, and the trailing 0x80 header adds nothing.
  EXPECT_EQ(PackBitsDecodedSize(V{0x81, 1, 0x80}), 128u);
}

}  // namespace
}  // namespace vtx52
