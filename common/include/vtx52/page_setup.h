// The 40-byte page setup block of the page setup command: the page's geometry in dots, its
// media, flags and resolution. Two-byte fields are big-endian but for the form number, which
// forms and jobs keep little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vtx52/record_fields.h"

namespace vtx52 {

inline constexpr std::size_t kPageSetupSize = 40;

// The fields of the block over `Base`: a FieldRecord (bytes held elsewhere, to fill or change
// them) or a FieldRecordCopy (the block kept, to read it).
template <class Base>
class PageSetupFields : public Base {
 public:
  using Base::Base;

  VTX52_FIELD(u8, kind, 0)  // the paper kind folded into the printer's kinds
  VTX52_FIELD(u8, version, 1)
  VTX52_FIELD(be16, length, 2)  // dots
  VTX52_FIELD(be16, width, 4)
  VTX52_FIELD(be16, topOffset, 6)
  VTX52_FIELD(be16, printableLength, 8)
  VTX52_FIELD(be16, leftOffset, 10)
  VTX52_FIELD(be16, printableWidth, 12)
  VTX52_FIELD(be16, labelGap, 14)
  VTX52_FIELD(be16, paperGap, 16)
  VTX52_FIELD(be16, lineBytes, 18)  // bytes of one plane line
  VTX52_FIELD(u8, sourceMedia, 20)
  VTX52_FIELD(u8, flags, 21)
  static constexpr std::uint8_t kFlagRotated = 0x02;
  static constexpr std::uint8_t kFlagBlackOnly = 0x08;
  static constexpr std::uint8_t kFlagPageEndControl = 0x10;
  VTX52_FIELD(u8, pageLevel, 22)
  VTX52_FIELD(u8, jobEndValue, 23)
  VTX52_FIELD(u8, borderless, 24)
  VTX52_FIELD(u8, kind18, 25)
  VTX52_FIELD(be16, pageExtra, 26)
  VTX52_FIELD(u16, formNumber, 28)
  VTX52_FIELD(be16, xResolution, 30)
  VTX52_FIELD(be16, yResolution, 32)
  VTX52_FIELD(be16, headX, 34)
  VTX52_FIELD(be16, headY, 36)
  VTX52_FIELD(be16, reserved, 38)
};

using PageSetupView = PageSetupFields<FieldRecord<kPageSetupSize>>;
using PageSetupBlock = PageSetupFields<FieldRecordCopy<kPageSetupSize>>;
static_assert(PageSetupView::k_reserved + 2 == kPageSetupSize);

}  // namespace vtx52
