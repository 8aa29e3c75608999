// Small command streams for the virtual printer tests, built command by command.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "templates.h"
#include "vtx52/packbits.h"

namespace vtx52::printer::testing {

using ByteVec = std::vector<std::uint8_t>;

// ESC, letter, 16-bit little-endian length, data.
inline ByteVec Command(char letter, const ByteVec& data) {
  ByteVec c = {0x1B, static_cast<std::uint8_t>(letter), static_cast<std::uint8_t>(data.size()),
               static_cast<std::uint8_t>(data.size() >> 8)};
  c.insert(c.end(), data.begin(), data.end());
  return c;
}

inline void Append(ByteVec& to, const ByteVec& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// A page setup block: 64 dots wide (8 bytes a line), 600 dpi.
inline ByteVec PageSetup() {
  ByteVec b(40, 0);
  b[0] = 1;
  b[1] = 3;
  b[5] = 64;                   // width in dots
  b[13] = 64;                  // printable width
  b[19] = 8;                   // line bytes
  b[30] = 0x02, b[31] = 0x58;  // 600
  b[32] = 0x02, b[33] = 0x58;
  return b;
}

// One K page of `lines` lines, each line 8 bytes of `fill`, PackBits-compressed.
inline ByteVec OnePage(std::uint8_t fill = 0xF0, std::uint32_t lines = 4) {
  ByteVec s = Command('p', PageSetup());
  ByteVec header = {'K', 0, 0, 0, 0, 0, 0, 0};
  const std::uint32_t count = 8 * lines;
  for (int i = 3; i >= 0; --i) header.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
  Append(s, Command('u', header));
  const ByteVec raw(count, fill);
  ByteVec packed;
  PackBitsEncodeAppend(raw, packed);
  packed.resize((packed.size() + 3) / 4 * 4, 0x80);
  Append(s, Command('f', packed));
  Append(s, Command('s', {0, 0, 1, 0x02}));  // page end, cut
  return s;
}

inline ByteVec Job(const ByteVec& body) {
  ByteVec s = Command('K', {0, 0, 0, 0});
  Append(s, body);
  Append(s, Command('s', {0, 0, 2, 0}));
  return s;
}

// ESC m with sub-commands (code, data).
inline ByteVec Setting(const std::vector<std::pair<std::uint16_t, ByteVec>>& subs) {
  ByteVec s = {0x1B, 'm', static_cast<std::uint8_t>(subs.size()), 0};
  for (const auto& [code, data] : subs) {
    Append(s,
           {static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code),
            static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())});
    Append(s, data);
  }
  return s;
}

// Templates as a device information file would hold them: operation selector s is
// ESC c 1 0 s, and sub-command 70xx has the code 0x70xx.
inline CommandTemplates TestTemplates() {
  std::map<int, ByteVec> t;
  const std::pair<int, int> ops[] = {{0, 6031}, {1, 6030}, {2, 6029},  {4, 6033}, {5, 6032},
                                     {7, 6034}, {9, 6038}, {10, 6039}, {13, 6042}};
  for (auto [selector, id] : ops) t[id] = Command('c', {static_cast<std::uint8_t>(selector)});
  for (int id = 7000; id <= 7026; ++id) {
    t[id] = {0x70, static_cast<std::uint8_t>(id - 7000), 0, 0};
  }
  return CommandTemplates::FromMap(t);
}

inline std::uint16_t SubCode(int template_id) {
  return static_cast<std::uint16_t>(0x7000 + template_id - 7000);
}

}  // namespace vtx52::printer::testing
