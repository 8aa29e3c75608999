// Drives a rendering driver through one document as the graphics engine does: device and
// surface creation, document start, every page band by band (or as one page when the surface
// does not band), document end and release. Each band's content is drawn through the
// driver's hooked blits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vtx52/engine/driver_api.h"
#include "vtx52/engine/page_source.h"

namespace vtx52::engine {

// Where a source page lands on the printable area.
enum class Placement {
  kAuto,    // actual size when the page is the paper's size (either way round), else fit
  kFit,     // as large as fits, centred, keeping the aspect ratio
  kActual,  // the page's own size, its top-left corner on the paper's top-left corner
  kFill,    // as large as covers the printable area, centred, keeping the aspect ratio; what
            // overflows is cut (borderless labels, as photos are printed)
};

struct PrintOptions {
  const std::uint8_t* devmode = nullptr;  // job settings for the driver; null: its defaults
  void* printer = nullptr;                // handed to the driver as its printer handle
  Placement placement = Placement::kAuto;
  std::u16string document_name = u"VTX52 document";
  // Largest region a vector page is rendered in at once, in bytes; bands are cut from it.
  std::size_t region_budget = 8u << 20;
  std::function<void(int page, int count)> on_page;  // before each page is drawn
};

struct PrintResult {
  bool ok = false;
  int pages = 0;      // pages completed
  std::string error;  // what failed, when !ok
};

// What the engine learnt of the device when it enabled it.
struct DeviceFacts {
  GDIINFO gdi;
  DEVINFO dev;
  bool banding = false;
  bool halftone = true;  // the driver leaves halftoning to the engine
  SIZEL band;
};

PrintResult PrintDocument(PFN_DrvEnableDriver enable_driver, PageSource& source,
                          const PrintOptions& options, DeviceFacts* facts = nullptr);

}  // namespace vtx52::engine
