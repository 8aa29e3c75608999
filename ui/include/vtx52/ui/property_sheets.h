// The document and printer property sheets of the printer interface library: the request for a
// job settings record that an application makes without showing the sheet.
#pragma once

#include <cstdint>

#include "vtx52/export.h"
#include "vtx52/ui/api.h"

namespace vtx52::platform {
class PrinterHandle;
}

// Mode bits of a document settings request.
inline constexpr std::uint32_t DM_OUT_BUFFER = 0x2;     // write the settings into the output
inline constexpr std::uint32_t DM_IN_PROMPT = 0x4;      // show the sheet
inline constexpr std::uint32_t DM_IN_BUFFER = 0x8;      // merge the caller's record
inline constexpr std::uint32_t DM_NOPERMISSION = 0x20;  // the caller may not change settings
inline constexpr std::uint32_t DM_USER_DEFAULT = 0x40;  // the sheet edits the user's defaults

// A document settings request: the printer, the caller's record (may be null), where the
// settings go and how much room that has, and the mode bits above. Names are UTF-8.
struct DocumentPropertyHeader {
  std::uint16_t cbSize;
  std::uint16_t Reserved;
  vtx52::platform::PrinterHandle* hPrinter;
  const char* pszPrinterName;
  const void* pdmIn;
  void* pdmOut;
  std::uint32_t cbOut;
  std::uint32_t fMode;
};

namespace vtx52::ui {

// Answers `header` without a user interface. Mode 0 or no output: only the size a record needs
// (1384, also written to cbOut). Without DM_OUT_BUFFER, or with DM_NOPERMISSION: 1, nothing
// written. Otherwise the output gets the caller's record when it is a valid record for the
// printer, else the printer's defaults (or the driver's when those do not validate), taking the
// caller's orientation with DM_IN_BUFFER; returns 1. An output smaller than a record is refused:
// nothing written, cbOut set to 1384, -1 returned.
VTX52_UI_API std::int32_t DocumentPropertiesWithoutUi(DocumentPropertyHeader* header);

}  // namespace vtx52::ui

typedef struct DifmFile* DifmHandle;

// Device information text `number` (UTF-16LE) into `buffer`: `bytes` bytes are zeroed, then as
// much of the text as leaves room for a terminating zero unit is copied, so the text in the
// buffer always ends. 1 when the text exists and was copied (cut when longer), else 0.
VTX52_EXPORT std::int32_t LoadOneString2(DifmHandle handle, std::uint32_t number, void* buffer,
                                         std::uint32_t bytes);
