// Job, page and write hooks of form overlays: recording, replaying the form at job start, page
// matching and holding back the page's commands until its planes are known.
#include "form_overlay.h"

#include <unistd.h>

#include <algorithm>
#include <array>

#include "dot_count.h"
#include "esc.h"
#include "form_band.h"
#include "form_check.h"
#include "form_extra.h"
#include "transform_context.h"
#include "vtx52/bytes.h"
#include "vtx52/devinfo.h"
#include "vtx52/message.h"
#include "vtx52/text_ids.h"

namespace vtx52::command {
namespace {

constexpr std::uint32_t kMbSystemModal = 0x1000;
constexpr const char* kModelCaption = "Brightlane BLX-7700C";

// The caption is the printer handle's name when there is a handle, else the fixed model caption.
std::string PrinterName(const TransformContext& t) {
  return t.printer.handle() != nullptr ? t.printer.handle()->name() : kModelCaption;
}

// Tells the user who printed why the form cannot be used.
void Tell(const std::string& caption, const std::string& text) {
  ShowMessage(caption, text, kMbIconError | kMbSystemModal);
}

std::string MismatchText(const TransformContext& t) {
  // Uses the localized text held by the device information, and falls back to a built-in English
  // sentence when that text is absent.
  const auto text = devinfo::DeviceInfo::Borrow(t.difm.handle()).Text(text::kStrFormDoesNotMatch);
  return text ? *text : "The page does not match the form.";
}

// Always returns false, so a caller can fail the job start with `return Refuse(...)`.
bool Refuse(const TransformContext& t, const std::string& why) {
  Tell(PrinterName(t), "The form cannot be used: " + why);
  return false;
}

// The form file's path; none when the field is empty or holds no terminating zero.
std::optional<std::string> FilePath(const DevmodeView& s) {
  // The field is read as 16-bit units. It must hold a zero unit at an even offset before it is
  // read as a string; a trailing odd byte is not examined.
  const auto field = s.bytes(DevmodeView::k_overlayFilePath, DevmodeView::kOverlayFilePathBytes);
  bool terminated = false;
  for (std::size_t i = 0; i + 1 < field.size() && !terminated; i += 2)
    terminated = field[i] == 0 && field[i + 1] == 0;
  if (!terminated) return std::nullopt;
  auto path = s.overlayFilePath();
  if (path.empty()) return std::nullopt;
  return path;
}

bool BeginRecording(TransformContext& t, FormState& f, const std::string& path) {
  std::string error;
  f.record = FormRecordFile::Begin(path, &error);
  if (!f.record) return Refuse(t, error);
  const auto head = MakeFormHead(t.device.settings().overlayFormName());
  if (!f.record->Write(head)) return Refuse(t, "the form file '" + path + "' cannot be written");
  // Recorded pages are numbered from the form id upward: the first page gets idNumber, the next
  // one idNumber + 1.
  f.counter = f.idNumber;
  f.blockCounts.assign(kFormCountColumns, 0);
  return true;
}

bool BeginPrinting(TransformContext& t, FormState& f, const std::string& path, std::uint32_t mode) {
  std::string error;
  // The file is read, walked and strictly decoded before any byte reaches the printer. `f.walk`'s
  // send spans point into `f.file`, so `f.file` must stay unchanged while the walk is used.
  if (!ReadFormFile(path, f.file, &error)) return Refuse(t, error);
  auto result = WalkForm(f.file);
  if (!result.walk) return Refuse(t, "'" + path + "': " + result.error);
  if (const auto fault = CheckFormCommands(f.file, *result.walk); !fault.empty())
    return Refuse(t, "'" + path + "': " + fault);
  f.walk = std::move(*result.walk);
  // A device reset inside the job keeps the job started: the printer has the form already.
  if ((t.device.record().stateFlags() & DeviceRecordView::kStateJobStarted) == 0) {
    // Replays the whole recorded job, without its count blocks, ahead of the page data.
    for (const auto& command : f.walk.send)
      if (!t.printer.Write(command)) return false;
  }
  // The file is deleted only after its bytes were read and sent.
  if ((mode & DevmodeView::kOverlayDeleteAfterRead) != 0) ::unlink(path.c_str());
  // A negative id pins every page to idNumber; otherwise pages start at the first recorded page's
  // number.
  f.current = f.negativeId ? f.idNumber : f.walk.pages.front().number;
  f.deferring = true;  // the job header waits for the first page's planes
  return true;
}

template <typename Eight>
std::string PlaneText(const Eight& eight) {
  // The text ends at the first zero; eight non-zero characters are kept whole.
  std::string text(eight.begin(), eight.end());
  return text.substr(0, text.find('\0'));
}

// The plane order text of the page's raster block headers, as the header builder writes it.
std::optional<std::string> PagePlaneText(const TransformContext& t) {
  const PageGeometry& g = t.page->geometry;
  CommandBytes header;
  // Builds the raster header the page will send and reads its bytes 4 to 11. The result is none
  // when the builder fails or the header is shorter than 12 bytes.
  if (!Esc(t.difm.handle()).RasterHeader(header, g.planeLineBytes, g.RasterType()) ||
      header.size() < 12)
    return std::nullopt;
  return PlaneText(std::span(header).subspan(4, 8));
}

}  // namespace

std::optional<MergeMode> MergeModeFor(std::string_view page, std::string_view form) {
  struct Entry {
    std::string_view page, form;
    MergeMode mode;
  };
  // For example, a "K" page over a "CMYK" form gives kBlackOverCmyk. A pair not listed, such as a
  // "CMYK" page over a "CMYKcm" form, gives none, and FormPageStart then refuses the page.
  static constexpr Entry kModes[] = {{"K", "K", MergeMode::kSame},
                                     {"K", "CMYK", MergeMode::kBlackOverCmyk},
                                     {"K", "CMYKcm", MergeMode::kBlackOverSix},
                                     {"CMYK", "K", MergeMode::kCmykOverBlack},
                                     {"CMYK", "CMYK", MergeMode::kSame},
                                     {"CMYKcm", "CMYKcm", MergeMode::kSame}};
  for (const auto& e : kModes)
    if (e.page == page && e.form == form) return e.mode;
  return std::nullopt;
}

bool PageFitsForm(const PageSetupView& page, const PageSetupBlock& form) {
  // Kinds are compared with bit 0x10 ignored, so 0x03 and 0x13 match.
  if ((page.kind() | 0x10) != (form.kind() | 0x10)) return false;
  if (page.topOffset() != form.topOffset() || page.printableLength() != form.printableLength() ||
      page.leftOffset() != form.leftOffset() || page.printableWidth() != form.printableWidth())
    return false;
  // Bit 3 of the low byte of the line bytes, and of the high bytes of both resolutions.
  constexpr std::uint16_t kLineBit = 0x0008, kResolutionBit = 0x0800;
  const auto has = [](std::uint16_t v, std::uint16_t bit) { return (v & bit) != 0; };
  // When the form has the line bit, the page must have it too.
  if (has(form.lineBytes(), kLineBit) && !has(page.lineBytes(), kLineBit)) return false;
  // When only the page has the line bit, it is cleared in the page's own setup command, because
  // the view writes into those bytes.
  if (has(page.lineBytes(), kLineBit) && !has(form.lineBytes(), kLineBit))
    page.set_lineBytes(static_cast<std::uint16_t>(page.lineBytes() & ~kLineBit));
  // The resolution bits are checked in one direction only: the form's bit requires the page's, not
  // the reverse.
  if (has(form.xResolution(), kResolutionBit) && !has(page.xResolution(), kResolutionBit))
    return false;
  if (has(form.yResolution(), kResolutionBit) && !has(page.yResolution(), kResolutionBit))
    return false;
  return true;
}

bool FormJobStart(TransformContext& t) {
  // Any form state from an earlier job is dropped first; without the in-use bit the job runs with
  // no form.
  t.form.reset();
  const DevmodeView s = t.device.settings();
  const auto mode = static_cast<std::uint32_t>(s.overlayMode());
  if ((mode & DevmodeView::kOverlayInUse) == 0) return true;
  const std::uint32_t op = mode & DevmodeView::kOverlayOperationMask;
  if (op < DevmodeView::kOverlayOpRecord || op > DevmodeView::kOverlayOpPrintMask)
    return Refuse(t, "overlay operation " + std::to_string(op) + " is unknown");
  const auto path = FilePath(s);
  if (!path) return Refuse(t, "no form file is named");
  auto f = std::make_unique<FormState>();
  f->operation = static_cast<FormOperation>(op);
  // Any variant setting other than 1 is treated as variant 2.
  f->variant = s.overlayVariant() == 1 ? 1 : 2;
  f->negativeId = s.overlayFormId() < 0;
  // The id's low 16 bits are kept, so -1 becomes 65535.
  f->idNumber = static_cast<std::uint16_t>(static_cast<std::uint32_t>(s.overlayFormId()));
  const bool ok = f->operation == FormOperation::kRecord ? BeginRecording(t, *f, *path)
                                                         : BeginPrinting(t, *f, *path, mode);
  // The state is installed only when the start succeeded, so a refused form leaves `t.form` empty.
  if (ok) t.form = std::move(f);
  return ok;
}

bool FormPageStart(TransformContext& t, std::vector<std::uint8_t>& commands) {
  if (!t.form) return true;
  FormState& f = *t.form;
  const auto at = FindCommand(commands, 'p');
  // The page's commands must hold a whole page setup command; otherwise the page start fails.
  if (!at || commands.size() - *at < 4 + kPageSetupSize) return false;
  const PageSetupView block(commands.data() + *at + 4);
  if (f.operation == FormOperation::kRecord) {
    // When recording, the page is stamped with the running counter, which wraps at 16 bits.
    block.set_formNumber(f.counter++);
    return true;
  }
  if (f.negativeId) f.current = f.idNumber;
  block.set_formNumber(f.current);
  f.page = nullptr;
  // Held blocks are cleared so that the last band of the previous page does not carry into this
  // page.
  f.held.clear();
  if (f.operation == FormOperation::kMask && f.variant == 2)
    f.maskCounts.assign(t.settings.countWidth, 0);
  // Only the first recorded page with the current number is tried. If it does not fit, no later
  // page with that number is considered.
  for (const auto& page : f.walk.pages) {
    if (page.number != f.current) continue;
    if (PageFitsForm(block, page.setup)) f.page = &page;
    break;
  }
  if (f.page == nullptr) {
    Tell(PrinterName(t), MismatchText(t));
    // Dropping the form state stops the overlay for the rest of the job.
    t.form.reset();
    return false;
  }
  const auto planes = PagePlaneText(t);
  const auto merge = planes ? MergeModeFor(*planes, PlaneText(f.page->planes)) : std::nullopt;
  if (!merge) {
    Tell(kModelCaption, MismatchText(t));
    t.form.reset();
    return false;
  }
  f.merge = *merge;
  f.deferring = true;
  return true;
}

std::uint32_t FormBandOverlay::RasterType(std::uint32_t pageType) const {
  // For example, the mask with variant 2 turns page type 3 into 4, and a black page over a
  // six-colour form becomes type 5. Any other case keeps the page's own type.
  return t_.form ? FormStreamType(*t_.form, pageType).value_or(pageType) : pageType;
}

bool FormBandOverlay::Write(std::span<const std::uint8_t> bytes) {
  TransformContext& t = t_;
  FormState& f = *t.form;
  // Expects `t.form` to be set. While recording, every byte goes to the record file and none goes
  // to the printer.
  if (f.record) return f.record->Write(bytes);
  if (f.failed) return false;
  if (f.deferring) {
    // The job's and the page's commands wait for the page's first raster block header (or the
    // job's end), so that a page that does not fit the form sends nothing of the job.
    if (!FindCommand(bytes, 'u') && !FindCommand(bytes, 's')) {
      // The deferred buffer is capped at kDeferredBytes; a write that would pass the cap fails.
      if (f.deferred.size() + bytes.size() > kDeferredBytes) return false;
      f.deferred.insert(f.deferred.end(), bytes.begin(), bytes.end());
      return true;
    }
    // The first chunk that holds a raster header or an end command releases the whole buffer ahead
    // of itself. FindCommand sees only the chunk's leading run of whole commands.
    f.deferring = false;
    const bool ok = t.printer.Write(f.deferred);
    f.deferred.clear();
    if (!ok) return false;
  }
  // WriteHeldBlocks may consume leading blank block commands of `bytes` before the held blocks go
  // out.
  return WriteHeldBlocks(t, bytes) && (bytes.empty() || t.printer.Write(bytes));
}

bool FormBandOverlay::AfterBlock(std::span<const std::uint8_t> block) {
  TransformContext& t = t_;
  if (!t.form) return true;
  FormState& f = *t.form;
  if (!f.record) {
    // When printing, extra blocks follow only the last plane of a page that matched its form.
    if (f.page == nullptr || f.plane + 1 != t.page->geometry.planeCount) return true;
    return ExtraBlocksAfter(t);
  }
  const PageGeometry& g = t.page->geometry;
  // When recording, the block's dots are summed per column. Each sum is stored as a little-endian
  // 16-bit value capped at 0xFFFF, so 70000 becomes 65535. The count block is written right after
  // the block, where the walk expects it.
  CountDots(block, g.planeLineBytes, static_cast<std::uint32_t>(block.size() / g.planeLineBytes),
            g.leftOffset, f.blockCounts);
  t.work.resize(kFormCountBlockBytes);
  for (std::size_t i = 0; i < kFormCountColumns; ++i) {
    StoreLe16(t.work.data() + 2 * i,
              static_cast<std::uint16_t>(std::min<std::uint32_t>(f.blockCounts[i], 0xFFFF)));
  }
  // Counts restart at zero for the next block.
  std::fill(f.blockCounts.begin(), f.blockCounts.end(), 0);
  return f.record->Write(t.work);
}

void FormPageEnd(TransformContext& t) {
  if (!t.form || t.form->record) return;
  FormState& f = *t.form;
  if (!f.maskCounts.empty()) {
    // The printer takes six rows of maxima; the mask's are kept beside them.
    const PageGeometry& g = t.page->geometry;
    const PeakLayout layout{t.settings.blockWidth, t.settings.peakBlockCount,
                            g.resolution == 1200 ? 5124u : 2562u};
    f.maskPeaks.assign(t.settings.peakBlockCount, 0);
    // The mask's column counts are folded into their own peak row, sized by peakBlockCount.
    FoldPeaks(f.maskCounts, layout, f.maskPeaks);
  }
  if (f.negativeId) return;
  // Page numbers advance and wrap after the job's last number. With pages 1 to 3 and lastNumber 3,
  // the order is 1, 2, 3, 1, and so on.
  f.current = f.current == f.walk.lastNumber ? f.walk.pages.front().number
                                             : static_cast<std::uint16_t>(f.current + 1);
}

bool FormJobEnd(TransformContext& t, bool sent) {
  if (!t.form) return true;
  bool ok = true;
  if (t.form->record) {
    // A recording is committed only when the job was sent; a failed commit is reported to the
    // user. Printing always returns true, and the form state is dropped in every case.
    ok = sent && t.form->record->Commit();
    if (sent && !ok) Tell(PrinterName(t), "The recorded form could not be saved.");
  }
  t.form.reset();
  return ok;
}

}  // namespace vtx52::command
