// The binary device information file: writing it from the model and reading it back.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model.h"

namespace vtx52::difc {

// Checks the data (CheckDeviceData) and lays it out as the device information file.
std::vector<std::uint8_t> Compile(const DeviceData& data);

// Reads any device information file; throws DifcError naming the part that is not well formed.
DeviceData Decompile(std::span<const std::uint8_t> file);

}  // namespace vtx52::difc
