// Creation of the favourites store of a newly installed printer.
#pragma once

#include "vtx52/platform/spooler.h"

namespace vtx52::settings {

inline constexpr std::size_t kFavoriteStoreSize = 13880;

// Writes an empty APUI_ENTRYSET and its three counters from the device information. False at
// the first failing write, or when the device information cannot be opened.
bool InitFavoriteStore(platform::PrinterHandle& printer);

}  // namespace vtx52::settings
