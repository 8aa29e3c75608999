// USB printer class devices (/dev/usb/lpN): job bytes out, the printer's answers back, and the
// IEEE 1284 device ID, behind one interface so that ports can be exercised without a printer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vtx52::platform {

class Port;

class UsbPrinterDevice {
 public:
  virtual ~UsbPrinterDevice() = default;
  // Bytes the printer took within the time; 0 when it took none (off-line, gone, busy).
  virtual std::size_t Write(std::span<const std::uint8_t> bytes,
                            std::chrono::milliseconds timeout) = 0;
  // Bytes the printer sent back within the time (0: it had nothing to say); nothing when the
  // device failed or does not read back.
  virtual std::optional<std::size_t> Read(std::span<std::uint8_t> dest,
                                          std::chrono::milliseconds timeout) = 0;
  // The answer of the class request GET_DEVICE_ID as the kernel hands it over: a 16-bit
  // big-endian length that counts itself, then the ID text. Nothing when it cannot be had.
  virtual std::optional<std::vector<std::uint8_t>> DeviceIdReply() = 0;
};

using UsbDeviceOpener = std::function<std::unique_ptr<UsbPrinterDevice>(std::string* error)>;

// True when `path` is a character device of the kernel's USB printer class driver.
bool IsUsbPrinterClassDevice(const std::string& path);

// Opens a printer class device for reading and writing; nullptr with a message naming the path.
std::unique_ptr<UsbPrinterDevice> OpenUsbPrinterDevice(const std::string& path, std::string* error);

// The ID text of a GET_DEVICE_ID answer, bounded by its length field, the bytes handed over and
// the first zero byte; nothing with a reason when the answer is shorter than its length field.
std::optional<std::string> DecodeDeviceIdReply(std::span<const std::uint8_t> reply,
                                               std::string* why);

// A spooler port over a USB printer: the device is opened at each document's start and closed
// at its end, because the kernel driver lets only one program hold it.
std::unique_ptr<Port> MakeUsbPort(UsbDeviceOpener open_device);

}  // namespace vtx52::platform
