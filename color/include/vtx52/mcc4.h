// Colour correction library (libvtx52cc): its C entry points and the byte records they read.
//
// The command library opens one context per job with a 192-byte parameter record that it keeps
// alive and unmoved until the context is closed; the context reads the record on every call, so
// fields such as lineNumber may change between lines. The settings pages call MCC4Preview on a
// packed 24-bit bitmap with the 80-byte preview record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vtx52/bytes.h"
#include "vtx52/color_params.h"
#include "vtx52/export.h"

// Opaque colour correction context, allocated by MCC4Init / MCC4Reset, released by MCC4Close.
struct Mcc4Context;

// Opens a context for the 192-byte record `params` (kept by pointer). Null on failure.
VTX52_EXPORT Mcc4Context* MCC4Init(std::uint8_t* params);
// Converts one line: `src` laid out as inputFormat says, `dst` receives the ink rows
// (planeCount rows of (width + 7) / 8 bytes; planes without ink are not written, so the caller
// clears dst first), or planeCount × width bytes when deviceFlags is exactly 0x4000.
// Returns 1, or 0 on failure.
VTX52_EXPORT int MCC4Execution(Mcc4Context* ctx, const std::uint8_t* src, std::uint8_t* dst);
// Writes the requested line logs and releases the context. 1, or 0 for a null context.
VTX52_EXPORT int MCC4Close(Mcc4Context* ctx);
// Closes `ctx` (when not null) and opens a new context from `params`.
VTX52_EXPORT Mcc4Context* MCC4Reset(Mcc4Context* ctx, std::uint8_t* params);
// Copies the packed bitmap `src` (40-byte header, 24-bit pixels) to `dst` and applies the colour
// adjustments of the 80-byte `previewParams` to it. Returns one of the Mcc4PreviewResult codes.
VTX52_EXPORT int MCC4Preview(const std::uint8_t* src, std::uint8_t* dst,
                             const std::uint8_t* previewParams);

namespace vtx52::mcc4 {

inline constexpr std::size_t kParamsSize = 192;
inline constexpr std::size_t kPreviewParamsSize = 80;
inline constexpr std::size_t kReplaceEntrySize = 8;
inline constexpr std::size_t kBitmapHeaderSize = 40;

// Results of MCC4Preview.
enum PreviewResult : int {
  kPreviewDone = 1,
  kPreviewNullArgument = 0,
  kPreviewNot24Bit = -1,
  kPreviewCompressed = -2,
  kPreviewBadGamma = -3,
  kPreviewSameImage = -4,
  kPreviewBadHeader = -5,  // header size not 40, width or height out of range
};

// inputFormat codes.
inline constexpr std::uint32_t kInputRgbx = 1;
inline constexpr std::uint32_t kInputRgb = 0x80000001u;
inline constexpr std::uint32_t kInputPlanar = 2;
inline constexpr std::uint32_t kInputPlanarAlt = 0x80000002u;
inline constexpr std::uint32_t kInputInkInterleaved = 0x40000001u;
inline constexpr std::uint32_t kInputInkPlanar = 0x40000002u;

// deviceFlags bits.
inline constexpr std::uint32_t kDevNeutralTone = 0x1;
inline constexpr std::uint32_t kDevAltBlack = 0x10;
inline constexpr std::uint32_t kDevNoUnderColour = 0x20;
inline constexpr std::uint32_t kDevNoMatching = 0x40;
inline constexpr std::uint32_t kDevPalette = 0x100;
inline constexpr std::uint32_t kDevCallerDuty = 0x400;
inline constexpr std::uint32_t kDevCallerMixedDuty = 0x800;
inline constexpr std::uint32_t kDevPlainUnderColour = 0x2000;
inline constexpr std::uint32_t kDevCopy8Bit = 0x4000;
inline constexpr std::uint32_t kDevDumpPlanes = 0x8000;
inline constexpr std::uint32_t kDevLogInput = 0x10000;
inline constexpr std::uint32_t kDevLogMatched = 0x20000;
inline constexpr std::uint32_t kDevLogSeparated = 0x40000;

// The 192-byte colour correction parameter record, by offset. Its first 96 bytes are the
// colorParams of the job settings record, laid out in vtx52/color_params.h. Duty bytes are in
// the order black, cyan, magenta, yellow.
class ParamsView : public ColorParamFields<FieldRecord<kParamsSize>, 0> {
 public:
  using ColorParamFields::ColorParamFields;
  VTX52_FIELD(u32, width, 100)
  VTX52_FIELD(u32, height, 104)
  VTX52_FIELD(u32, lineNumber, 108)
  VTX52_FIELD(u32, inputFormat, 112)
  VTX52_FIELD(u32, replaceCount, 164)
  VTX52_FIELD(u32, deviceFlags, 184)
  static constexpr std::size_t k_singleDuty = 96;
  static constexpr std::size_t k_replaceList = 168;
  static constexpr std::size_t k_mixedDuty = 188;

  // ink: 0 black, 1 cyan, 2 magenta, 3 yellow.
  std::uint8_t singleDuty(int ink) const { return u8(k_singleDuty + ink); }
  std::uint8_t mixedDuty(int ink) const { return u8(k_mixedDuty + ink); }
  void set_singleDuty(int ink, std::uint8_t v) const { set_u8(k_singleDuty + ink, v); }
  void set_mixedDuty(int ink, std::uint8_t v) const { set_u8(k_mixedDuty + ink, v); }

  // The replacement list pointer is stored in the machine's own pointer layout.
  const std::uint8_t* replaceList() const {
    const std::uint8_t* p = nullptr;
    std::memcpy(&p, bytes(k_replaceList, sizeof p).data(), sizeof p);
    return p;
  }
  void set_replaceList(const std::uint8_t* p) const {
    std::memcpy(bytes(k_replaceList, sizeof p).data(), &p, sizeof p);
  }
};
static_assert(sizeof(const std::uint8_t*) == 8, "the replacement list field holds 8 bytes");

// The 80-byte preview record: the 20 words of the parameter record from offset 8 to 87.
class PreviewParamsView : public vtx52::RecordView<kPreviewParamsSize> {
 public:
  using RecordView::RecordView;
  static constexpr std::size_t kOffsetInParams = 8;
  std::int32_t densityCyan() const { return i32(ParamsView::k_densityCyan - kOffsetInParams); }
  std::int32_t densityMagenta() const {
    return i32(ParamsView::k_densityMagenta - kOffsetInParams);
  }
  std::int32_t densityYellow() const { return i32(ParamsView::k_densityYellow - kOffsetInParams); }
  std::int32_t densityBlack() const { return i32(ParamsView::k_densityBlack - kOffsetInParams); }
  std::int32_t inkGamma() const { return i32(ParamsView::k_inkGamma - kOffsetInParams); }
  std::int32_t contrast() const { return i32(ParamsView::k_contrast - kOffsetInParams); }
  std::uint32_t gammaSelect() const { return u32(ParamsView::k_gammaSelect - kOffsetInParams); }
  std::uint32_t monoTint() const { return u32(ParamsView::k_monoTint - kOffsetInParams); }
  std::uint32_t tintSelect() const { return u32(ParamsView::k_tintSelect - kOffsetInParams); }
  std::uint32_t vivid() const { return u32(ParamsView::k_vivid - kOffsetInParams); }
  std::uint32_t sharpness() const { return u32(ParamsView::k_sharpness - kOffsetInParams); }
  std::uint32_t processFlags() const { return u32(ParamsView::k_processFlags - kOffsetInParams); }
};

}  // namespace vtx52::mcc4
