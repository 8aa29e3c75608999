// The analysis's own copy of the string resource library's message table, whose texts and
// numbers it loads from the device information file when an entry is first used, and the
// lookup of one printer code through a code map.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vtx52/analyze/status_summary.h"

namespace vtx52::analyze {

// A 40-byte message entry, as copied into a result.
using EntryBytes = std::array<std::uint8_t, kEntrySize>;
// Result arrays are handed out as contiguous 40-byte records.
static_assert(sizeof(EntryBytes) == kEntrySize);

// GetChgTable and GetTable of a string resource module.
struct TableSource {
  using ChgTableFn = const std::uint32_t* (*)(std::int32_t);
  using TableFn = const std::uint8_t* (*)();
  ChgTableFn chg_table = nullptr;
  TableFn table = nullptr;
  // Resolves both by name; empty functions when the module lacks them.
  static TableSource FromModule(void* module);
};

class MessageTable {
 public:
  // Copies the table of `source` when it is another table than the one copied before.
  void Attach(const TableSource& source);

  // The entry of `key`, with its texts loaded; empty when the key is not in the table or its
  // texts cannot be loaded.
  std::optional<EntryBytes> Entry(std::uint32_t key);
  // The key of `code` in map `map` (codes compared as 16-bit numbers); the map ends at a pair
  // whose key is 0, so code 0 is a code like any other.
  std::optional<std::uint32_t> KeyOf(std::int32_t map, std::uint16_t code) const;
  // Code to key to entry.
  std::optional<EntryBytes> Lookup(std::int32_t map, std::uint16_t code);

 private:
  struct Slot {
    EntryBytes bytes{};
    std::unique_ptr<char16_t[]> text1, text2;
    bool loaded = false;
  };
  bool Load(Slot& slot);

  TableSource source_;
  const std::uint8_t* copied_from_ = nullptr;
  std::vector<Slot> slots_;
};

}  // namespace vtx52::analyze
