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

std::string_view PlaneText(std::span<const std::uint8_t> eight) {
  const auto* text = reinterpret_cast<const char*>(eight.data());
  return {text, static_cast<std::size_t>(std::find(eight.begin(), eight.end(), 0) - eight.begin())};
}

// The form's colour block of `plane` under the current band: kept only where the page is white
// (variant 2), or left blank with its dots counted for the page (variant 1).
ExtraBlock FormColourBlock(TransformContext& t, std::uint32_t plane) {
  const FormState& f = *t.form;
  ExtraBlock b{std::nullopt, static_cast<std::int32_t>(plane)};
  const FormBlock* fb = FindFormBlock(*f.page, plane, BandStartLine(t));
  if (fb == nullptr) return b;
  if (f.variant == 1) {
    AddFormCounts(t, *fb, plane);
    return b;
  }
  std::vector<std::uint8_t> bits(std::size_t{t.page->geometry.planeLineBytes} * f.lines);
  UnpackFormBlock(f, *fb, bits);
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

// A black page's peak table has its black row only; the form's colour blocks sent with the page
// add their rows, folded as the page end folds a colour page's.
void AddColourPeaks(TransformContext& t, std::span<std::uint8_t> m) {
  const std::uint32_t n = t.settings.peakBlockCount;
  const PageGeometry& g = t.page->geometry;
  const PeakLayout layout{t.settings.blockWidth, n, g.resolution == 1200 ? 5124u : 2562u};
  std::size_t at = 4;
  for (std::uint32_t i = 0, subs = LoadLe16(m.data() + 2); i < subs && m.size() - at >= 6; ++i) {
    const std::size_t length = LoadBe16(m.data() + at + 2);
    if (m.size() - at - 4 < length) return;
    std::uint8_t* data = m.data() + at + 4;
    if (length == 24 * std::size_t{n} + 4 && LoadBe16(data) == n) {  // the peak table
      std::vector<std::uint32_t> peaks(n);
      for (const std::uint32_t row : {kCyan, kMagenta, kYellow, kLightCyan, kLightMagenta}) {
        std::fill(peaks.begin(), peaks.end(), 0);
        FoldPeaks(t.page->CountRow(row, t.settings.countWidth), layout, peaks);
        if (t.device.settings().rotate180() == 1)
          RotatePeaks(t.device.paper(), g.resolution, layout, peaks);
        for (std::uint32_t k = 0; k < n; ++k) StoreBe32(data + 2 + 4 * (row * n + k), peaks[k]);
      }
      return;
    }
    at += 4 + length;
  }
}

}  // namespace

std::optional<std::uint32_t> FormStreamType(const FormState& f, std::string_view pagePlanes) {
  struct Entry {
    std::string_view planes;
    std::uint32_t withMask;
  };
  static constexpr Entry kMaskTypes[] = {{"K", 2}, {"CMYK", 4}, {"CMYKcm", 6}};
  if (AddsMask(f)) {
    for (const auto& e : kMaskTypes)
      if (e.planes == pagePlanes) return e.withMask;
    return std::nullopt;
  }
  if (AddsColour(f)) return f.merge == MergeMode::kBlackOverSix ? 5 : 3;
  return std::nullopt;
}

bool RewriteHeaders(TransformContext& t, std::span<const std::uint8_t> commands,
                    std::vector<std::uint8_t>& out) {
  FormState& f = *t.form;
  const Esc esc(t.difm.handle());
  constexpr std::size_t kHeaderMin = 16;  // plane text and byte count
  while (!commands.empty()) {
    const auto size = DeclaredCommandSize(commands);
    if (!size) break;  // not a command: passed on as it is
    if (*size > commands.size()) {
      if (commands[1] != 'f' && commands[1] != 'F') break;
      f.dataLeft = *size - commands.size();  // the data follows in the next write
      break;
    }
    const auto cmd = commands.first(static_cast<std::size_t>(*size));
    commands = commands.subspan(cmd.size());
    const auto type = cmd[1] == 'u' && cmd.size() >= kHeaderMin
                          ? FormStreamType(f, PlaneText(cmd.subspan(4, 8)))
                          : std::nullopt;
    if (!type) {
      out.insert(out.end(), cmd.begin(), cmd.end());
      if (cmd[1] == 'm' && AddsColour(f) && cmd.size() >= 4)
        AddColourPeaks(t, std::span(out).last(cmd.size()));
    } else if (!esc.RasterHeader(out, LoadBe32(cmd.data() + cmd.size() - 4), *type)) {
      return false;
    }
  }
  out.insert(out.end(), commands.begin(), commands.end());
  return true;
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
