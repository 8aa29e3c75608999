// PackBits run-length coding of raster blocks: the encoder the command stream uses and a
// decoder that never writes more than its caller allows.
//
// A header byte h in 0..127 means h + 1 literal bytes follow; h in -127..-1 means the next byte
// repeats 1 - h times; -128 (0x80) is a no-op, which is also what pads encoded blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "vtx52/bytes.h"

namespace vtx52 {

// The most bytes PackBitsEncode can produce for `n` input bytes. A literal costs one header
// byte per run of literals, and every literal but the last is followed by at least two bytes of
// a repeat run or fills its 128 bytes, so n + n / 2 + 2 is never exceeded.
constexpr std::size_t PackBitsMaxEncodedSize(std::size_t n) {
  return n + n / 2 + 2;
}

// Encodes `in` into `out`. Two or more equal bytes always form a repeat run of at most 128;
// other bytes gather in literals of at most 128. An empty input gives no output. Returns the
// encoded size, or nullopt (with `out` partly written) when `out` is too small; an `out` of
// PackBitsMaxEncodedSize(in.size()) bytes always suffices.
std::optional<std::size_t> PackBitsEncode(Bytes in, MutableBytes out);

// Appends the encoding of `in` to `out`.
void PackBitsEncodeAppend(Bytes in, std::vector<std::uint8_t>& out);

enum class PackBitsStatus {
  kOk,         // the whole input was decoded
  kTruncated,  // the input ends inside a literal or before the byte of a repeat run
  kOverflow,   // the input decodes to more bytes than the output holds
};

struct PackBitsResult {
  PackBitsStatus status = PackBitsStatus::kOk;
  std::size_t produced = 0;  // bytes written to the output
  std::size_t consumed = 0;  // input bytes used; on failure, the offset of the faulty header
};

// Decodes `in` into `out`, writing nothing past `out`. On failure `produced` counts the bytes
// written before the faulty header and `consumed` is that header's offset in `in`.
PackBitsResult PackBitsDecode(Bytes in, MutableBytes out);

// The number of bytes `in` decodes to, counting only whole runs and literals; nullopt when the
// input is truncated. Reads the input once and allocates nothing.
std::optional<std::size_t> PackBitsDecodedSize(Bytes in);

}  // namespace vtx52
