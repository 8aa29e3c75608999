// What the rendering driver needs from the rest of the package: the printer's data store and
// default record, the job settings operations, the device information's resolutions and the
// command transform. The library binds them to the real libraries; tests put fakes in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "vtx52/device_record.h"
#include "vtx52/records.h"

#define VTX52_GI_API __attribute__((visibility("default")))

namespace vtx52::render {

using DevmodeSpan = std::span<std::uint8_t, kDevmodeSize>;
using RecordSpan = std::span<std::uint8_t, kDeviceRecordSize>;
using ResolutionPair = std::pair<std::int32_t, std::int32_t>;

// The device information's resolution list (value 1006) and its default pair (element 0).
struct Resolutions {
  std::vector<ResolutionPair> pairs;
  ResolutionPair default_pair{0, 0};
};

struct DriverServices {
  // A DWORD printer data value of `printer` (a platform::PrinterHandle); nullopt when absent.
  std::function<std::optional<std::uint32_t>(void* printer, std::string_view name)> read_dword;
  std::function<bool(void* printer, DevmodeSpan dest)> read_printer_devmode;
  std::function<bool(DevmodeSpan record, void* printer)> validate_devmode;
  std::function<bool(DevmodeSpan record, void* printer)> make_default_devmode;
  // nullopt when the device information or its list is missing.
  std::function<std::optional<Resolutions>()> resolutions;
  std::function<void*(RecordSpan record, void* printer)> open_transform;
  std::function<int(void* context, std::int32_t code)> exec_transform;
  std::function<int(void* context)> close_transform;
  // Points an open transform at another device record; may be left empty.
  std::function<bool(void* context, RecordSpan record)> rebind_transform;
};

// The services the driver's entry points use from now on (tests install fakes).
VTX52_GI_API void SetDriverServices(DriverServices services);
VTX52_GI_API const DriverServices& GetDriverServices();
// The bindings to the package's own libraries.
VTX52_GI_API DriverServices DefaultDriverServices();

}  // namespace vtx52::render
