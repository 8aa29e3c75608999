// The rendering driver's device record: 5944 bytes of per-device state, laid out by byte offset.
//
// The record is the device handle the graphics engine passes back to the driver and the record
// that the command transform is opened with; the transform reads the band geometry, the pixel
// address, the settings copy and the paper copy from it by position. Every offset lives here.
// Pointer-sized fields hold 64-bit little-endian addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "vtx52/bytes.h"
#include "vtx52/records.h"

namespace vtx52 {

inline constexpr std::size_t kDeviceRecordSize = 5944;

// A view of one device record. It does not own the bytes.
class DeviceRecordView : public TypedRecord<kDeviceRecordSize> {
 public:
  using TypedRecord::TypedRecord;

  // UTF-16 "APPDEV" and one zero unit, at offset 0.
  static constexpr std::size_t k_name = 0;
  static constexpr std::size_t kNameBytes = 14;

  VTX52_FIELD(u32, stateFlags, 16)
  static constexpr std::uint32_t kStateJobStarted = 0x1;
  static constexpr std::uint32_t kStatePageStarted = 0x2;
  static constexpr std::uint32_t kStateBandingStarted = 0x4;
  static constexpr std::uint32_t kStateBandSent = 0x8;
  static constexpr std::uint32_t kStateDocEnded = 0x10;
  VTX52_FIELD(u32, bandBytes, 32)  // stride × band height
  VTX52_FIELD(ptr, engineDevice, 40)
  VTX52_FIELD(ptr, surface, 48)
  VTX52_FIELD(ptr, pixels, 56)   // first byte of the band surface's pixels (top row)
  VTX52_FIELD(ptr, printer, 64)  // printer handle
  VTX52_FIELD(i32, orientation, 72)
  VTX52_FIELD(i32, brushFlip, 76)
  VTX52_FIELD(u32, bandCount, 80)
  VTX52_FIELD(u32, bandNumber, 84)   // 1-based while the transform converts a band
  VTX52_FIELD(u32, bandWidth, 88)    // pixels; page width until the surface exists
  VTX52_FIELD(u32, bandHeight, 92)   // pixels; page height until the surface exists
  VTX52_FIELD(u32, stride, 96)       // bytes per band row
  VTX52_FIELD(u32, pageExtent, 100)  // pixels in the printed direction
  VTX52_FIELD(ptr, transform, 112)   // the open TransformContext
  static constexpr std::size_t k_paper = 120;
  static constexpr std::size_t k_devmode = 344;
  VTX52_FIELD(u32, escapeLength, 1728)
  VTX52_FIELD(ptr, escapeData, 1736)
  VTX52_FIELD(u32, stretchModeIgnore, 1744)
  VTX52_FIELD(ptr, palette, 1752)
  VTX52_FIELD(u32, pageCounter, 1760)
  VTX52_FIELD(u32, pagesSinceCut, 1764)
  // Form overlay state of the command transform, then the deferred command buffer and its
  // length. The rendering driver only carries these bytes over at a device reset.
  static constexpr std::size_t k_overlayState = 1768;
  static constexpr std::size_t kOverlayStateBytes = 72;
  VTX52_FIELD(u32, commandLength, 1840)
  static constexpr std::size_t k_commandBuffer = 1848;
  static constexpr std::size_t kCommandBufferBytes = 4096;

  PaperView paper() const { return PaperView(data() + k_paper); }
  DevmodeView devmode() const { return DevmodeView(data() + k_devmode); }
  std::span<std::uint8_t> overlayState() const { return bytes(k_overlayState, kOverlayStateBytes); }
  std::span<std::uint8_t> commandBuffer() const {
    return bytes(k_commandBuffer, kCommandBufferBytes);
  }
  // Everything a device reset carries over after the page counters: overlay state, command
  // buffer length and the command buffer.
  std::span<std::uint8_t> overlayAndCommands() const {
    return bytes(k_overlayState, kDeviceRecordSize - k_overlayState);
  }

  bool HasName() const { return std::memcmp(data(), kName, kNameBytes) == 0; }
  void WriteName() const { std::memcpy(data(), kName, kNameBytes); }

 private:
  static constexpr std::uint8_t kName[kNameBytes] = {'A', 0,   'P', 0,   'P', 0, 'D',
                                                     0,   'E', 0,   'V', 0,   0, 0};
};

static_assert(DeviceRecordView::k_paper + kPaperRecordSize == DeviceRecordView::k_devmode);
static_assert(DeviceRecordView::k_devmode + kDevmodeSize == DeviceRecordView::k_escapeLength);
static_assert(DeviceRecordView::k_overlayState + DeviceRecordView::kOverlayStateBytes ==
              DeviceRecordView::k_commandLength);
static_assert(DeviceRecordView::k_commandBuffer + DeviceRecordView::kCommandBufferBytes ==
              kDeviceRecordSize);
static_assert(DeviceRecordView::k_pageExtent + 4 <= DeviceRecordView::k_transform);

}  // namespace vtx52
