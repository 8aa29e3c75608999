// The spooler's port over a USB printer class device.
#include <chrono>

#include "port_queries.h"
#include "vtx52/platform/print_monitor.h"
#include "vtx52/platform/spooler.h"
#include "vtx52/platform/usb_printer.h"

namespace vtx52::platform {
namespace {

using std::chrono::milliseconds;

// A printer that is busy printing stops taking data while its buffer is full; a minute without
// progress means it is off-line or gone.
constexpr milliseconds kWriteStall{60000};
// Answers are looked for briefly, as on a socket port, so a caller polling for them never hangs.
constexpr milliseconds kReadWait{100};

class UsbPort : public Port {
 public:
  explicit UsbPort(UsbDeviceOpener open_device) : open_device_(std::move(open_device)) {}
  bool StartDoc(std::string_view, std::uint32_t, std::string_view) override {
    device_.reset();
    device_ = open_device_(&error_);
    return device_ != nullptr;
  }
  std::size_t Write(std::span<const std::uint8_t> bytes) override {
    if (!device_) return 0;
    const std::size_t n = device_->Write(bytes, kWriteStall);
    return n <= bytes.size() ? n : 0;
  }
  std::size_t Read(std::span<std::uint8_t> dest) override {
    if (!device_) return 0;
    const auto n = device_->Read(dest, kReadWait);
    return n && *n <= dest.size() ? *n : 0;
  }
  bool EndDoc() override {
    const bool ok = device_ != nullptr;
    device_.reset();
    return ok;
  }
  // Between documents the device is opened only for the question: the kernel lets one program
  // hold it at a time.
  std::optional<std::vector<std::uint8_t>> QueryPort(std::uint32_t code) override {
    if (code == kPortDescriptionControl) return PortTextAnswer(kUsbPortDescription);
    if (code != kDeviceIdControl) return std::nullopt;
    std::unique_ptr<UsbPrinterDevice> own;
    UsbPrinterDevice* device = device_.get();
    if (!device) {
      std::string why;
      own = open_device_(&why);
      device = own.get();
    }
    const auto reply = device ? device->DeviceIdReply() : std::nullopt;
    std::string why;
    const auto id = reply ? DecodeDeviceIdReply(*reply, &why) : std::nullopt;
    if (!id) return std::nullopt;
    return PortTextAnswer(*id);
  }

 private:
  UsbDeviceOpener open_device_;
  std::unique_ptr<UsbPrinterDevice> device_;
  std::string error_;
};

}  // namespace

std::unique_ptr<Port> MakeUsbPort(UsbDeviceOpener open_device) {
  return std::make_unique<UsbPort>(std::move(open_device));
}

}  // namespace vtx52::platform
