// The exported status record (5216 bytes): ten tag addresses, the reply text, two more tag
// addresses. Outside callers of GetStateBSCC read it through the addresses; code of this package
// reads it only through StatusReplyView, which keeps the number of text bytes beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "vtx52/records.h"
#include "vtx52/status/reply_text.h"

namespace vtx52::status {

inline constexpr std::size_t kStatusReplySize = 5216;
inline constexpr std::size_t kReplyTextOffset = 80;
inline constexpr std::size_t kReplyTextCapacity = 5120;

// Offset of a tag's address field in the record; SPD has none.
std::optional<std::size_t> TagFieldOffset(Tag tag);

class StatusReplyView : public TypedRecord<kStatusReplySize> {
 public:
  // `text_length` is the number of text bytes the last query put into the record.
  StatusReplyView(std::uint8_t* record, std::size_t text_length)
      : TypedRecord(record), length_(std::min(text_length, kReplyTextCapacity)) {}

  std::size_t text_length() const { return length_; }
  ReplyText text() const { return ReplyText(std::span(data() + kReplyTextOffset, length_)); }
  std::span<std::uint8_t> text_area() const { return bytes(kReplyTextOffset, kReplyTextCapacity); }

  // Sets every tag's address field from the text (null for a tag not found).
  void SetTagAddresses() const;
  // The address field as stored (0 when null).
  std::uint64_t TagAddress(Tag tag) const;

 private:
  std::size_t length_;
};

static_assert(kReplyTextOffset + kReplyTextCapacity == 5200);
static_assert(kReplyTextOffset + kReplyTextCapacity + 16 == kStatusReplySize);

}  // namespace vtx52::status
