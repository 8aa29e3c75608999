// The message table copy, its texts from the device information file, and code lookups.
#include "message_table.h"

#include <dlfcn.h>

#include <string>

#include "vtx52/bytes.h"
#include "vtx52/difm.h"

namespace vtx52::analyze {
namespace {

// No real table comes near this; it bounds the walk of a table without its end entry.
constexpr std::size_t kMaxEntries = 4096;
constexpr std::size_t kMaxPairs = 4096;
constexpr std::uint16_t kAllSections = 127;

// The device information library lies in the same folder as this library; it is loaded by that
// full path, never through the loader's search path.
std::string DeviceInfoLibraryPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&DeviceInfoLibraryPath), &info) == 0 ||
      info.dli_fname == nullptr)
    return {};
  std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1) + "libvtx52di.so";
}

// The two texts and numbers of one status message, fetched as the device information library
// asks: once for the lengths, once for the texts.
struct LoadedText {
  std::unique_ptr<char16_t[]> text1, text2;
  std::uint16_t first = 0, second = 0;
};

std::optional<LoadedText> FetchText(std::uint32_t number) {
  const std::string path = DeviceInfoLibraryPath();
  if (path.empty()) return std::nullopt;
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return std::nullopt;
  std::optional<LoadedText> out;
  auto mapper = reinterpret_cast<decltype(&DifmMapper)>(dlsym(lib, "DifmMapper"));
  auto unmapper = reinterpret_cast<decltype(&DifmUnMapper)>(dlsym(lib, "DifmUnMapper"));
  auto get = reinterpret_cast<decltype(&DifmGetRealDataSM)>(dlsym(lib, "DifmGetRealDataSM"));
  if (mapper && unmapper && get) {
    if (DifmHandle h = mapper(kAllSections, "VTX52")) {
      std::uint32_t len1 = 0, len2 = 0;
      std::uint16_t n1 = 0, n2 = 0;
      if (get(h, number, nullptr, &len1, nullptr, &len2, &n1, &n2) == 1 && len1 > 0) {
        // Two bytes more than reported, rounded to whole characters: the texts end in a zero.
        LoadedText t;
        t.text1.reset(new char16_t[(len1 + 3) / 2]());
        t.text2.reset(new char16_t[(len2 + 3) / 2]());
        if (get(h, number, t.text1.get(), &len1, t.text2.get(), &len2, &t.first, &t.second) == 1)
          out = std::move(t);
      }
      unmapper(kAllSections, h);
    }
  }
  dlclose(lib);
  return out;
}

}  // namespace

TableSource TableSource::FromModule(void* module) {
  TableSource s;
  if (!module) return s;
  s.chg_table = reinterpret_cast<ChgTableFn>(dlsym(module, "GetChgTable"));
  s.table = reinterpret_cast<TableFn>(dlsym(module, "GetTable"));
  return s;
}

void MessageTable::Attach(const TableSource& source) {
  source_ = source;
  const std::uint8_t* table = source.table ? source.table() : nullptr;
  if (table == copied_from_) return;
  // The outside table may be read-only: its entries are copied and the copies filled.
  slots_.clear();
  copied_from_ = table;
  if (!table) return;
  for (std::size_t i = 0; i < kMaxEntries; ++i) {
    const std::uint8_t* e = table + i * kEntrySize;
    if (LoadLe32(e) == 0) break;
    Slot slot;
    std::copy(e, e + kEntrySize, slot.bytes.begin());
    slots_.push_back(std::move(slot));
  }
}

bool MessageTable::Load(Slot& slot) {
  if (slot.loaded) return true;
  EntryView view(slot.bytes.data());
  auto text = FetchText(view.text_number());
  if (!text) return false;
  slot.text1 = std::move(text->text1);
  slot.text2 = std::move(text->text2);
  view.set_numbers(text->first, text->second);
  view.set_texts(slot.text1.get(), slot.text2.get());
  slot.loaded = true;
  return true;
}

std::optional<EntryBytes> MessageTable::Entry(std::uint32_t key) {
  for (auto& slot : slots_) {
    if (EntryView(slot.bytes.data()).key() != key) continue;
    if (!Load(slot)) return std::nullopt;
    return slot.bytes;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> MessageTable::KeyOf(std::int32_t map, std::uint16_t code) const {
  const std::uint32_t* pairs = source_.chg_table ? source_.chg_table(map) : nullptr;
  if (!pairs) return std::nullopt;
  for (std::size_t i = 0; i < kMaxPairs && pairs[2 * i + 1] != 0; ++i)
    if (static_cast<std::uint16_t>(pairs[2 * i]) == code) return pairs[2 * i + 1];
  return std::nullopt;
}

std::optional<EntryBytes> MessageTable::Lookup(std::int32_t map, std::uint16_t code) {
  const auto key = KeyOf(map, code);
  if (!key) return std::nullopt;
  return Entry(*key);
}

}  // namespace vtx52::analyze
