// The generator's checks: data that would make a file that is not well formed is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model.h"

namespace vtx52::difc {

// Every fault of the data, one line each; empty when the data is well formed.
std::vector<std::string> FindFaults(const DeviceData& data);

// Throws DifcError listing every fault.
void CheckDeviceData(const DeviceData& data);

// Reads `file` back through the same checked reader the library uses and throws unless it
// yields exactly `data`.
void CheckReadsBack(const DeviceData& data, const std::vector<std::uint8_t>& file);

}  // namespace vtx52::difc
