// Conversion of job settings records on a given spooler: the form behind DrvConvertDevMode,
// for callers (and tests) that hold their own spooler and identity.
#pragma once

#include <cstdint>

#include "vtx52/platform/spooler.h"
#include "vtx52/ui/api.h"

namespace vtx52::ui {

// DrvConvertDevMode with the printer looked up on `spooler` (null: no printer can be opened,
// so nothing but the output changes).
VTX52_UI_API std::int32_t ConvertDevMode(const platform::Spooler* spooler, const char* printer_name,
                                         const void* input, void* output, std::int32_t* needed,
                                         std::uint32_t mode, std::uint32_t* error);

}  // namespace vtx52::ui
