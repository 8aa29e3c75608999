// DevQueryPrintEx: whether a job's settings record can print on the printer.
#include <array>
#include <span>

#include "vtx52/settings/devmode_ops.h"
#include "vtx52/ui/driver_queries.h"

VTX52_EXPORT std::int32_t DevQueryPrintEx(const DevQueryPrintInfo* info) {
  try {
    if (info == nullptr || info->printer == nullptr || info->devmode == nullptr) return 0;
    // Validation normalises fields on the way; the caller's record stays as it was.
    std::array<std::uint8_t, vtx52::kDevmodeSize> record{};
    const std::span input(static_cast<const std::uint8_t*>(info->devmode), info->devmode_size);
    if (vtx52::settings::CopyDevmode(input, record) == 0) return 0;
    return vtx52::settings::ValidateDevmode(record, *info->printer) ? 1 : 0;
  } catch (...) {
    return 0;  // nothing may escape into the caller
  }
}
