// Form overlays in the command stream: recording a job into a form file, and printing a job
// over a recorded form. The transform's job and page steps call the hooks below, each of which
// does nothing (and succeeds) when the job uses no form; the band encoding reaches the form
// through FormBandOverlay only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "band_overlay.h"
#include "form_file.h"
#include "form_record_file.h"
#include "vtx52/page_setup.h"
#include "vtx52/records.h"

struct TransformContext;

namespace vtx52::command {

enum class FormOperation : std::uint32_t {
  kRecord = DevmodeView::kOverlayOpRecord,
  kPrint = DevmodeView::kOverlayOpPrint,
  kMask = DevmodeView::kOverlayOpPrintMask,
};

// Ink plane layouts of a page and of a form, and how they are merged.
enum class MergeMode : std::uint32_t {
  kSame = 1,
  kBlackOverCmyk = 2,
  kBlackOverSix = 3,
  kCmykOverBlack = 4
};

inline constexpr std::size_t kDeferredBytes = 4096;

// A raster block the form adds to a band besides the page's own planes.
struct ExtraBlock {
  std::optional<std::vector<std::uint8_t>> bits;  // none: no form raster at this place
  std::int32_t row = -1;                          // column count row; -1: the mask's counters
};

struct FormState {
  FormOperation operation = FormOperation::kRecord;
  std::uint32_t variant = 1;
  bool negativeId = false;
  std::uint16_t idNumber = 0;  // low 16 bits of the form id

  // Recording.
  std::unique_ptr<FormRecordFile> record;
  std::uint16_t counter = 0;
  std::vector<std::uint32_t> blockCounts;  // one raster block's column counts

  // Printing over a form.
  std::vector<std::uint8_t> file;
  FormWalk walk;
  std::uint16_t current = 0;
  std::vector<std::uint8_t> deferred;
  bool deferring = false;
  const FormPage* page = nullptr;  // the form page of the current page
  MergeMode merge = MergeMode::kSame;
  std::vector<std::uint8_t> mask;  // the band's page mask (variant 2)

  // Blocks the form adds to the page's own (form_extra.h).
  std::uint32_t plane = 0;                // the page plane the band encoding is at
  std::uint32_t lines = 0;                // lines of the current band
  std::vector<ExtraBlock> held;           // blocks due after a page plane that went blank
  bool failed = false;                    // an extra block could not be written
  std::vector<std::uint32_t> maskCounts;  // the mask's column counts of the page
  std::vector<std::uint32_t> maskPeaks;   // and their maxima, kept but never sent
  std::vector<std::uint8_t> encoded;      // one extra block, compressed
};

// Job start: opens the recording, or reads, checks and sends the form. False (with the reason
// shown to the user) when the form file cannot be used.
bool FormJobStart(TransformContext& t);
// Page start: the form number in the page setup `commands`; with a form, finds the matching
// form page, settles how the page's planes merge with the form's, and holds the page's commands
// back until its first raster block header.
bool FormPageStart(TransformContext& t, std::vector<std::uint8_t>& commands);
// Page end, before the peak table is sent: the rows of the planes the form added.
void FormPeakRows(TransformContext& t);
// Page end: the next form number.
void FormPageEnd(TransformContext& t);
// Job end, after the job-end command: the recording replaces the target when `sent`; the form
// is released in any case.
bool FormJobEnd(TransformContext& t, bool sent);

// The band encoding's side of a form in use: the page's commands held back until its planes
// are known, the form merged into the page's plane blocks, and the blocks the form adds.
class FormBandOverlay final : public BandOverlay {
 public:
  explicit FormBandOverlay(TransformContext& t) : t_(t) {}
  std::uint32_t RasterType(std::uint32_t pageType) const override;
  void BuildMask(const PageBuffers& page, const std::uint8_t* pixels, std::uint32_t lines,
                 bool lastBand) override;
  void MergeBlock(std::uint32_t plane, std::span<std::uint8_t> block, std::uint32_t lines) override;
  // Recording: the block's column counts. Printing: after the page's last plane, the blocks the
  // form adds there.
  bool AfterBlock(std::span<const std::uint8_t> block) override;
  // Into the recording, or to the printer.
  bool Write(std::span<const std::uint8_t> bytes) override;

 private:
  TransformContext& t_;
};

// The merge mode of page planes over form planes; none when they cannot be merged.
std::optional<MergeMode> MergeModeFor(std::string_view page, std::string_view form);
// Whether the page setup block `page` fits the form page's block `form`; may clear bit 3 of
// the page's byte 19 as the form allows.
bool PageFitsForm(const PageSetupView& page, const PageSetupBlock& form);

}  // namespace vtx52::command
