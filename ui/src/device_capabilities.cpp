// DrvDeviceCapabilities and its C++ form: the device information is opened for each query and
// closed before the answer is given.
#include <cstring>

#include "capability_answers.h"
#include "vtx52/ui/device_caps.h"
#include "vtx52/ui/driver_queries.h"

namespace vtx52::ui {

std::optional<CapabilityResult> QueryDeviceCapability(const platform::PrinterHandle* printer,
                                                      const char* device_name,
                                                      std::uint16_t capability) {
  const DifmHandle di = DifmMapper(kDifmAllSections, "VTX52");
  if (di == nullptr) return std::nullopt;
  std::optional<CapabilityResult> result;
  try {
    result = detail::AnswerCapability({di, printer, device_name}, capability);
  } catch (...) {
    result.reset();  // released below all the same
  }
  if (DifmUnMapper(kDifmAllSections, di) != 1) return std::nullopt;
  return result;
}

}  // namespace vtx52::ui

VTX52_EXPORT std::uint32_t DrvDeviceCapabilities(vtx52::platform::PrinterHandle* printer,
                                                 const char* device_name, std::uint16_t capability,
                                                 void* output, const void* /*devmode*/) {
  try {
    const auto result = vtx52::ui::QueryDeviceCapability(printer, device_name, capability);
    if (!result) return kCapabilityUnsupported;
    if (output != nullptr && !result->output.empty())
      std::memcpy(output, result->output.data(), result->output.size());
    return result->value;
  } catch (...) {
    return kCapabilityUnsupported;  // nothing may escape into the caller
  }
}
