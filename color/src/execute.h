// Conversion of one raster line through every step of an open context.
#pragma once

#include <cstdint>

#include "context.h"

namespace vtx52::cc {

// 1 on success, 0 when the record asks for something the context cannot do for this line.
int ExecuteLine(Mcc4Context& c, const std::uint8_t* src, std::uint8_t* dst);

}  // namespace vtx52::cc
