// The status code tables of the string resource library: code maps from printer codes to message
// keys, and the message table from keys to texts of the device information file. The tables are
// data (data/status_tables.json), compiled into libvtx52rs.tab beside libvtx52rs.so.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vtx52/export.h"

namespace vtx52::rs {

// Map numbers of GetChgTable.
inline constexpr std::uint32_t kJobStateMap = 0;
inline constexpr std::uint32_t kDeviceStateMap = 2;
inline constexpr std::uint32_t kWarningMap = 3;
inline constexpr std::uint32_t kOperatorCallMap = 4;
inline constexpr std::uint32_t kServiceCallMap = 5;
inline constexpr std::uint32_t kCommunicationMap = 6;

// The general fall-back message that every table must hold.
inline constexpr std::uint32_t kGeneralKey = 1000;

// One pair of a code map.
struct CodeKey {
  std::uint32_t code = 0;
  std::uint32_t key = 0;
};

// One message of the table: its key and the number of its text in the device information file.
struct MessageText {
  std::uint32_t key = 0;
  std::uint32_t text = 0;
};

struct StatusTables {
  std::map<std::uint32_t, std::vector<CodeKey>> maps;  // by map number
  std::vector<MessageText> messages;
};

// The compiled file: "VTX52RST", version 1, the maps (number, pair count, pairs) and the
// messages (count, key and text number each), all 32-bit little-endian.
std::vector<std::uint8_t> EncodeStatusTables(const StatusTables& tables);
// Empty, with the reason in *error, for a file that is cut short, too long or not of this kind.
std::optional<StatusTables> DecodeStatusTables(std::span<const std::uint8_t> bytes,
                                               std::string* error);

// Faults of tables that would mislead a reader: key 0 (it ends a map or the message table), a
// code twice in one map, a key without a message, a key twice, no general message.
std::vector<std::string> CheckStatusTables(const StatusTables& tables);

}  // namespace vtx52::rs

// The exports, resolved by name by the status analysis. A code map is an array of (code, key)
// pairs of 32-bit numbers ended by a pair whose code and key are both 0; the message table an
// array of 40-byte entries ended by an entry whose key is 0. Both are null when the compiled
// tables cannot be read. They stay valid while the library is loaded; callers copy before
// writing.
VTX52_EXPORT const std::uint32_t* GetChgTable(std::int32_t map);
VTX52_EXPORT const std::uint8_t* GetTable();
