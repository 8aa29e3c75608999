// Opening a colour correction context: checks, routine choices, tables and buffers.
#pragma once

#include <cstdint>
#include <memory>

#include "context.h"

namespace vtx52::cc {

// A context for the parameter record, or null when the record asks for something the library
// cannot do (see MCC4Init). Fills in the record's duty bytes unless the caller supplies them.
std::unique_ptr<Mcc4Context> OpenContext(std::uint8_t* params);

}  // namespace vtx52::cc
