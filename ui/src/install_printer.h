// Filling the printer data store of a newly installed printer from the device information.
#pragma once

#include "vtx52/platform/spooler.h"

namespace vtx52::ui {

// Runs the installation with one handle opened for administration (writes) and one for use
// (reads). False at the first required write that fails; values written so far stay.
bool InstallPrinter(platform::PrinterHandle& admin, const platform::PrinterHandle& reader);

}  // namespace vtx52::ui
