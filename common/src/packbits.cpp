// PackBits encoding and bounded decoding of raster blocks.
#include "vtx52/packbits.h"

#include <cstring>

namespace vtx52 {
namespace {

// Longest run or literal one header byte can describe: a header n ≥ 0 copies the next n+1 bytes,
// and a header n < 0 repeats the next byte 1−n times.
constexpr std::size_t kMaxRun = 128;

// Collects the encoder's output in a fixed buffer, remembering whether it ever ran out.
class Sink {
 public:
  explicit Sink(MutableBytes out) : out_(out) {}
  void Byte(std::uint8_t b) {
    if (pos_ < out_.size()) {
      out_[pos_] = b;
    } else {
      full_ = true;
    }
    // pos_ advances even when nothing fits, so size() is only meaningful while full() is false.
    ++pos_;
  }
  void Copy(const std::uint8_t* p, std::size_t n) {
    if (pos_ + n <= out_.size()) {
      std::memcpy(out_.data() + pos_, p, n);
    } else {
      full_ = true;
    }
    pos_ += n;
  }
  bool full() const { return full_; }
  std::size_t size() const { return pos_; }

 private:
  MutableBytes out_;
  std::size_t pos_ = 0;
  bool full_ = false;
};

void FlushLiteral(Sink& sink, const std::uint8_t* start, std::size_t n) {
  if (n == 0) return;
  sink.Byte(static_cast<std::uint8_t>(n - 1));
  sink.Copy(start, n);
}

}  // namespace

// Two or more equal bytes become a repeat packet. Other bytes gather into a pending literal, which
// is flushed before each repeat, at 128 bytes, and at the end. For example, AAAB gives FE 41 00
// 42: repeat 'A' three times, then a one-byte literal. Returns nullopt once the output would not
// fit.
std::optional<std::size_t> PackBitsEncode(Bytes in, MutableBytes out) {
  Sink sink(out);
  const std::uint8_t* p = in.data();
  const std::size_t n = in.size();
  std::size_t i = 0;
  std::size_t lit_start = 0;
  std::size_t lit_len = 0;
  while (i < n && !sink.full()) {
    std::size_t run = 1;
    while (i + run < n && run < kMaxRun && p[i + run] == p[i]) ++run;
    if (run >= 2) {
      FlushLiteral(sink, p + lit_start, lit_len);
      lit_len = 0;
      sink.Byte(static_cast<std::uint8_t>(1 - static_cast<int>(run)));
      sink.Byte(p[i]);
      i += run;
      continue;
    }
    if (lit_len == 0) lit_start = i;
    ++lit_len;
    ++i;
    if (lit_len == kMaxRun) {
      FlushLiteral(sink, p + lit_start, lit_len);
      lit_len = 0;
    }
  }
  FlushLiteral(sink, p + lit_start, lit_len);
  if (sink.full()) return std::nullopt;
  return sink.size();
}

// When encoding does not fit, nothing is appended: the worst-case room reserved here is trimmed
// back to `base`.
void PackBitsEncodeAppend(Bytes in, std::vector<std::uint8_t>& out) {
  const std::size_t base = out.size();
  out.resize(base + PackBitsMaxEncodedSize(in.size()));
  const auto n = PackBitsEncode(in, MutableBytes(out).subspan(base));
  out.resize(base + n.value_or(0));
}

// A header of 0x80 (−128) is skipped as a no-op. Before each packet, both the remaining input and
// the room left in `out` are checked. A short or oversized stream therefore stops with the bytes
// produced so far and the offset of that packet's header, without reading or writing out of
// bounds.
PackBitsResult PackBitsDecode(Bytes in, MutableBytes out) {
  PackBitsResult r;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto h = static_cast<std::int8_t>(in[i]);
    if (h == -128) {
      ++i;
      continue;
    }
    const bool literal = h >= 0;
    const std::size_t count = literal ? static_cast<std::size_t>(h) + 1 : 1 - h;
    const std::size_t body = literal ? count : 1;
    // i < in.size() here, so in.size() − i − 1 cannot wrap; it counts the bytes after the header.
    if (in.size() - i - 1 < body) return {PackBitsStatus::kTruncated, r.produced, i};
    if (out.size() - r.produced < count) {
      return {PackBitsStatus::kOverflow, r.produced, i};
    }
    if (literal) {
      std::memcpy(out.data() + r.produced, in.data() + i + 1, count);
    } else {
      std::memset(out.data() + r.produced, in[i + 1], count);
    }
    r.produced += count;
    i += 1 + body;
  }
  r.consumed = i;
  return r;
}

// The same walk as PackBitsDecode without writing, so a caller can size the output first. Gives
// nullopt when the stream's last packet is cut short.
std::optional<std::size_t> PackBitsDecodedSize(Bytes in) {
  std::size_t total = 0;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto h = static_cast<std::int8_t>(in[i]);
    if (h == -128) {
      ++i;
      continue;
    }
    const std::size_t count = h >= 0 ? static_cast<std::size_t>(h) + 1 : 1 - h;
    const std::size_t body = h >= 0 ? count : 1;
    if (in.size() - i - 1 < body) return std::nullopt;
    total += count;
    i += 1 + body;
  }
  return total;
}

}  // namespace vtx52
