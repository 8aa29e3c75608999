// Tag search and bounded value reads over a status reply text.
#include "vtx52/status/reply_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "vtx52/bytes.h"

namespace vtx52::status {
namespace {

constexpr std::string_view kTagTexts[kTagCount] = {
    "DJS:", "PIE:", "DBS:", "DWS:", "DOC:", "DSC:", "REX:",
    "INK:", "UTL:", "END:", "DAT:", "PRG:", "SPD:"};
constexpr std::size_t kTagLength = 4;

}  // namespace

std::string_view TagText(Tag tag) {
  return kTagTexts[static_cast<std::size_t>(tag)];
}

std::optional<std::size_t> ReplyText::Find(Tag tag) const {
  // Positions 0 to n - 5: the reply's own rule, which never finds a tag without a value byte.
  if (bytes_.size() < kTagLength + 1) return std::nullopt;
  const std::string_view text = TagText(tag);
  // Only the first occurrence of a tag counts.
  for (std::size_t i = 0; i + kTagLength < bytes_.size(); ++i)
    if (std::memcmp(bytes_.data() + i, text.data(), kTagLength) == 0) return i;
  return std::nullopt;
}

std::optional<std::size_t> ReplyText::FindFrom(std::string_view tag, std::size_t from) const {
  // Unlike Find, a tag may end exactly at the text's end, because only its position is wanted, as
  // a list's end.
  for (std::size_t i = from; i + kTagLength <= bytes_.size(); ++i)
    if (std::memcmp(bytes_.data() + i, tag.data(), kTagLength) == 0) return i;
  return std::nullopt;
}

std::optional<std::uint8_t> ReplyText::Value(Tag tag, std::size_t n) const {
  const auto values = Values(tag, n, 1);
  if (!values) return std::nullopt;
  return (*values)[0];
}

std::optional<std::span<const std::uint8_t>> ReplyText::Values(Tag tag, std::size_t first,
                                                               std::size_t count) const {
  const auto at = Find(tag);
  // `first` is 1-based, so 0 is refused. The subtraction form of the bound check cannot overflow:
  // a tag at 10 with first 2 and count 4 gives start 15 and needs at least 19 bytes.
  if (!at || first == 0) return std::nullopt;
  const std::size_t start = *at + kTagLength + first - 1;
  if (start > bytes_.size() || count > bytes_.size() - start) return std::nullopt;
  return bytes_.subspan(start, count);
}

std::optional<std::span<const std::uint8_t>> ReplyText::ListBytes(Tag list) const {
  const auto at = Find(list);
  if (!at) return std::nullopt;
  const std::size_t start = *at + kTagLength;
  std::optional<std::size_t> end;
  // Each list runs up to the tag that follows it; DSC ends at REX, or at INK when there is no REX.
  // Other tags have no list.
  switch (list) {
    case Tag::kDWS:
      end = FindFrom(TagText(Tag::kDOC), start);
      break;
    case Tag::kDOC:
      end = FindFrom(TagText(Tag::kDSC), start);
      break;
    case Tag::kDSC:
      end = FindFrom(TagText(Tag::kREX), start);
      if (!end) end = FindFrom(TagText(Tag::kINK), start);
      break;
    default:
      return std::nullopt;
  }
  const std::size_t stop = end.value_or(bytes_.size());
  // The length is rounded down to whole 16-bit entries, so 7 bytes give 3 entries (6 bytes).
  return bytes_.subspan(start, (stop - start) & ~std::size_t{1});
}

std::optional<std::vector<std::uint16_t>> ReplyText::ListEntries(Tag list) const {
  const auto bytes = ListBytes(list);
  if (!bytes) return std::nullopt;
  std::vector<std::uint16_t> entries;
  for (std::size_t i = 0; i + 1 < bytes->size(); i += 2)
    entries.push_back(LoadBe16(bytes->data() + i));
  return entries;
}

std::optional<std::uint8_t> ReplyText::UtlValue(std::uint32_t bit) const {
  // Exactly one bit must be set. The UTL value is a big-endian 32-bit mask of reported settings,
  // followed by one byte for each set bit, in bit order.
  if (!std::has_single_bit(bit)) return std::nullopt;
  const auto mask_bytes = Values(Tag::kUTL, 1, 4);
  if (!mask_bytes) return std::nullopt;
  const std::uint32_t mask = LoadBe32(mask_bytes->data());
  if ((mask & bit) == 0) return std::nullopt;  // the setting is not reported
  // The position counts the mask bits set at or below `bit`. With mask 0x0B and bit 0x8 the count
  // is 3, so the value is byte 4 + 3 = 7.
  const auto position = static_cast<std::size_t>(std::popcount(mask & ((bit - 1) | bit)));
  return Value(Tag::kUTL, 4 + position);
}

std::optional<std::span<const std::uint8_t>> ReplyText::SpecialTearOff() const {
  const auto head = Values(Tag::kDAT, 1, 4);
  // The four head bytes must start with 'r' and 0x1D; byte 4 gives the data length, and byte 3 is
  // not read.
  if (!head || (*head)[0] != 'r' || (*head)[1] != 0x1D) return std::nullopt;
  const std::size_t count = (*head)[3];
  // Find cannot be empty here, because Values succeeded, and start cannot pass the end, because
  // Values checked those four bytes.
  const std::size_t start = *Find(Tag::kDAT) + kTagLength + 4;
  // Data cut off by the end of the text is no data: a part of it would be stored as the whole.
  if (count > bytes_.size() - start) return std::nullopt;
  return bytes_.subspan(start, count);
}

}  // namespace vtx52::status
