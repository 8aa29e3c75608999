// The driver's device: the 5944-byte device record the engine and the command transform see,
// and the few facts the driver keeps beside it.
#pragma once

#include <cstdint>

#include "vtx52/device_record.h"
#include "vtx52/engine/gdi.h"
#include "vtx52/render/services.h"

namespace vtx52::render {

struct Device {
  alignas(16) std::uint8_t record[kDeviceRecordSize];
  std::uint32_t page_width;   // pixels, after scaling
  std::uint32_t page_height;  // pixels, after scaling
};

inline DeviceRecordView View(Device* d) {
  return DeviceRecordView(d->record);
}
inline RecordSpan Span(Device* d) {
  return RecordSpan(d->record, kDeviceRecordSize);
}
// The record is the device's first member, so the device handle is the record's address.
inline Device* FromPdev(engine::DHPDEV pdev) {
  return static_cast<Device*>(pdev);
}
inline Device* FromSurface(const engine::SURFOBJ* so) {
  return so ? FromPdev(so->dhpdev) : nullptr;
}

// Closes the device's transform, if one is open. Returns the close result (1 when none was).
int CloseTransform(Device* d);
// Opens a transform on the device's record and runs job start (code 1); false on failure,
// with no transform left open.
bool OpenTransform(Device* d);
// Releases a device and whatever it owns.
void ReleaseDevice(Device* d);

}  // namespace vtx52::render
