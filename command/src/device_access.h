// Where a transform finds its settings, paper and band geometry: the rendering driver's device
// record, or (for command jobs) the caller's job settings record alone.
#pragma once

#include <cstdint>
#include <optional>

#include "vtx52/device_record.h"
#include "vtx52/records.h"

namespace vtx52::command {

class DeviceAccess {
 public:
  DeviceAccess() = default;
  static DeviceAccess ForDevice(std::uint8_t* device) {
    DeviceAccess a;
    a.device_ = device;
    a.settings_ = device + DeviceRecordView::k_devmode;
    return a;
  }
  static DeviceAccess ForSettings(std::uint8_t* devmode) {
    DeviceAccess a;
    a.settings_ = devmode;
    return a;
  }

  bool hasDevice() const { return device_ != nullptr; }
  // Only valid when hasDevice().
  DeviceRecordView record() const { return DeviceRecordView(device_); }
  DevmodeView settings() const { return DevmodeView(settings_); }
  // The paper of the job: the device record's copy when there is one.
  PaperView paper() const { return device_ ? record().paper() : settings().paper(); }

 private:
  std::uint8_t* device_ = nullptr;
  std::uint8_t* settings_ = nullptr;
};

}  // namespace vtx52::command
