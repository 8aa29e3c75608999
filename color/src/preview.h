// The settings pages' preview: the user's colour adjustments on a packed 24-bit bitmap.
#pragma once

#include <cstdint>

namespace vtx52::cc {

// See MCC4Preview; returns one of mcc4::PreviewResult.
int Preview(const std::uint8_t* src, std::uint8_t* dst, const std::uint8_t* previewParams);

}  // namespace vtx52::cc
