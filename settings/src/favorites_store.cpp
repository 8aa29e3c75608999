// Creation of the favourites store.
#include "vtx52/settings/favorites_store.h"

#include <vector>

#include "vtx52/devinfo.h"
#include "vtx52/settings/printer_data_names.h"

namespace vtx52::settings {

// Writes a zeroed entry set of kFavoriteStoreSize bytes, then the three counters from the device
// registry values 2027 to 2029; it stops at the first failed write, so writes already made stay.
bool InitFavoriteStore(platform::PrinterHandle& printer) {
  const auto di = devinfo::DeviceInfo::Open();
  if (!di) return false;
  struct Counter {
    const char* name;
    std::uint32_t id;
  };
  static constexpr Counter kCounters[] = {
      {names::kEntrySetDefaultNum, 2027},
      {names::kEntrySetNum, 2028},
      {names::kEntrySetMaxNum, 2029},
  };
  const std::vector<std::uint8_t> empty(kFavoriteStoreSize, 0);
  if (!printer.SetData(names::kEntrySet, platform::DataType::kBinary, empty)) return false;
  for (const auto& c : kCounters) {
    std::uint8_t value[4] = {};
    // The result of the load is not checked; the value buffer starts zeroed.
    DifmLoadRegData(di->handle(), c.id, value, sizeof value);
    if (!printer.SetDword(c.name, LoadLe32(value))) return false;
  }
  return true;
}

}  // namespace vtx52::settings
