// Job start, page start and job end of a transform opened on a device record.
#include "esc.h"
#include "raster_ops.h"

namespace vtx52::command {
namespace {

// Pixels of one printer line: the band width when the record's orientation is 1, else the band
// height. ReadPageGeometry makes the same choice for lineWidth.
std::uint32_t CurrentLineWidth(const DeviceAccess& device) {
  const auto rec = device.record();
  return rec.orientation() == 1 ? rec.bandWidth() : rec.bandHeight();
}

}  // namespace

// The form hook runs before anything is sent, so a form file that cannot be used stops the job
// with no command written. The job header and compression command go out only while the record's
// job-started flag is clear.
bool DeviceJobStart(TransformContext& t) {
  if (!FormJobStart(t)) return false;
  if ((t.device.record().stateFlags() & DeviceRecordView::kStateJobStarted) == 0) {
    const Esc esc(t.difm.handle());
    CommandBytes out;
    if (!esc.JobHeader(out) || !esc.Compression(out, 1) || !Flush(t, out)) return false;
  }
  // The colour context is filled for the current line width before it is opened.
  t.color.Fill(t.device, t.printer, CurrentLineWidth(t.device));
  return t.color.Open();
}

bool DevicePageStart(TransformContext& t) {
  // The previous page's buffers and band state are dropped first, so a failure below leaves no
  // stale page behind.
  t.page.reset();
  t.band = {};
  const auto geometry = ReadPageGeometry(t.device);
  if (!geometry) return false;
  t.color.Fill(t.device, t.printer, geometry->lineWidth);
  t.page =
      MakePageBuffers(*geometry, t.color.OutputBytes(geometry->planeCount, geometry->lineWidth),
                      t.settings.countWidth, t.settings.peakBlockCount);
  if (!t.page || !t.color.Reset()) return false;

  const DevmodeView s = t.device.settings();
  const Esc esc(t.difm.handle());
  CommandBytes out;
  // The page setup and copies commands are built into `out` before FormPageStart, which reads the
  // form number from those bytes and may hold them back. Flush then sends whatever is left in
  // `out`.
  return esc.PageSetup(out, s.bytes(0, kDevmodeSize)) &&
         esc.Copies(out, static_cast<std::uint16_t>(s.dmCopies())) && FormPageStart(t, out) &&
         Flush(t, out);
}

bool DeviceJobEnd(TransformContext& t) {
  const DevmodeView s = t.device.settings();
  // The job-end command carries flag 0x04 only when page-end control is on and cut-last is set.
  const bool jobFlag =
      s.pageEndControl() != 0 && (s.pageEndFlags() & DevmodeView::kEndCutLast) != 0;
  const Esc esc(t.difm.handle());
  CommandBytes out;
  const bool sent =
      esc.End(out, static_cast<std::uint16_t>(s.jobEndValue()), 2, jobFlag ? 0x04 : 0) &&
      Flush(t, out);
  // FormJobEnd runs even when the end command failed, so the form is released either way. The
  // record's counters and the colour context are reset only after a successful send.
  if (!FormJobEnd(t, sent) || !sent) return false;
  const auto rec = t.device.record();
  rec.set_pageCounter(0);
  rec.set_pagesSinceCut(0);
  // Closing a context that was never opened counts as a failure, as the colour library says.
  const bool hadColor = t.color.isOpen();
  const bool closed = t.color.Close();
  t.color.ReleaseTables();
  t.page.reset();
  return hadColor && closed;
}

}  // namespace vtx52::command
