// Typed views of the byte records shared by every library: the job settings record
// (DriverDevmode, 1384 bytes), the paper record (224 bytes) and the media record (180 bytes).
//
// A view does not own its bytes. Each field has one offset, here; nothing else in the package
// spells a record offset for these three records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vtx52/bytes.h"
#include "vtx52/color_params.h"
#include "vtx52/utf16.h"

namespace vtx52 {

inline constexpr std::size_t kPaperRecordSize = 224;
inline constexpr std::size_t kMediaRecordSize = 180;
inline constexpr std::size_t kDevmodePublicSize = 220;
inline constexpr std::size_t kDevmodePrivateSize = 1164;
inline constexpr std::size_t kDevmodeSize = kDevmodePublicSize + kDevmodePrivateSize;
static_assert(kDevmodeSize == 1384);

// Base for the views below: typed fields (VTX52_FIELD), values at offsets computed at run time
// and UTF-16 text fields, bounds-checked against the record size.
template <std::size_t Size>
class TypedRecord : public FieldRecord<Size> {
 public:
  using FieldRecord<Size>::FieldRecord;

 protected:
  std::string GetText(std::size_t o, std::size_t width) const {
    return Utf16LeToUtf8(this->bytes(o, width));
  }
  bool SetText(std::size_t o, std::size_t width, std::string_view text) const {
    return WriteUtf16Field(this->bytes(o, width), text);
  }
};

// A paper of the device information file, of APUI_PAPERINFO, and inside every DriverDevmode.
// Lengths in 0.1 mm.
class PaperView : public TypedRecord<kPaperRecordSize> {
 public:
  using TypedRecord::TypedRecord;
  static constexpr std::size_t k_name = 8;
  static constexpr std::size_t kNameBytes = 128;
  VTX52_FIELD(u32, reserved0, 0)
  VTX52_FIELD(u32, key, 4)
  VTX52_FIELD(u32, flags, 136)
  VTX52_FIELD(u32, kind, 140)
  VTX52_FIELD(u32, borderless, 144)
  VTX52_FIELD(u32, width, 148)
  VTX52_FIELD(u32, length, 152)
  VTX52_FIELD(u32, printable_width, 156)
  VTX52_FIELD(u32, printable_length, 160)
  VTX52_FIELD(u32, top, 164)
  VTX52_FIELD(u32, bottom, 168)
  VTX52_FIELD(u32, left, 172)
  VTX52_FIELD(u32, right, 176)
  VTX52_FIELD(u32, gap, 180)
  VTX52_FIELD(u32, left_gap, 184)
  VTX52_FIELD(u32, right_gap, 188)
  VTX52_FIELD(u32, entry_unit, 192)
  VTX52_FIELD(u32, narrow_margin, 208)
  std::string name() const { return GetText(k_name, kNameBytes); }
  bool set_name(std::string_view s) const { return SetText(k_name, kNameBytes, s); }
};

// A media type of the device information file and of APUI_MEDIADATA.
class MediaView : public TypedRecord<kMediaRecordSize> {
 public:
  using TypedRecord::TypedRecord;
  static constexpr std::size_t k_name = 4;
  static constexpr std::size_t kNameBytes = 128;
  static constexpr std::size_t k_single_duty = 136;  // black, cyan, magenta, yellow (u32 each)
  static constexpr std::size_t k_mixed_duty = 152;
  VTX52_FIELD(u32, key, 0)
  VTX52_FIELD(u32, media_class, 132)
  std::uint32_t single_duty(int ink) const { return u32(k_single_duty + 4 * ink); }
  void set_single_duty(int ink, std::uint32_t v) const { set_u32(k_single_duty + 4 * ink, v); }
  std::uint32_t mixed_duty(int ink) const { return u32(k_mixed_duty + 4 * ink); }
  void set_mixed_duty(int ink, std::uint32_t v) const { set_u32(k_mixed_duty + 4 * ink, v); }
  std::string name() const { return GetText(k_name, kNameBytes); }
  bool set_name(std::string_view s) const { return SetText(k_name, kNameBytes, s); }
};

// The job settings record: the public device mode part (220 bytes) and the private part.
class DevmodeView : public ColorParamFields<TypedRecord<kDevmodeSize>, 488> {
 public:
  using ColorParamFields::ColorParamFields;

  // Public part (the standard device mode fields).
  static constexpr std::size_t k_dmDeviceName = 0;
  static constexpr std::size_t k_dmFormName = 102;
  static constexpr std::size_t kNameBytes = 64;
  VTX52_FIELD(u16, dmSpecVersion, 64)
  VTX52_FIELD(u16, dmDriverVersion, 66)
  VTX52_FIELD(u16, dmSize, 68)
  VTX52_FIELD(u16, dmDriverExtra, 70)
  VTX52_FIELD(u32, dmFields, 72)
  // dmFields bits: which public fields the record sets.
  static constexpr std::uint32_t kDmOrientation = 0x1;
  static constexpr std::uint32_t kDmPaperSize = 0x2;
  static constexpr std::uint32_t kDmPaperLength = 0x4;
  static constexpr std::uint32_t kDmPaperWidth = 0x8;
  static constexpr std::uint32_t kDmScale = 0x10;
  static constexpr std::uint32_t kDmCopies = 0x100;
  static constexpr std::uint32_t kDmPrintQuality = 0x400;
  static constexpr std::uint32_t kDmColor = 0x800;
  static constexpr std::uint32_t kDmIcmMethod = 0x800000;
  // What the driver's records set (the scale is added when the printer allows scaling).
  static constexpr std::uint32_t kDmFieldsDefault = kDmOrientation | kDmPaperSize | kDmPaperLength |
                                                    kDmPaperWidth | kDmCopies | kDmPrintQuality |
                                                    kDmColor | kDmIcmMethod;
  VTX52_FIELD(i16, dmOrientation, 76)
  VTX52_FIELD(i16, dmPaperSize, 78)
  VTX52_FIELD(i16, dmPaperLength, 80)
  VTX52_FIELD(i16, dmPaperWidth, 82)
  VTX52_FIELD(i16, dmScale, 84)
  VTX52_FIELD(i16, dmCopies, 86)
  VTX52_FIELD(i16, dmDefaultSource, 88)
  VTX52_FIELD(i16, dmPrintQuality, 90)
  VTX52_FIELD(i16, dmColor, 92)
  VTX52_FIELD(i16, dmDuplex, 94)
  VTX52_FIELD(i16, dmYResolution, 96)
  VTX52_FIELD(i16, dmTTOption, 98)
  VTX52_FIELD(i16, dmCollate, 100)
  VTX52_FIELD(u16, dmLogPixels, 166)
  VTX52_FIELD(u32, dmBitsPerPel, 168)
  VTX52_FIELD(u32, dmPelsWidth, 172)
  VTX52_FIELD(u32, dmPelsHeight, 176)
  VTX52_FIELD(u32, dmNup, 180)
  VTX52_FIELD(u32, dmDisplayFrequency, 184)
  VTX52_FIELD(u32, dmICMMethod, 188)
  VTX52_FIELD(u32, dmICMIntent, 192)
  VTX52_FIELD(u32, dmMediaType, 196)
  VTX52_FIELD(u32, dmDitherType, 200)
  VTX52_FIELD(u32, dmReserved1, 204)
  VTX52_FIELD(u32, dmReserved2, 208)
  VTX52_FIELD(u32, dmPanningWidth, 212)
  VTX52_FIELD(u32, dmPanningHeight, 216)
  std::string dmDeviceName() const { return GetText(k_dmDeviceName, kNameBytes); }
  bool set_dmDeviceName(std::string_view s) const { return SetText(k_dmDeviceName, kNameBytes, s); }
  std::string dmFormName() const { return GetText(k_dmFormName, kNameBytes); }
  bool set_dmFormName(std::string_view s) const { return SetText(k_dmFormName, kNameBytes, s); }

  // Private part.
  static constexpr std::size_t k_signature = 220;
  static constexpr std::size_t kSignatureBytes = 12;  // UTF-16 "VTX52" and one zero unit
  VTX52_FIELD(i32, jobEndValue, 236)
  VTX52_FIELD(i32, pageLevel, 240)
  VTX52_FIELD(u32, sizeDisplayUnit, 244)
  VTX52_FIELD(u32, scalingEnabled, 248)
  VTX52_FIELD(u32, rotate180, 252)
  static constexpr std::size_t k_paper = 256;
  VTX52_FIELD(u32, paperCount, 480)
  VTX52_FIELD(u32, optionFlag, 484)
  static constexpr std::size_t k_colorParams = 488;
  static constexpr std::size_t kColorParamsBytes = kColorParamsSize;
  static constexpr std::size_t k_favoriteName = 584;
  static constexpr std::size_t kFavoriteNameBytes = 128;
  VTX52_FIELD(i32, favoriteIndex, 712)
  VTX52_FIELD(u32, pagesPerSide, 716)
  VTX52_FIELD(u32, nupBorder, 720)
  VTX52_FIELD(u32, pageOrder, 724)
  VTX52_FIELD(u32, pageEndControl, 728)
  VTX52_FIELD(i32, pageEndValue, 732)
  VTX52_FIELD(i32, pageEndInterval, 736)
  VTX52_FIELD(u32, pageEndFlags, 740)
  // pageEndFlags bits. The page-end command's value is pageEndValue when kEndValue is set, or
  // when all of kEndCutByInterval, kEndCutEachCopySet and kEndCountCopies are.
  static constexpr std::uint32_t kEndCutFirst = 0x1;        // cut before the first page of a job
  static constexpr std::uint32_t kEndCutLast = 0x2;         // cut after the last page of a job
  static constexpr std::uint32_t kEndCutByInterval = 0x10;  // cut every pageEndInterval pages
  static constexpr std::uint32_t kEndValue = 0x20;          // send pageEndValue with each page end
  static constexpr std::uint32_t kEndCutEachCopySet = 0x100;  // the interval is one copy set
  static constexpr std::uint32_t kEndCountCopies = 0x1000;    // and pageEndValue counts copies
  VTX52_FIELD(i32, overlayMode, 744)
  // overlayMode: without kOverlayInUse no form is used; with it, the low four bits are the
  // operation and kOverlayDeleteAfterRead asks that the form file be deleted once it was read.
  static constexpr std::uint32_t kOverlayInUse = 0x80000000u;
  static constexpr std::uint32_t kOverlayOperationMask = 0xF;
  static constexpr std::uint32_t kOverlayOpRecord = 1;     // record the job into the form file
  static constexpr std::uint32_t kOverlayOpPrint = 2;      // print over a recorded form
  static constexpr std::uint32_t kOverlayOpPrintMask = 3;  // the same, the page masking the form
  static constexpr std::uint32_t kOverlayDeleteAfterRead = 0x10;
  static constexpr std::uint32_t kOverlayRecord = kOverlayInUse | kOverlayOpRecord;
  static constexpr std::uint32_t kOverlayPrint = kOverlayInUse | kOverlayOpPrint;
  static constexpr std::uint32_t kOverlayPrintMask = kOverlayInUse | kOverlayOpPrintMask;
  VTX52_FIELD(i32, overlayVariant, 748)
  static constexpr std::size_t k_overlayFormName = 752;
  static constexpr std::size_t kOverlayFormNameBytes = 64;
  static constexpr std::size_t k_overlayFilePath = 816;
  static constexpr std::size_t kOverlayFilePathBytes = 520;
  VTX52_FIELD(i32, overlayFormId, 1336)
  VTX52_FIELD(u16, pageExtra, 1340)
  VTX52_FIELD(u32, docEventMode, 1344)
  VTX52_FIELD(u32, monochrome, 1348)
  VTX52_FIELD(u32, checkOption, 1352)
  VTX52_FIELD(u32, mediaKey, 1356)

  PaperView paper() const { return PaperView(this->data() + k_paper); }
  std::span<std::uint8_t> colorParams() const { return bytes(k_colorParams, kColorParamsBytes); }
  std::string favoriteName() const { return GetText(k_favoriteName, kFavoriteNameBytes); }
  bool set_favoriteName(std::string_view s) const {
    return SetText(k_favoriteName, kFavoriteNameBytes, s);
  }
  std::string overlayFormName() const { return GetText(k_overlayFormName, kOverlayFormNameBytes); }
  bool set_overlayFormName(std::string_view s) const {
    return SetText(k_overlayFormName, kOverlayFormNameBytes, s);
  }
  std::string overlayFilePath() const { return GetText(k_overlayFilePath, kOverlayFilePathBytes); }
  bool set_overlayFilePath(std::string_view s) const {
    return SetText(k_overlayFilePath, kOverlayFilePathBytes, s);
  }

  // True when the signature and dmDriverExtra say this is this driver's record.
  bool HasSignature() const {
    static constexpr std::uint8_t kSig[kSignatureBytes] = {'V', 0, 'T', 0, 'X', 0,
                                                           '5', 0, '2', 0, 0,   0};
    if (dmDriverExtra() != kDevmodePrivateSize) return false;
    const auto sig = bytes(k_signature, kSignatureBytes);
    return std::equal(sig.begin(), sig.end(), kSig);
  }
  void WriteSignature() const { SetText(k_signature, kSignatureBytes, "VTX52"); }
};

// Compile-time checks that each field fits its record.
static_assert(PaperView::k_narrow_margin + 4 <= kPaperRecordSize);
static_assert(MediaView::k_mixed_duty + 16 <= kMediaRecordSize);
static_assert(DevmodeView::k_paper + kPaperRecordSize == DevmodeView::k_paperCount);
static_assert(DevmodeView::k_colorParams + DevmodeView::kColorParamsBytes ==
              DevmodeView::k_favoriteName);
static_assert(DevmodeView::k_mediaKey + 4 + 24 == kDevmodeSize);
static_assert(DevmodeView::k_planeCount == DevmodeView::k_colorParams);
static_assert(DevmodeView::k_colorParamsEnd == DevmodeView::k_favoriteName);

}  // namespace vtx52
