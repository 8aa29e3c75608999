// Pieces of the job settings operations shared between their source files.
#pragma once

#include <cstdint>

#include "vtx52/platform/spooler.h"
#include "vtx52/records.h"

namespace vtx52::settings::detail {

inline constexpr std::uint32_t kDmOrientation = 0x1;
inline constexpr std::uint32_t kDmPaperSize = 0x2;
inline constexpr std::uint32_t kDmPaperLength = 0x4;
inline constexpr std::uint32_t kDmPaperWidth = 0x8;
inline constexpr std::uint32_t kDmScale = 0x10;
inline constexpr std::uint32_t kDefaultFields = 0x800D0F;
inline constexpr std::int16_t kUserPaperKey = 256;

// Normalises the user size of `record` given its paper width and length without gaps.
void NormalizeUserSize(const DevmodeView& record, const platform::PrinterHandle& printer,
                       std::int64_t width, std::int64_t length);

// Writes `name` into dmFormName: at most 31 characters and a terminating zero.
void SetFormName(const DevmodeView& record, const PaperView& paper);

}  // namespace vtx52::settings::detail
