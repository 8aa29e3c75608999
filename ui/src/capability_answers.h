// The answer of each device capability, with the device information already open.
#pragma once

#include <cstdint>

#include "vtx52/difm.h"
#include "vtx52/platform/spooler.h"
#include "vtx52/ui/device_caps.h"

namespace vtx52::ui::detail {

// What a capability answer may read: the open device information, the printer (may be null)
// and the printer named by the caller (null: the printer itself).
struct CapabilityContext {
  DifmHandle di = nullptr;
  const platform::PrinterHandle* printer = nullptr;
  const char* device_name = nullptr;
};

// The answer and output bytes of `capability`; kCapabilityUnsupported for an unknown index.
CapabilityResult AnswerCapability(const CapabilityContext& context, std::uint16_t capability);

}  // namespace vtx52::ui::detail
