// The job's colour correction: the parameter record the transform fills from the settings and
// the printer data, and the colour correction context opened on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "device_access.h"
#include "printer_io.h"
#include "vtx52/mcc4.h"

namespace vtx52::command {

// Offsets of the parameter record that colour correction carries but does not read.
inline constexpr std::size_t kHeadPositionsOffset = 120;  // four 32-bit values
inline constexpr std::size_t kHeadShadingOffset = 144;    // address of the head shading data

class ColorSetup {
 public:
  ColorSetup() = default;
  ColorSetup(const ColorSetup&) = delete;
  ColorSetup& operator=(const ColorSetup&) = delete;
  ~ColorSetup() { Close(); }

  // Fills the parameter record for a line of `lineWidth` pixels. Adjusts the media code of the
  // settings for the job, and clears the head shading bit there when its data cannot be read.
  void Fill(const DeviceAccess& device, const PrinterOutput& printer, std::uint32_t lineWidth);

  bool Open();   // at job start
  bool Reset();  // at page start, after Fill
  // Converts one printer line and counts it. `out` must hold OutputBytes().
  bool Convert(const std::uint8_t* in, std::uint8_t* out);
  // False when a context was open and refused to close.
  bool Close();
  // Releases the receipt colour table and the head shading data.
  void ReleaseTables();

  bool isOpen() const { return context_ != nullptr; }
  std::uint32_t deviceFlags() const { return view().deviceFlags(); }
  // Bytes one converted line occupies in the output for `planes` planes of `width` pixels.
  std::size_t OutputBytes(std::uint32_t planes, std::uint32_t width) const;
  std::span<const std::uint8_t, mcc4::kParamsSize> params() const { return params_; }

 private:
  mcc4::ParamsView view() const { return mcc4::ParamsView(params_.data()); }
  void SetHeadShading(const std::uint8_t* p);
  void CopySettings(const DevmodeView& s);
  void FillDuty(const DevmodeView& s, const PrinterOutput& printer);
  void FillReceiptColours(const PrinterOutput& printer);
  void FillHead(const DeviceAccess& device, const PrinterOutput& printer);

  // Mutable: views of the record are handed out by const accessors.
  alignas(8) mutable std::array<std::uint8_t, mcc4::kParamsSize> params_{};
  Mcc4Context* context_ = nullptr;
  std::vector<std::uint8_t> receipt_;
  std::vector<std::uint8_t> headShading_;
};

}  // namespace vtx52::command
