// The printer event entry point of the printer interface library: the spooler calls it when a
// printer is installed, connected or changed.
#pragma once

#include <cstdint>
#include <string>

#include "vtx52/export.h"
#include "vtx52/platform/spooler.h"
#include "vtx52/ui/api.h"

inline constexpr int kPrinterEventAddConnection = 1;
inline constexpr int kPrinterEventDeleteConnection = 2;
inline constexpr int kPrinterEventInitialize = 3;
inline constexpr int kPrinterEventDelete = 4;

// `printer_name` is UTF-8. The printer is looked up in the default state directory
// (VTX52_STATE_DIR, else the per-user data directory). Returns 1 on success, 0 on failure.
VTX52_EXPORT std::int32_t DrvPrinterEvent(const char* printer_name, std::int32_t event,
                                          std::uint32_t flags, std::intptr_t param);

namespace vtx52::ui {

// The initialize event on a store the caller holds, for a caller that keeps printers of its own
// apart from the default store (the CUPS filter). False when the printer is not in `store` or
// cannot be filled.
VTX52_UI_API bool InitializePrinter(platform::Spooler& store, const std::string& printer_name);

}  // namespace vtx52::ui
