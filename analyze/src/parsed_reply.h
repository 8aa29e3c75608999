// A status reply as the analysis reads it: where its tags are, the codes of its three lists and
// the values it keeps. Every read stays inside the bytes given; a value past them is absent.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vtx52::analyze {

enum class ReplyTag { kDJS, kPIE, kDBS, kDWS, kDOC, kDSC, kREX, kINK, kSPD, kPRG };
inline constexpr std::size_t kReplyTags = 10;

struct ParsedReply {
  std::array<std::optional<std::size_t>, kReplyTags> at{};  // first byte of each tag
  // List codes as big-endian 16-bit numbers, every entry (zero ones included).
  std::vector<std::uint16_t> warnings, operator_calls, service_calls;
  std::array<std::uint8_t, 5> inks{255, 255, 255, 255, 255};  // 255: no reading
  std::uint8_t job_state = 0;
  std::uint8_t device_state = 0;
  std::array<std::uint16_t, 3> pie{};
  std::uint32_t pie4 = 0;
  std::optional<std::uint8_t> speed;                    // SPD value byte 1
  std::optional<std::array<std::uint8_t, 2>> progress;  // PRG value bytes 1 and 2

  bool Has(ReplyTag t) const { return at[static_cast<std::size_t>(t)].has_value(); }
};

// Finds the tags (first occurrence; a tag whose four bytes end at the last byte counts) and
// reads the values. Empty when the reply is not usable: it needs DJS, PIE, DBS, DWS, DOC, DSC,
// REX, INK and SPD, or a DOC whose first entry is 0x3001 to 0x3004 (a reduced reply).
std::optional<ParsedReply> ParseReply(std::span<const std::uint8_t> text);

}  // namespace vtx52::analyze
