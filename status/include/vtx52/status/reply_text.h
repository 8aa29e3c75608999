// A status reply text with its byte count: tag search and every value read stay inside the
// bytes that were read, and report "not present" past them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vtx52::status {

// The tags of a status reply, in the order of the exported record's fields.
enum class Tag { kDJS, kPIE, kDBS, kDWS, kDOC, kDSC, kREX, kINK, kUTL, kEND, kDAT, kPRG, kSPD };
inline constexpr std::size_t kTagCount = 13;

// "DJS:" for kDJS and so on.
std::string_view TagText(Tag tag);

// A read-only view of reply text bytes; it never reads outside them.
class ReplyText {
 public:
  ReplyText() = default;
  explicit ReplyText(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

  // Position of the first occurrence of the tag, searching positions 0 to n - 5 of an n-byte
  // text (so a tag whose four bytes end at the last byte is not found).
  std::optional<std::size_t> Find(Tag tag) const;
  bool Has(Tag tag) const { return Find(tag).has_value(); }

  // Value byte `n` (counted from 1) of the tag's first occurrence; empty when the tag is absent
  // or the byte lies past the text.
  std::optional<std::uint8_t> Value(Tag tag, std::size_t n) const;
  // Value bytes first..first+count-1, all present, or empty.
  std::optional<std::span<const std::uint8_t>> Values(Tag tag, std::size_t first,
                                                      std::size_t count) const;

  // The bytes of a list field: from value byte 1 up to the first following "end tag" (searched
  // from value byte 1 on), else to the end of the text; a trailing half entry is left out.
  // Lists end at DOC (for DWS), DSC (for DOC), REX or INK (for DSC).
  std::optional<std::span<const std::uint8_t>> ListBytes(Tag list) const;
  // Two-byte entries of a list, code in the high byte, every entry (zero ones included).
  std::optional<std::vector<std::uint16_t>> ListEntries(Tag list) const;

  // The UTL value of a mask bit: the bit must be set and its byte present (else empty).
  std::optional<std::uint8_t> UtlValue(std::uint32_t bit) const;

  // The special tear-off data: a DAT whose value bytes 1 and 2 are 'r' and 0x1D; value byte 4 is
  // the count n, the data follow. Empty when the n bytes do not all lie inside the text.
  std::optional<std::span<const std::uint8_t>> SpecialTearOff() const;

 private:
  std::optional<std::size_t> FindFrom(std::string_view tag, std::size_t from) const;
  std::span<const std::uint8_t> bytes_;
};

}  // namespace vtx52::status
