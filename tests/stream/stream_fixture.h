// Hand-made command streams for the decoder tests: each helper appends one command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vtx52/bytes.h"
#include "vtx52/packbits.h"

namespace vtx52::stream::testing {

using V = std::vector<std::uint8_t>;

// Appends hand-made commands to one growing byte vector; each helper returns *this, so a test can
// chain a whole page. Most commands share Cmd's framing: ESC, the letter, a 16-bit little-endian
// data length, then the data. Raw differs only for 'F', whose length takes four little-endian
// bytes plus two zeros, and Setting writes its declared sub-command count where Cmd writes a
// length. Values inside command data are big-endian. Page puts the line length at offset 18, so
// Page(2) gives 16-dot lines, and Header's byte count then sets a band's lines: 4 bytes over
// 2-byte lines is two lines. Block packs lines with PackBits and pads them to a multiple of 4 with
// 0x80. Bytes appends anything verbatim, for malformed input.
class StreamMaker {
 public:
  const V& bytes() const { return out_; }
  std::size_t size() const { return out_.size(); }

  StreamMaker& Cmd(char letter, const V& data) {
    out_.push_back(0x1B);
    out_.push_back(static_cast<std::uint8_t>(letter));
    Le16(static_cast<std::uint16_t>(data.size()));
    out_.insert(out_.end(), data.begin(), data.end());
    return *this;
  }
  StreamMaker& Page(std::uint16_t line_bytes) {
    V block(40, 0);
    block[0] = 1;
    block[1] = 3;
    StoreBe16(block.data() + 18, line_bytes);
    StoreBe16(block.data() + 30, 1200);
    StoreBe16(block.data() + 32, 1200);
    return Cmd('p', block);
  }
  StreamMaker& Count(char letter, std::uint16_t n) {
    V d(4, 0);
    StoreBe16(d.data(), n);
    return Cmd(letter, d);
  }
  StreamMaker& Header(const std::string& planes, std::uint32_t byte_count, bool mask = false) {
    V d(8, 0);
    std::copy(planes.begin(), planes.end(), d.begin());
    if (mask) d.push_back(1);
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(byte_count >> (24 - 8 * i)));
    return Cmd('u', d);
  }
  // An f block holding `raw` compressed and padded to a multiple of 4 with 0x80.
  StreamMaker& Block(const V& raw) {
    V enc;
    PackBitsEncodeAppend(raw, enc);
    while (enc.size() % 4) enc.push_back(0x80);
    return Raw('f', enc);
  }
  StreamMaker& Raw(char letter, const V& data) {
    out_.push_back(0x1B);
    out_.push_back(static_cast<std::uint8_t>(letter));
    if (letter == 'F') {
      for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(data.size() >> (8 * i)));
      out_.push_back(0);
      out_.push_back(0);
    } else {
      Le16(static_cast<std::uint16_t>(data.size()));
    }
    out_.insert(out_.end(), data.begin(), data.end());
    return *this;
  }
  StreamMaker& End(std::uint8_t type, std::uint16_t value = 0, std::uint8_t flags = 0) {
    return Cmd('s', {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value), type,
                     flags});
  }
  // m with `count` declared and the given sub-commands (code, data).
  StreamMaker& Setting(std::uint16_t count, const std::vector<std::pair<std::uint16_t, V>>& subs) {
    out_.push_back(0x1B);
    out_.push_back('m');
    Le16(count);
    for (const auto& [code, data] : subs) {
      out_.push_back(static_cast<std::uint8_t>(code >> 8));
      out_.push_back(static_cast<std::uint8_t>(code));
      out_.push_back(static_cast<std::uint8_t>(data.size() >> 8));
      out_.push_back(static_cast<std::uint8_t>(data.size()));
      out_.insert(out_.end(), data.begin(), data.end());
    }
    return *this;
  }
  StreamMaker& Bytes(const V& b) {
    out_.insert(out_.end(), b.begin(), b.end());
    return *this;
  }

 private:
  void Le16(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  V out_;
};

}  // namespace vtx52::stream::testing
