// Text accessors: string records and message records of the text section.
#include <cstring>

#include "handle.h"

using namespace vtx52::devinfo;

namespace {

void SetLength(std::uint32_t* length, std::uint32_t value) {
  // A null length pointer is accepted and simply not written.
  if (length != nullptr) *length = value;
}

}  // namespace

VTX52_EXPORT std::int32_t DifmGetRealDataStr(DifmHandle h, std::uint32_t id, void* dest,
                                             std::uint32_t* length) {
  // Cleared first so that every failure reports length 0.
  SetLength(length, 0);
  const auto t = TextOf(h, id);
  if (!t) return 0;
  // A message record's payload is both texts and the two codes; the length reported is what
  // is copied, so a buffer sized from it always holds the copy.
  const std::size_t n = t->second.empty() ? t->length : 2 * std::size_t{t->length} + 8;
  // For example, a message record with length 20 reports 2 * 20 + 8 = 48.
  SetLength(length, static_cast<std::uint32_t>(n));
  if (dest != nullptr) std::memcpy(dest, t->first.data(), n);
  return 1;
}

VTX52_EXPORT std::int32_t DifmGetRealDataMsg(DifmHandle h, std::uint32_t id, void* text,
                                             std::uint32_t* textLength, void* caption,
                                             std::uint32_t* captionLength, std::uint16_t* style) {
  SetLength(textLength, 0);
  SetLength(captionLength, 0);
  const auto t = TextOf(h, id);
  // Only message records, which have a second text, answer. Plain strings return 0.
  if (!t || t->second.empty()) return 0;
  SetLength(textLength, t->length);
  // Both outputs get the record's single shared length.
  SetLength(captionLength, t->length);
  // Nothing is copied, and style is not written, unless both buffers are given.
  if (text != nullptr && caption != nullptr) {
    std::memcpy(text, t->first.data(), t->length);
    std::memcpy(caption, t->second.data(), t->length);
    // The two codes are ORed together and cut to 16 bits.
    if (style != nullptr) *style = static_cast<std::uint16_t>((t->codeA | t->codeB) & 0xFFFF);
  }
  return 1;
}

VTX52_EXPORT std::int32_t DifmGetRealDataSM(DifmHandle h, std::uint32_t id, void* text1,
                                            std::uint32_t* length1, void* text2,
                                            std::uint32_t* length2, std::uint16_t* number1,
                                            std::uint16_t* number2) {
  SetLength(length1, 0);
  SetLength(length2, 0);
  const auto t = TextOf(h, id);
  if (!t || t->second.empty()) return 0;
  SetLength(length1, t->length);
  SetLength(length2, t->length);
  if (text1 != nullptr && text2 != nullptr) {
    std::memcpy(text1, t->first.data(), t->length);
    std::memcpy(text2, t->second.data(), t->length);
    // number1 takes codeB and number2 takes codeA.
    if (number1 != nullptr) *number1 = static_cast<std::uint16_t>(t->codeB);
    if (number2 != nullptr) *number2 = static_cast<std::uint16_t>(t->codeA);
  }
  return 1;
}
