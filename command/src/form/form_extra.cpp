// Raster blocks a form adds to a band: the page mask and the form's colour blocks.
#include "form_extra.h"

#include <algorithm>

#include "dot_count.h"
#include "esc.h"
#include "form_band.h"
#include "form_file.h"
#include "transform_context.h"
#include "vtx52/bytes.h"
#include "vtx52/packbits.h"

namespace vtx52::command {
namespace {

constexpr std::uint32_t kCyan = 0, kMagenta = 1, kYellow = 2, kLightCyan = 4, kLightMagenta = 5;

// Operation 3 leaves the merge to the printer: the page mask travels after the inks.
bool AddsMask(const FormState& f) {
  return f.operation == FormOperation::kMask && f.variant == 2;
}

// A black page over a colour form, merged here: the page's stream takes the form's planes.
// Variant 2 sends the form's colour blocks masked by the page; variant 1 leaves them blank for
// the form sent at job start to fill, as it leaves any empty page block.
bool AddsColour(const FormState& f) {
  return f.operation == FormOperation::kPrint &&
         (f.merge == MergeMode::kBlackOverCmyk || f.merge == MergeMode::kBlackOverSix);
}

bool LastBand(TransformContext& t) {
  return t.device.record().bandNumber() == t.page->geometry.bandCount;
}

// The form's colour block of `plane` under the current band: kept only where the page is white
// (variant 2), or left blank with its dots counted for the page (variant 1).
ExtraBlock FormColourBlock(TransformContext& t, std::uint32_t plane) {
  const FormState& f = *t.form;
  ExtraBlock b{std::nullopt, static_cast<std::int32_t>(plane)};
  const PageGeometry& g = t.page->geometry;
  const FormBlock* fb = FindFormBlock(
      *f.page, plane, BandStartLine(t.device.paper(), g, t.device.record().bandNumber()));
  if (fb == nullptr) return b;
  if (f.variant == 1) {
    AddFormCounts(f.file, *fb, t.page->CountRow(plane, t.settings.countWidth));
    return b;
  }
  std::vector<std::uint8_t> bits(std::size_t{g.planeLineBytes} * f.lines);
  UnpackFormBlock(f.file, *fb, bits);
  for (std::size_t i = 0; i < bits.size(); ++i)
    bits[i] &= i < f.mask.size() ? static_cast<std::uint8_t>(~f.mask[i]) : 0;
  b.bits = std::move(bits);
  return b;
}

std::vector<ExtraBlock> BlocksBefore(TransformContext& t) {
  if (!AddsColour(*t.form)) return {};
  return {FormColourBlock(t, kCyan), FormColourBlock(t, kMagenta), FormColourBlock(t, kYellow)};
}

std::vector<ExtraBlock> BlocksAfter(TransformContext& t) {
  const FormState& f = *t.form;
  if (AddsMask(f)) return {ExtraBlock{f.mask, -1}};
  if (AddsColour(f) && f.merge == MergeMode::kBlackOverSix)
    return {FormColourBlock(t, kLightCyan), FormColourBlock(t, kLightMagenta)};
  return {};
}

bool Blank(const TransformContext& t, const ExtraBlock& b) {
  return !b.bits || (t.settings.blockSkip != 0 && AllZero(*b.bits));
}

bool Write(TransformContext& t, std::span<const std::uint8_t> bytes) {
  return bytes.empty() || t.printer.Write(bytes);
}

// Counts, compresses and writes one block, the way the band encoding sends a plane.
bool SendExtra(TransformContext& t, const ExtraBlock& b) {
  FormState& f = *t.form;
  const PageGeometry& g = t.page->geometry;
  const std::vector<std::uint8_t>& bits = *b.bits;
  const auto row = b.row < 0
                       ? std::span<std::uint32_t>(f.maskCounts)
                       : t.page->CountRow(static_cast<std::uint32_t>(b.row), t.settings.countWidth);
  CountDots(bits, g.planeLineBytes, static_cast<std::uint32_t>(bits.size() / g.planeLineBytes),
            g.leftOffset, row);
  f.encoded.assign(PackBitsMaxEncodedSize(bits.size()) + 4, 0x80);
  std::size_t n = bits.size();
  if (t.settings.compressionOn != 0) {
    const auto encoded = PackBitsEncode(bits, f.encoded);
    if (!encoded) return false;
    n = *encoded;
  } else {
    std::copy(bits.begin(), bits.end(), f.encoded.begin());
  }
  const std::size_t padded = (n + 3) / 4 * 4;  // 0x80 bytes are no-ops to the printer
  CommandBytes out;
  return Esc(t.difm.handle()).BlockData(out, static_cast<std::uint32_t>(padded)) && Write(t, out) &&
         Write(t, std::span(f.encoded).first(padded));
}

// Writes `blocks` in order. A blank one joins the blank block count that the band encoding
// carries; `flushBlank` sends that count at the end (the band encoding sends it otherwise,
// except without empty block skip, where it never does).
bool Emit(TransformContext& t, const std::vector<ExtraBlock>& blocks, bool flushBlank) {
  const auto flush = [&t] {
    if (t.band.blankBlocks == 0) return true;
    CommandBytes out;
    if (!Esc(t.difm.handle()).BlankBlocks(out, t.band.blankBlocks) || !Write(t, out)) return false;
    t.band.blankBlocks = 0;
    return true;
  };
  for (const auto& b : blocks) {
    if (Blank(t, b)) {
      ++t.band.blankBlocks;
      continue;
    }
    if (!flush() || !SendExtra(t, b)) return false;
  }
  return (!flushBlank && t.settings.blockSkip != 0) || flush();
}

}  // namespace

std::optional<std::uint32_t> FormStreamType(const FormState& f, std::uint32_t pageType) {
  struct Entry {
    std::uint32_t type;
    std::uint32_t withMask;
  };
  static constexpr Entry kMaskTypes[] = {{1, 2}, {3, 4}, {5, 6}};
  if (AddsMask(f)) {
    for (const auto& e : kMaskTypes)
      if (e.type == pageType) return e.withMask;
    return std::nullopt;
  }
  if (AddsColour(f)) return f.merge == MergeMode::kBlackOverSix ? 5 : 3;
  return std::nullopt;
}

// A black page's peak table has its black row only; the form's colour blocks sent with the page
// add their rows, folded as the page end folds a colour page's.
void FormPeakRows(TransformContext& t) {
  if (!t.form || t.form->record || !AddsColour(*t.form)) return;
  PageBuffers& page = *t.page;
  const std::uint32_t n = t.settings.peakBlockCount;
  const PageGeometry& g = page.geometry;
  const PeakLayout layout{t.settings.blockWidth, n, g.resolution == 1200 ? 5124u : 2562u};
  for (const std::uint32_t row : {kCyan, kMagenta, kYellow, kLightCyan, kLightMagenta}) {
    const auto peaks = std::span(page.peaks).subspan(std::size_t{row} * n, n);
    std::fill(peaks.begin(), peaks.end(), 0);
    FoldPeaks(page.CountRow(row, t.settings.countWidth), layout, peaks);
    if (t.device.settings().rotate180() == 1)
      RotatePeaks(t.device.paper(), g.resolution, layout, peaks);
  }
}

bool ExtraBlocksBefore(TransformContext& t) {
  FormState& f = *t.form;
  if (!f.held.empty()) {
    const auto held = std::move(f.held);
    f.held.clear();
    if (!Emit(t, held, false)) return false;
  }
  return Emit(t, BlocksBefore(t), false);
}

void ExtraBlocksAtLastPlane(TransformContext& t, std::span<const std::uint8_t> block) {
  if (t.settings.blockSkip == 0 || !AllZero(block)) return;  // sent: ExtraBlocksAfter follows
  auto after = BlocksAfter(t);
  if (std::all_of(after.begin(), after.end(), [&t](const auto& b) { return Blank(t, b); })) {
    t.band.blankBlocks += after.size();  // one count with the blank plane
    return;
  }
  t.form->held = std::move(after);
}

bool ExtraBlocksAfter(TransformContext& t) {
  return Emit(t, BlocksAfter(t), LastBand(t));
}

bool WriteHeldBlocks(TransformContext& t, std::span<const std::uint8_t>& commands) {
  FormState& f = *t.form;
  if (f.held.empty()) return true;
  // The band encoding may already have put the count of the blank plane into `commands`.
  while (t.band.blankBlocks == 0 && commands.size() >= 2 && commands[0] == 0x1B &&
         commands[1] == 'E') {
    const auto size = DeclaredCommandSize(commands);
    if (!size || *size > commands.size()) break;
    if (!Write(t, commands.first(static_cast<std::size_t>(*size)))) return false;
    commands = commands.subspan(static_cast<std::size_t>(*size));
  }
  const auto held = std::move(f.held);
  f.held.clear();
  return Emit(t, held, true);
}

}  // namespace vtx52::command
