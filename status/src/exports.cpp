// The C entry points of libvtx52gs.so over the library's C++ layer.
#include <algorithm>
#include <cstring>

#include "vtx52/status/query.h"
#include "vtx52/status/setting_reads.h"
#include "vtx52/status/status_api.h"
#include "vtx52/status/status_reply.h"
#include "vtx52/status/waits.h"

using namespace vtx52::status;

VTX52_EXPORT std::int32_t GetStateBSCC(VtxPrinter* printer, std::uint8_t* status_reply) {
  // Null arguments give -1. Any query result other than 1 is returned as it is, and the caller's
  // record is not touched.
  if (printer == nullptr || status_reply == nullptr) return -1;
  QueryResult q = QueryStatus(*printer);
  if (q.result != 1) return q.result;
  // The text is cut to the record's capacity before copying. SetTagAddresses runs only after the
  // text area is filled.
  const std::size_t n = std::min(q.text.size(), kReplyTextCapacity);
  const StatusReplyView record(status_reply, n);
  std::copy_n(q.text.begin(), n, record.text_area().begin());
  record.SetTagAddresses();
  return 1;
}

VTX52_EXPORT std::int32_t AnalyzeBSCCInkWsData(VtxPrinter* printer, std::uint8_t* out) {
  if (printer == nullptr || out == nullptr) return -1;
  return ReadInkWarning(*printer, *out);
}

VTX52_EXPORT std::int32_t AnalyzeBSCCRegData(VtxPrinter* printer, std::uint8_t* record) {
  if (record == nullptr) return -1;
  if (printer == nullptr) return -1;
  return ReadRegistration(
      *printer, std::span<std::uint8_t, kRegistrationRecordSize>(record, kRegistrationRecordSize));
}

VTX52_EXPORT std::int32_t GetSettingStatus(VtxPrinter* printer, std::int32_t code, void* out) {
  // Unlike the other entry points, a null printer gives 0 here. A null `out` is refused only for
  // codes with a nonzero output size.
  if (printer == nullptr) return 0;
  const std::size_t size = SettingOutSize(code);
  if (size > 0 && out == nullptr) return 0;
  // Code 31's caller holds a 4-byte value; the tear-off data is copied only as far as that.
  return ReadSetting(*printer, code, std::span(static_cast<std::uint8_t*>(out), size));
}

namespace {

// A null printer gives 0. The reporter's stop is passed into the options, so the wait can end
// through the reporter; each poll is a fresh QueryStatus.
std::int32_t RunExportedWait(VtxPrinter* printer, WaitKind kind) {
  if (printer == nullptr) return 0;
  WindowReporter reporter(kind);
  WaitOptions options;
  options.stop = reporter.stop();
  return RunWait(
      kind, [printer] { return QueryStatus(*printer); }, reporter, options);
}

}  // namespace

// Each export below differs only in the WaitKind it passes to RunExportedWait.
VTX52_EXPORT std::int32_t StopOrWait(VtxPrinter* printer) {
  return RunExportedWait(printer, WaitKind::kStopOrWait);
}
VTX52_EXPORT std::int32_t StopOrWaitInkRefresh(VtxPrinter* printer) {
  return RunExportedWait(printer, WaitKind::kStopOrWaitInkRefresh);
}
VTX52_EXPORT std::int32_t WaitClnStart(VtxPrinter* printer) {
  return RunExportedWait(printer, WaitKind::kWaitClnStart);
}
VTX52_EXPORT std::int32_t WaitEndDlg(VtxPrinter* printer) {
  return RunExportedWait(printer, WaitKind::kWaitEndDlg);
}
VTX52_EXPORT std::int32_t ReleaseInkTankWait(VtxPrinter* printer) {
  return RunExportedWait(printer, WaitKind::kReleaseInkTankWait);
}
VTX52_EXPORT std::int32_t MInkDrainsWaitEndDlg(VtxPrinter* printer) {
  return RunExportedWait(printer, WaitKind::kMInkDrainsWaitEndDlg);
}
VTX52_EXPORT std::int32_t StopOrWaitCRInkReplace(VtxPrinter* printer) {
  return RunExportedWait(printer, WaitKind::kStopOrWaitCRInkReplace);
}
VTX52_EXPORT std::int32_t StopOrWaitCRInkRemove(VtxPrinter* printer) {
  return RunExportedWait(printer, WaitKind::kStopOrWaitCRInkRemove);
}
VTX52_EXPORT std::int32_t StopOrWaitCRInkInsert(VtxPrinter* printer) {
  return RunExportedWait(printer, WaitKind::kStopOrWaitCRInkInsert);
}
VTX52_EXPORT std::int32_t StopOrWaitCRInkFill(VtxPrinter* printer) {
  return RunExportedWait(printer, WaitKind::kStopOrWaitCRInkFill);
}
