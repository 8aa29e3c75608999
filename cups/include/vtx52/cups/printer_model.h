// The PPD model of a printer: values from the device information, papers and media from the
// printer's stored lists (or the device information when there is no printer), and the printer's
// default job settings (or the installation defaults).
#pragma once

#include <optional>
#include <string>

#include "vtx52/cups/ppd_model.h"
#include "vtx52/platform/spooler.h"

namespace vtx52::cups {

// nullopt with a message when the device information cannot be read or has no paper.
std::optional<PpdModel> LoadPpdModel(const platform::PrinterHandle* printer, std::string* error);

}  // namespace vtx52::cups
