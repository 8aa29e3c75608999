// The status session of a printer on a USB printer class device: the same request lines and
// framed replies as on a TCP port, carried over the device's two directions, and the device ID
// from the class request. The device is held only for one exchange, since the kernel driver
// lets one program at a time open it and the spooler needs it for jobs.
#pragma once

#include <optional>
#include <string>

#include "status_session.h"
#include "vtx52/platform/usb_printer.h"
#include "vtx52/portlib.h"

namespace vtx52::pc {

class UsbSession {
 public:
  explicit UsbSession(platform::UsbDeviceOpener open_device)
      : open_device_(std::move(open_device)) {}

  // True when the device can be opened now.
  bool Reachable();
  SessionReply Request(const std::string& line, std::span<const std::uint8_t> payload = {});
  // The IEEE 1284 device ID; nothing when the device cannot be opened or answers badly.
  std::optional<std::string> DeviceId();

 private:
  platform::UsbDeviceOpener open_device_;
};

// Opens a port handle on a USB printer reached through `open_device` (tests hand in a fake).
// Same results as KWPOpenPort.
std::int32_t OpenUsbPort(platform::UsbDeviceOpener open_device, std::int32_t mode, KwpHandle* port);

}  // namespace vtx52::pc
