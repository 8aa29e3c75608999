// The exports of libvtx52gs.so: the status query, its readers and the operation waits.
//
// `printer` is an open printer (vtx52::platform::PrinterHandle). A wait is meant to run on a
// worker thread started for its dialog (vtx52::platform::WindowWorker); it reports to that
// dialog, or, on any other thread, to the first window titled as its dialog.
#pragma once

#include <cstdint>

#include "vtx52/export.h"
#include "vtx52/platform/spooler.h"

using VtxPrinter = vtx52::platform::PrinterHandle;

// Fills the caller's zero-filled 5216-byte status record. 1 a reply was obtained; 0 the port
// library reported an error while reading; -1 no reply. On failure the record is left as it was.
VTX52_EXPORT std::int32_t GetStateBSCC(VtxPrinter* printer, std::uint8_t* status_reply);

// The detail of the last of the first three DWS entries whose code is 1 (0 when none) in *out.
// -1 null pointer or no device ID; -2 the printer reports no ink warnings; else the query's
// result.
VTX52_EXPORT std::int32_t AnalyzeBSCCInkWsData(VtxPrinter* printer, std::uint8_t* out);
// The 12-byte head registration record. -1 for a null record, else the query's result.
VTX52_EXPORT std::int32_t AnalyzeBSCCRegData(VtxPrinter* printer, std::uint8_t* record);
// One printer setting by code (see the library's notes for each code's out buffer). 1 success.
VTX52_EXPORT std::int32_t GetSettingStatus(VtxPrinter* printer, std::int32_t code, void* out);

VTX52_EXPORT std::int32_t StopOrWait(VtxPrinter* printer);
VTX52_EXPORT std::int32_t StopOrWaitInkRefresh(VtxPrinter* printer);
VTX52_EXPORT std::int32_t WaitClnStart(VtxPrinter* printer);
VTX52_EXPORT std::int32_t WaitEndDlg(VtxPrinter* printer);
VTX52_EXPORT std::int32_t ReleaseInkTankWait(VtxPrinter* printer);
VTX52_EXPORT std::int32_t MInkDrainsWaitEndDlg(VtxPrinter* printer);
VTX52_EXPORT std::int32_t StopOrWaitCRInkReplace(VtxPrinter* printer);
VTX52_EXPORT std::int32_t StopOrWaitCRInkRemove(VtxPrinter* printer);
VTX52_EXPORT std::int32_t StopOrWaitCRInkInsert(VtxPrinter* printer);
VTX52_EXPORT std::int32_t StopOrWaitCRInkFill(VtxPrinter* printer);
