// The job's settings record at device creation, and the device's geometry from it.
#pragma once

#include <cstdint>

#include "vtx52/engine/gdi.h"
#include "vtx52/render/services.h"

namespace vtx52::render {

// Builds the job settings from the application's record (or the printer's default), falling
// back to the defaults; forces the scale, settles the resolution pair. False when not even
// the defaults can be made.
bool BuildJobSettings(const std::uint8_t* app_devmode, void* printer, DevmodeSpan out);

// Settles (dmPrintQuality, dmYResolution) against the device's resolution list.
void SettleResolution(DevmodeView dm, const Resolutions* list);

// Dots of a length v (0.1 mm) at R dots per inch, rounded down or (plus) up.
std::int64_t Dots(std::int64_t v, std::int64_t r);
std::int64_t DotsUp(std::int64_t v, std::int64_t r);

// Fills GDIINFO for the settings. False when the page would be under one pixel or too large.
bool FillGdiInfo(DevmodeView dm, engine::GDIINFO& gi);

}  // namespace vtx52::render
