// The end of a page: bottom margin feed, the peak table as sub-command 7004, and the page-end
// command with the cut and page-end flags.
#include <algorithm>
#include <array>
#include <cstring>

#include "dot_count.h"
#include "esc.h"
#include "raster_ops.h"
#include "vtx52/difm_esc.h"

namespace vtx52::command {
namespace {

using Dm = DevmodeView;

// Bits of the page-end command's flag byte.
constexpr std::uint8_t kCommandCutFirst = 0x01;
constexpr std::uint8_t kCommandCutHere = 0x02;
constexpr std::uint8_t kCommandCutLast = 0x04;

struct PageEndCommand {
  std::uint16_t value = 0;
  std::uint8_t flags = 0;
};

// Value and flag byte of this page's page-end command; counts the page for the cut interval.
PageEndCommand NextPageEnd(const DevmodeView& s, const DeviceRecordView& rec) {
  PageEndCommand cmd;
  // With page-end control off, the command carries value 0 and no flags, and the page and cut
  // counters are left untouched.
  if (s.pageEndControl() == 0) return cmd;
  const std::uint32_t f = s.pageEndFlags();
  std::int32_t value = 0;
  constexpr std::uint32_t kValueAll =
      Dm::kEndCutByInterval | Dm::kEndCutEachCopySet | Dm::kEndCountCopies;
  // All three bits together take pageEndValue, with 0 turned into 1. kEndValue then overrides this
  // with the raw value, even 0.
  if ((f & kValueAll) == kValueAll) value = s.pageEndValue() == 0 ? 1 : s.pageEndValue();
  if ((f & Dm::kEndValue) != 0) value = s.pageEndValue();
  cmd.value = static_cast<std::uint16_t>(value);

  const std::uint32_t page = rec.pageCounter() + 1;
  std::uint32_t sinceCut = rec.pagesSinceCut() + 1;
  // The page counter is stored at once. DeviceJobEnd resets it, so cut-first below applies only to
  // a job's first page.
  rec.set_pageCounter(page);
  if ((f & Dm::kEndCutFirst) != 0 && page == 1) cmd.flags |= kCommandCutFirst;
  bool cut = false;
  if ((f & (Dm::kEndCutByInterval | Dm::kEndCutEachCopySet | Dm::kEndValue)) ==
          Dm::kEndCutByInterval &&
      s.dmCopies() > 1) {
    // Every n labels, when the printer makes the copies: the labels it prints are the copies,
    // which the page counter never sees, so the printer counts them itself by the value.
    cmd.value = static_cast<std::uint16_t>(std::max(1, s.pageEndInterval()));
  } else if ((f & Dm::kEndCutByInterval) != 0) {
    // A cut for each copy set, or an interval of 0, cuts every page. Example: interval 3 makes
    // sinceCut run 1, 2, 3; the third page cuts and the count restarts at 0.
    const std::int64_t interval = (f & Dm::kEndCutEachCopySet) != 0 ? 1
                                  : s.pageEndInterval() == 0        ? 1
                                                                    : s.pageEndInterval();
    cut = sinceCut == interval;
  } else if ((f & Dm::kEndValue) != 0) {
    // sinceCut is at least 1 here, so an interval of 0 or below never cuts.
    cut = std::int64_t{sinceCut} == s.pageEndInterval();
  }
  if (cut) {
    cmd.flags |= kCommandCutHere;
    sinceCut = 0;
  }
  // The count since the last cut is stored in the record, so it carries across pages.
  rec.set_pagesSinceCut(sinceCut);
  if ((f & Dm::kEndCutLast) != 0) cmd.flags |= kCommandCutLast;
  return cmd;
}

bool BottomMargin(TransformContext& t, CommandBytes& out) {
  const PageGeometry& g = t.page->geometry;
  const std::int64_t bottom = t.device.paper().bottom();
  // No feed is sent for a bottom of 15 or less.
  if (bottom <= 15) return true;
  const std::int64_t r = g.resolution;
  // Example: r = 300, bottom 100 gives 100·1000/254 = 393, then 300·393/1000 = 117, minus
  // 300·59/1000 = 17, so the feed is 100 lines.
  const std::int64_t feed = r * (bottom * 1000 / 254) / 1000 - r * 59 / 1000;
  if (feed <= 0) return true;
  const Esc esc(t.difm.handle());
  // The feed is preceded by a raster header sized planeLineBytes × feed, typed through the overlay
  // so a form can change the type.
  return esc.RasterHeader(out, std::uint64_t{g.planeLineBytes} * static_cast<std::uint64_t>(feed),
                          t.overlay().RasterType(g.RasterType())) &&
         esc.Feed(out, static_cast<std::uint64_t>(feed));
}

void BuildPeakTable(TransformContext& t) {
  PageBuffers& page = *t.page;
  const PageGeometry& g = page.geometry;
  const std::uint32_t n = t.settings.peakBlockCount;
  const PeakLayout layout{t.settings.blockWidth, n, g.resolution == 1200 ? 5124u : 2562u};
  // The table is cleared first, so rows that are not folded stay zero.
  std::fill(page.peaks.begin(), page.peaks.end(), 0);
  // A monochrome page folds only count row 3; a colour page folds rows 0 up to min(planeCount, 6)
  // − 1.
  const std::uint32_t firstRow = g.monochrome ? 3 : 0;
  const std::uint32_t rows = g.monochrome ? 1 : std::min(g.planeCount, kCountRows);
  for (std::uint32_t row = firstRow; row < firstRow + rows; ++row) {
    const auto peaks = std::span(page.peaks).subspan(std::size_t{row} * n, n);
    FoldPeaks(page.CountRow(row, t.settings.countWidth), layout, peaks);
    if (t.device.settings().rotate180() == 1)
      RotatePeaks(t.device.paper(), g.resolution, layout, peaks);
  }
}

}  // namespace

bool PageEnd(TransformContext& t) {
  CommandBytes out;
  // The bottom margin is flushed before the peak table is built. FormPeakRows runs after
  // BuildPeakTable so the form's rows are added to a finished table.
  if (!BottomMargin(t, out) || !Flush(t, out)) return false;
  BuildPeakTable(t);
  FormPeakRows(t);

  namespace setting = devinfo::setting;
  std::array<std::uint8_t, devinfo::kSettingBlockSize> block{};
  StoreLe16(block.data() + setting::kCount, 1);
  block[setting::kDotCountKind] = 2;  // sub-command 7004
  StoreLe16(block.data() + setting::kDotCountBlocks,
            static_cast<std::uint16_t>(t.settings.peakBlockCount));
  const std::uint32_t* table = t.page->peaks.data();
  // The block carries the table's address as pointer bytes, not the values, so t.page's peaks must
  // stay alive through the Setting call.
  std::memcpy(block.data() + setting::kDotCountValues, &table, sizeof table);

  const PageEndCommand end = NextPageEnd(t.device.settings(), t.device.record());
  const Esc esc(t.difm.handle());
  if (!esc.Setting(out, block) || !esc.End(out, end.value, 1, end.flags) || !Flush(t, out)) {
    // On failure the form state is dropped and FormPageEnd does not run.
    t.form.reset();
    return false;
  }
  FormPageEnd(t);
  return true;
}

}  // namespace vtx52::command
