// Pieces of the job settings operations shared between their source files.
#pragma once

#include <cstdint>

#include "vtx52/platform/spooler.h"
#include "vtx52/records.h"

namespace vtx52::settings::detail {

inline constexpr std::int16_t kUserPaperKey = 256;

// Normalises the user size of `record` given its paper width and length without gaps.
void NormalizeUserSize(const DevmodeView& record, const platform::PrinterHandle& printer,
                       std::int64_t width, std::int64_t length);

// Writes `name` into dmFormName: at most 31 characters and a terminating zero.
void SetFormName(const DevmodeView& record, const PaperView& paper);

}  // namespace vtx52::settings::detail
