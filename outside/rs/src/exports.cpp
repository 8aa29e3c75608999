// libvtx52rs: GetChgTable and GetTable over the compiled status tables beside the library.
#include <dlfcn.h>

#include <fstream>
#include <iterator>
#include <mutex>

#include "vtx52/bytes.h"
#include "vtx52/rs/status_tables.h"

namespace vtx52::rs {
namespace {

constexpr std::size_t kEntrySize = 40;
constexpr std::size_t kEntryTextOffset = 32;

// The library's own path with its final extension replaced by "tab".
std::string TableFilePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&GetTable), &info) == 0 || info.dli_fname == nullptr)
    return {};
  std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return path + ".tab";
}

struct LoadedTables {
  std::map<std::uint32_t, std::vector<std::uint32_t>> maps;  // pairs, then the (0, 0) end
  std::vector<std::uint8_t> entries;                         // 40-byte entries, then key 0
};

const LoadedTables* Load() {
  static std::once_flag once;
  static std::optional<LoadedTables> loaded;
  std::call_once(once, [] {
    std::ifstream in(TableFilePath(), std::ios::binary);
    if (!in) return;
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    const auto tables = DecodeStatusTables(bytes, nullptr);
    // Tables that could stop a lookup early or send it nowhere are not handed out at all.
    if (!tables || !CheckStatusTables(*tables).empty()) return;
    LoadedTables t;
    for (const auto& [number, pairs] : tables->maps) {
      auto& flat = t.maps[number];
      for (const auto& p : pairs) flat.insert(flat.end(), {p.code, p.key});
      flat.insert(flat.end(), {0, 0});
    }
    t.entries.assign((tables->messages.size() + 1) * kEntrySize, 0);
    for (std::size_t i = 0; i < tables->messages.size(); ++i) {
      StoreLe32(t.entries.data() + i * kEntrySize, tables->messages[i].key);
      StoreLe32(t.entries.data() + i * kEntrySize + kEntryTextOffset, tables->messages[i].text);
    }
    loaded = std::move(t);
  });
  return loaded ? &*loaded : nullptr;
}

}  // namespace
}  // namespace vtx52::rs

VTX52_EXPORT const std::uint32_t* GetChgTable(std::int32_t map) {
  const auto* t = vtx52::rs::Load();
  if (!t || map < 0) return nullptr;
  const auto it = t->maps.find(static_cast<std::uint32_t>(map));
  return it == t->maps.end() ? nullptr : it->second.data();
}

VTX52_EXPORT const std::uint8_t* GetTable() {
  const auto* t = vtx52::rs::Load();
  return t ? t->entries.data() : nullptr;
}
