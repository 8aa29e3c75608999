// Filling the colour correction parameter record and driving the colour correction context.
#include "color_setup.h"

#include <algorithm>
#include <cstring>

#include "vtx52/records.h"

namespace vtx52::command {
namespace {

// Media codes the printer knows by resolution; replaced for the whole job.
struct MediaCodeByResolution {
  std::uint32_t code;
  std::uint32_t at1200;
  std::uint32_t otherwise;
};
constexpr MediaCodeByResolution kMediaCodes[] = {
    {257, 0x1020001, 0x1010001},
    {258, 0x1020002, 0x1010002},
    {261, 0x1020005, 0x1010005},
};

// Left margin (0.1 mm) the head positions are calibrated for, by paper kind.
std::int64_t DefaultLeftMargin(std::uint32_t kind) {
  struct Entry {
    std::uint32_t kind;
    std::int64_t margin;
  };
  static constexpr Entry kMargins[] = {{0, 15},  {16, 15}, {1, 27},  {2, 27}, {3, 27}, {7, 27},
                                       {17, 27}, {18, 27}, {19, 27}, {8, 13}, {9, 5}};
  for (const auto& e : kMargins)
    if (e.kind == kind) return e.margin;
  return 0;
}

std::uint8_t DutyByte(std::uint32_t percent) {
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(percent, 100) * 255 / 100);
}

// The stored media record with `key`; bounded by both the stored count and the stored bytes.
std::optional<std::array<std::uint8_t, kMediaRecordSize>> FindMedia(const PrinterOutput& printer,
                                                                    std::uint32_t key) {
  const auto count = printer.ReadDword("APUI_MEDIADATACOUNT");
  const auto data = printer.ReadBinary("APUI_MEDIADATA", kMediaRecordSize);
  if (!count || !data) return std::nullopt;
  const std::size_t n = std::min<std::size_t>(*count, data->size() / kMediaRecordSize);
  for (std::size_t i = 0; i < n; ++i) {
    std::array<std::uint8_t, kMediaRecordSize> rec;
    std::memcpy(rec.data(), data->data() + i * kMediaRecordSize, kMediaRecordSize);
    if (MediaView(rec.data()).key() == key) return rec;
  }
  return std::nullopt;
}

}  // namespace

void ColorSetup::SetHeadShading(const std::uint8_t* p) {
  std::memcpy(params_.data() + kHeadShadingOffset, &p, sizeof p);
}

void ColorSetup::CopySettings(const DevmodeView& s) {
  const bool fine = s.dmYResolution() == 1200;
  for (const auto& m : kMediaCodes)
    if (s.mediaCode() == m.code) s.set_mediaCode(fine ? m.at1200 : m.otherwise);

  const auto colour = s.colorParams();
  std::copy(colour.begin(), colour.end(), params_.begin());

  // Adjustments that hold for colour correction only; the settings keep their values.
  if (s.mediaCode() == 1001 || s.mediaCode() == 5) view().set_mediaCode(1);
  const std::uint32_t override = s.matchingOverride();
  if ((override & 1) != 0 && s.matchingMode() == 0) {
    if ((override & ~1u) == 4) view().set_matchingMode(2);
    if ((override & ~1u) == 8) view().set_matchingMode(1);
  }
  // A monochrome job has one plane, whatever the colour settings say.
  if (s.monochrome() == 1) view().set_planeCount(1);
}

// Duty limits: the stored pair, or those of a user medium when the device flags leave it open.
void ColorSetup::FillDuty(const DevmodeView& s, const PrinterOutput& printer) {
  if (const auto duty = printer.ReadBinary("APGD_MCC4DUTYPARAM", 4)) {
    std::memcpy(params_.data() + mcc4::ParamsView::k_singleDuty, duty->data(), 4);
    if (duty->size() >= 8)
      std::memcpy(params_.data() + mcc4::ParamsView::k_mixedDuty, duty->data() + 4, 4);
  }
  std::uint32_t flags = printer.ReadDword("APGD_DWMCC4DEVFLAG").value_or(0);
  const std::uint32_t key = s.mediaKey();
  if (flags == 0 && key >= 262 && key <= 271) {
    if (auto rec = FindMedia(printer, key)) {
      const MediaView media(rec->data());
      for (int i = 0; i < 4; ++i) {
        view().set_singleDuty(i, DutyByte(media.single_duty(i)));
        view().set_mixedDuty(i, DutyByte(media.mixed_duty(i)));
      }
      flags |= 0x400 | 0x800;
    }
  }
  view().set_deviceFlags(flags);
}

void ColorSetup::FillReceiptColours(const PrinterOutput& printer) {
  receipt_.clear();
  if (auto table = printer.ReadBinary("APGD_RECEIPTCOL", 8)) {
    receipt_ = std::move(*table);
    receipt_.resize(receipt_.size() / 8 * 8);
    view().set_replaceCount(static_cast<std::uint32_t>(receipt_.size() / 8));
    view().set_replaceList(receipt_.data());
  }
}

// Head shading data when asked for and stored; otherwise the head positions for the paper.
void ColorSetup::FillHead(const DeviceAccess& device, const PrinterOutput& printer) {
  const DevmodeView s = device.settings();
  headShading_.clear();
  if ((s.replaceMode() & DevmodeView::kReplaceHeadShading) != 0 && printer.handle() != nullptr &&
      printer.handle()->GetData("APGD_HSDATA")) {
    if (auto data = printer.ReadBinary("APGD_HSDATA", 1)) {
      headShading_ = std::move(*data);
      SetHeadShading(headShading_.data());
      return;
    }
    s.set_replaceMode(s.replaceMode() & ~DevmodeView::kReplaceHeadShading);
  }
  std::array<std::uint8_t, 12> reg{};  // a missing value counts as its installed zeros
  if (const auto stored = printer.ReadBinary("APUI_REGPOSITION", reg.size()))
    std::memcpy(reg.data(), stored->data(), reg.size());
  const PaperView paper = device.paper();
  const std::int64_t f = static_cast<std::int32_t>(paper.left());
  const std::int64_t def = DefaultLeftMargin(paper.kind());
  const std::int64_t shift =
      f == def ? 0 : s.dmPrintQuality() * (((f - def) * 1000 + 253) / 254) / 1000;
  for (int i = 0; i < 4; ++i)
    StoreLe32(params_.data() + kHeadPositionsOffset + 4 * i,
              static_cast<std::uint32_t>(shift + reg[i] + 30));
}

void ColorSetup::Fill(const DeviceAccess& device, const PrinterOutput& printer,
                      std::uint32_t lineWidth) {
  const DevmodeView s = device.settings();
  params_.fill(0);
  CopySettings(s);
  FillDuty(s, printer);
  FillReceiptColours(printer);
  FillHead(device, printer);
  view().set_width(lineWidth);
  view().set_lineNumber(0);
  view().set_inputFormat(mcc4::kInputRgbx);
  if (s.vivid() == 1 || s.sharpness() != 0 || s.monoTint() == 1 || s.skipMatching() == 1)
    view().set_replaceMode(view().replaceMode() & ~mcc4::ParamsView::kReplaceColors);
}

std::size_t ColorSetup::OutputBytes(std::uint32_t planes, std::uint32_t width) const {
  // Without halftoning the library hands out one byte a pixel.
  if (deviceFlags() == 0x4000) return std::size_t{planes} * width;
  return std::size_t{planes} * ((std::size_t{width} + 7) / 8);
}

bool ColorSetup::Open() {
  if (context_ != nullptr) Close();
  context_ = MCC4Init(params_.data());
  return context_ != nullptr;
}

bool ColorSetup::Reset() {
  context_ = MCC4Reset(context_, params_.data());
  return context_ != nullptr;
}

bool ColorSetup::Convert(const std::uint8_t* in, std::uint8_t* out) {
  if (context_ == nullptr || MCC4Execution(context_, in, out) == 0) return false;
  view().set_lineNumber(view().lineNumber() + 1);
  return true;
}

bool ColorSetup::Close() {
  if (context_ == nullptr) return true;
  const int ok = MCC4Close(context_);
  context_ = nullptr;
  return ok != 0;
}

void ColorSetup::ReleaseTables() {
  receipt_ = {};
  headShading_ = {};
  view().set_replaceCount(0);
  view().set_replaceList(nullptr);
  SetHeadShading(nullptr);
}

}  // namespace vtx52::command
