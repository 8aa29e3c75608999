// Device capabilities for C++ callers: the answers of DrvDeviceCapabilities with the entries
// returned as owned values, so no caller sizes a buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vtx52/platform/spooler.h"
#include "vtx52/ui/api.h"

namespace vtx52::ui {

// One capability: the 32-bit answer and exactly the bytes the C entry writes to its output.
struct CapabilityResult {
  std::uint32_t value = 0;
  std::vector<std::uint8_t> output;
};

// The answer for `capability`; nullopt when the device information cannot be opened or closed
// (the C entry then answers 0xFFFFFFFF). `printer` may be null: the printer data values then
// read as absent. `device_name` as for DrvDeviceCapabilities.
VTX52_UI_API std::optional<CapabilityResult> QueryDeviceCapability(
    const platform::PrinterHandle* printer, const char* device_name, std::uint16_t capability);

// A paper of the printer's stored list as the capability queries report it.
struct CapablePaper {
  std::uint16_t key = 0;
  std::string name;          // the first 32 characters
  std::uint32_t width = 0;   // 0.1 mm, gaps included for die-cut labels
  std::uint32_t length = 0;  // 0.1 mm
};

// A device's capabilities, decoded, as a user or an application asks for them.
struct DeviceCaps {
  std::uint32_t fields = 0;  // dmFields bits the driver honours
  std::vector<CapablePaper> papers;
  std::pair<std::uint32_t, std::uint32_t> min_extent;  // width, length (0.1 mm)
  std::pair<std::uint32_t, std::uint32_t> max_extent;
  std::vector<std::pair<std::int32_t, std::int32_t>> resolutions;  // x, y dots per inch
  std::uint32_t copies = 0;
  bool color_device = false;
  std::vector<std::pair<std::uint16_t, std::string>> bins;  // bin number and its name
  std::vector<std::uint32_t> pages_per_side;                // empty when the layout is off
  std::optional<std::string> media_ready;  // form of the printer's default settings
};

// Every capability of the printer in one go; nullopt when the device information cannot be
// opened.
VTX52_UI_API std::optional<DeviceCaps> QueryDeviceCaps(const platform::PrinterHandle& printer);

}  // namespace vtx52::ui
