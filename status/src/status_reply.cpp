// The exported status record's tag address fields.
#include "vtx52/status/status_reply.h"

#include <cstring>

namespace vtx52::status {
namespace {

struct TagField {
  Tag tag;
  std::size_t offset;
};
constexpr TagField kTagFields[] = {
    {Tag::kDJS, 0},  {Tag::kPIE, 8},  {Tag::kDBS, 16},   {Tag::kDWS, 24},
    {Tag::kDOC, 32}, {Tag::kDSC, 40}, {Tag::kREX, 48},   {Tag::kINK, 56},
    {Tag::kUTL, 64}, {Tag::kEND, 72}, {Tag::kDAT, 5200}, {Tag::kPRG, 5208},
};

}  // namespace

std::optional<std::size_t> TagFieldOffset(Tag tag) {
  for (const auto& f : kTagFields)
    if (f.tag == tag) return f.offset;
  return std::nullopt;
}

void StatusReplyView::SetTagAddresses() const {
  const ReplyText reply = text();
  for (const auto& f : kTagFields) {
    const auto at = reply.Find(f.tag);
    // The field holds the tag's address as the process sees it, in the machine's byte order.
    const std::uintptr_t address =
        at ? reinterpret_cast<std::uintptr_t>(data() + kReplyTextOffset + *at) : 0;
    const std::uint64_t value = address;
    std::memcpy(bytes(f.offset, 8).data(), &value, 8);
  }
}

std::uint64_t StatusReplyView::TagAddress(Tag tag) const {
  const auto offset = TagFieldOffset(tag);
  if (!offset) return 0;
  std::uint64_t value = 0;
  std::memcpy(&value, bytes(*offset, 8).data(), 8);
  return value;
}

}  // namespace vtx52::status
