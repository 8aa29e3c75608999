// The compiled form of the status code tables, and the checks every compiled table passes.
#include <set>

#include "vtx52/bytes.h"
#include "vtx52/rs/status_tables.h"

namespace vtx52::rs {
namespace {

// Exactly eight characters with no terminating NUL, so Skip compares just these eight bytes.
constexpr char kMagic[8] = {'V', 'T', 'X', '5', '2', 'R', 'S', 'T'};
constexpr std::uint32_t kVersion = 1;
// No real table comes near this; a larger count is a damaged file, not a reason to allocate.
constexpr std::uint32_t kMaxCount = 1 << 16;

// Appends v as four little-endian bytes at the end of out.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.resize(out.size() + 4);
  StoreLe32(out.data() + out.size() - 4, v);
}

// Walks the span forward only. pos_ never passes bytes_.size(), so size minus pos_ cannot wrap,
// and every read past the end yields nullopt or false instead of touching memory.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::optional<std::uint32_t> U32() {
    if (bytes_.size() - pos_ < 4) return std::nullopt;
    const std::uint32_t v = LoadLe32(bytes_.data() + pos_);
    pos_ += 4;
    return v;
  }
  std::optional<std::uint32_t> Count() {
    const auto n = U32();
    // Every counted item (a map header, a pair or a message) takes at least 8 bytes, so a count
    // the rest cannot hold is refused up front. With 20 bytes left, 20/8 = 2, so a count of 3
    // fails.
    if (!n || *n > kMaxCount || (bytes_.size() - pos_) / 8 < *n) return std::nullopt;
    return n;
  }
  bool Skip(std::span<const char> expected) {
    if (bytes_.size() - pos_ < expected.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i)
      if (bytes_[pos_ + i] != static_cast<std::uint8_t>(expected[i])) return false;
    pos_ += expected.size();
    return true;
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

std::vector<std::uint8_t> EncodeStatusTables(const StatusTables& tables) {
  // One map holding one pair plus one message encode to 8+4+4+4+4+8+4+8 = 44 bytes; std::map emits
  // maps in ascending number.
  std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
  Put32(out, kVersion);
  Put32(out, static_cast<std::uint32_t>(tables.maps.size()));
  for (const auto& [number, pairs] : tables.maps) {
    Put32(out, number);
    Put32(out, static_cast<std::uint32_t>(pairs.size()));
    for (const auto& p : pairs) {
      Put32(out, p.code);
      Put32(out, p.key);
    }
  }
  Put32(out, static_cast<std::uint32_t>(tables.messages.size()));
  for (const auto& m : tables.messages) {
    Put32(out, m.key);
    Put32(out, m.text);
  }
  return out;
}

std::optional<StatusTables> DecodeStatusTables(std::span<const std::uint8_t> bytes,
                                               std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<StatusTables> {
    if (error) *error = why;
    return std::nullopt;
  };
  Reader r(bytes);
  if (!r.Skip(kMagic)) return fail("not a status table file");
  // A file ending before the version leaves U32 empty, which also compares unequal, so it is
  // reported as an unknown version.
  if (r.U32() != kVersion) return fail("unknown version of the status table file");
  const auto maps = r.Count();
  if (!maps) return fail("the status table file is cut short");
  StatusTables t;
  for (std::uint32_t i = 0; i < *maps; ++i) {
    const auto number = r.U32();
    const auto pairs = r.Count();
    if (!number || !pairs) return fail("the status table file is cut short");
    if (t.maps.count(*number)) return fail("map " + std::to_string(*number) + " appears twice");
    auto& list = t.maps[*number];
    // Count already proved these pairs fit, so neither U32 can be empty. A braced list is
    // evaluated left to right, so the code is read before the key.
    for (std::uint32_t k = 0; k < *pairs; ++k) list.push_back({*r.U32(), *r.U32()});
  }
  const auto messages = r.Count();
  if (!messages) return fail("the status table file is cut short");
  for (std::uint32_t k = 0; k < *messages; ++k) t.messages.push_back({*r.U32(), *r.U32()});
  if (!r.AtEnd()) return fail("the status table file has bytes after its tables");
  return t;
}

// An empty result means the tables pass; both rstc and the library loader refuse tables with any
// fault.
std::vector<std::string> CheckStatusTables(const StatusTables& tables) {
  std::vector<std::string> faults;
  std::set<std::uint32_t> keys;
  for (const auto& m : tables.messages) {
    if (m.key == 0) faults.push_back("a message has key 0, which ends the table");
    if (!keys.insert(m.key).second)
      faults.push_back("message key " + std::to_string(m.key) + " appears twice");
  }
  if (!keys.count(kGeneralKey))
    faults.push_back("no general message (key " + std::to_string(kGeneralKey) + ")");
  // For example, map 2 with pair (5, 0) gives only "key 0 ends the map", since the no-message test
  // skips key 0. A code of 0 with a non-zero key passes, because only key 0 is treated as an end.
  for (const auto& [number, pairs] : tables.maps) {
    std::set<std::uint32_t> codes;
    const std::string where = "map " + std::to_string(number);
    for (const auto& p : pairs) {
      const std::string code = where + ", code " + std::to_string(p.code);
      if (p.key == 0) faults.push_back(code + ": key 0 ends the map");
      if (!codes.insert(p.code).second) faults.push_back(code + ": appears twice");
      if (p.key != 0 && !keys.count(p.key))
        faults.push_back(code + ": key " + std::to_string(p.key) + " has no message");
    }
  }
  return faults;
}

}  // namespace vtx52::rs
