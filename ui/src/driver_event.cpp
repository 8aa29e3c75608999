// Driver events and printer upgrades: this driver has nothing to do for either.
#include "vtx52/ui/driver_queries.h"

VTX52_EXPORT std::int32_t DrvDriverEvent(std::uint32_t /*event*/, std::uint32_t /*level*/,
                                         void* /*driver_info*/, std::intptr_t /*param*/) {
  return 1;
}

VTX52_EXPORT std::int32_t DrvUpgradePrinter(std::uint32_t /*level*/, void* /*upgrade_info*/) {
  return 1;
}
