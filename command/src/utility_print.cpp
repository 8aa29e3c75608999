// The utility print sequence (a test or settings print) and code 48's print on paper 307.
#include <algorithm>
#include <array>
#include <optional>

#include "esc.h"
#include "transform_context.h"
#include "utility_codes.h"
#include "utility_job.h"
#include "vtx52/bytes.h"
#include "vtx52/difm_esc.h"

namespace vtx52::command {
namespace {

constexpr std::uint32_t kPaperKey307 = 307;

// Subtraction clamped at zero: Less(210, 30) is 180, and Less(20, 30) is 0.
std::uint32_t Less(std::uint32_t v, std::uint32_t minus) {
  return v > minus ? v - minus : 0;
}

// The printer prints utility pages with margins on continuous and die-cut stock alike: the
// borderless kinds become their bordered counterparts, and a black-only job prints in colour.
void AdjustForUtilityPrint(const DevmodeView& copy) {
  // Changes only the bytes the view points at. Kind 8 becomes 0 with 15 on every side, and its
  // printable size shrinks by the 30 those margins take. Kind 9 becomes 3 with 15 at top and
  // bottom and 27 at the sides, and keeps its printable size.
  const PaperView p = copy.paper();
  if (p.kind() == 8) {
    p.set_kind(0);
    p.set_borderless(0);
    p.set_top(15);
    p.set_bottom(15);
    p.set_left(15);
    p.set_right(15);
    p.set_printable_width(Less(p.width(), 30));
    p.set_printable_length(Less(p.length(), 30));
  } else if (p.kind() == 9) {
    p.set_kind(3);
    p.set_borderless(0);
    p.set_top(15);
    p.set_bottom(15);
    p.set_left(27);
    p.set_right(27);
  }
  // A plane count of 1 is raised to 4; all other counts are kept.
  if (copy.planeCount() == 1) copy.set_planeCount(4);
}

}  // namespace

bool SendUtilityPrint(TransformContext& t, std::uint8_t kind) {
  const DevmodeView settings = t.device.settings();
  // The adjusted page setup is sent from this copy, so the transform's own settings record is left
  // as it was.
  std::array<std::uint8_t, kDevmodeSize> copy{};
  std::copy_n(settings.data(), kDevmodeSize, copy.begin());
  AdjustForUtilityPrint(DevmodeView(copy.data()));
  // Only the low 16 bits of the job end value are sent. Both end commands carry it and differ only
  // in their second argument, 1 then 2.
  const auto endValue = static_cast<std::uint16_t>(settings.jobEndValue() & 0xFFFF);
  const Esc esc(t.difm.handle());
  const DifmHandle difm = t.difm.handle();
  const CommandStep steps[] = {
      [&](CommandBytes& out) { return esc.JobHeader(out); },
      [&](CommandBytes& out) {
        auto z =
            devinfo::BuildCommand([&](std::uint32_t cap, std::uint8_t* buf, std::uint32_t* len) {
              return DifmGetEsc_z(difm, cap, buf, len, &kind);
            });
        if (!z) return false;
        out = std::move(*z);
        return true;
      },
      [&](CommandBytes& out) { return esc.PageSetup(out, copy); },
      [&](CommandBytes& out) { return esc.Copies(out, 1); },
      [&](CommandBytes& out) { return esc.End(out, endValue, 1, 0); },
      [&](CommandBytes& out) { return esc.End(out, endValue, 2, 0); },
  };
  return SendCommandJob(t, JobKind::kUtility, steps);
}

bool SendUtilityPrintOnPaper307(TransformContext& t) {
  const auto count = t.printer.ReadDword("APUI_PAPERNUM");
  if (!count) return false;
  // With a count of 0, need is 0 and the max still asks for one byte, so an empty paper list value
  // fails.
  const std::size_t need = static_cast<std::size_t>(*count) * kPaperRecordSize;
  const auto papers = t.printer.ReadBinary("APUI_PAPERINFO", std::max<std::size_t>(need, 1));
  if (!papers) return false;
  // Only the first record keyed 307 is copied, into the paper field of the caller's settings
  // record, so the change outlasts this code. When no record matches, the record stays unchanged
  // and the print is still sent.
  for (std::size_t i = 0; i < *count; ++i) {
    const std::uint8_t* record = papers->data() + i * kPaperRecordSize;
    if (LoadLe32(record + PaperView::k_key) != kPaperKey307) continue;
    std::copy_n(record, kPaperRecordSize, t.device.settings().data() + DevmodeView::k_paper);
    break;
  }
  return SendUtilityPrint(t, 10);
}

}  // namespace vtx52::command
