// Reply texts for tests: bytes from string literals, and the fields of a reply put together.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vtx52::status::testing {

inline std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A reply with the fields the waits read; lists are given as their bytes.
struct ReplyFields {
  int djs = 0;
  int dbs = 0;
  std::string doc = std::string("\0\0", 2);
  std::string dsc = std::string("\0\0", 2);
  std::string dws = std::string("\0\0", 2);
  std::string extra;  // appended as it is (END:, PRG:, ...)
  bool with_djs = true, with_dbs = true, with_doc = true, with_dsc = true;
};

inline std::vector<std::uint8_t> Reply(const ReplyFields& f) {
  std::string t;
  if (f.with_djs) t += std::string("DJS:") + static_cast<char>(f.djs);
  if (f.with_dbs) t += std::string("DBS:") + static_cast<char>(f.dbs);
  t += "DWS:" + f.dws;
  if (f.with_doc) t += "DOC:" + f.doc;
  if (f.with_dsc) t += "DSC:" + f.dsc;
  t += std::string("INK:\x05\x64\x64\x64\x64\x64", 10);
  t += f.extra;
  return Bytes(t);
}

}  // namespace vtx52::status::testing
