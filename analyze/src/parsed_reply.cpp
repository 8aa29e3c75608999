// Parsing a status reply for the analysis.
#include "parsed_reply.h"

#include <algorithm>
#include <string_view>

#include "vtx52/bytes.h"

namespace vtx52::analyze {
namespace {

// This is in ReplyTag order: p.at[i] holds where kTagText[i] was found.
constexpr std::array<std::string_view, kReplyTags> kTagText = {
    "DJS:", "PIE:", "DBS:", "DWS:", "DOC:", "DSC:", "REX:", "INK:", "SPD:", "PRG:"};

class Reply {
 public:
  explicit Reply(std::span<const std::uint8_t> text) : text_(text) {}

  // This returns the first byte position where the whole tag text appears, or empty when the text
  // is shorter than the tag.
  std::optional<std::size_t> Find(std::string_view tag) const {
    if (text_.size() < tag.size()) return std::nullopt;
    for (std::size_t i = 0; i + tag.size() <= text_.size(); ++i)
      if (std::equal(tag.begin(), tag.end(), text_.begin() + static_cast<std::ptrdiff_t>(i)))
        return i;
    return std::nullopt;
  }
  // Value byte n (from 1) of a tag found at `at`.
  std::optional<std::uint8_t> Value(std::optional<std::size_t> at, std::size_t n) const {
    // A tag is four bytes, so value byte n is at at+3+n. For example, a tag at 10 gives value byte
    // 1 at 14. Empty is returned when that index is past the text.
    if (!at || *at + 3 + n >= text_.size()) return std::nullopt;
    return text_[*at + 3 + n];
  }
  // The two-byte entries from a list tag's values up to `end` (a later tag) or the end of the
  // text; only whole entries count.
  std::vector<std::uint16_t> List(std::optional<std::size_t> at,
                                  std::optional<std::size_t> end) const {
    std::vector<std::uint16_t> out;
    if (!at) return out;
    // The values start right after the four-byte tag.
    const std::size_t first = *at + 4;
    std::size_t stop = text_.size();
    // An end tag found before the values start is ignored, and the list then runs to the end of
    // the text.
    if (end && *end >= first) stop = std::min(stop, *end);
    // Entries are big-endian pairs, and a last odd byte is dropped.
    for (std::size_t p = first; p + 2 <= stop; p += 2) out.push_back(LoadBe16(&text_[p]));
    return out;
  }

 private:
  std::span<const std::uint8_t> text_;
};

// A reply with only DOC is used when its first operator call is 0x3001 to 0x3004.
bool ReducedReplyValid(const std::vector<std::uint16_t>& operator_calls) {
  return !operator_calls.empty() && operator_calls[0] >= 0x3001 && operator_calls[0] <= 0x3004;
}

}  // namespace

std::optional<ParsedReply> ParseReply(std::span<const std::uint8_t> text) {
  const Reply reply(text);
  ParsedReply p;
  for (std::size_t i = 0; i < kReplyTags; ++i) p.at[i] = reply.Find(kTagText[i]);
  auto at = [&](ReplyTag t) { return p.at[static_cast<std::size_t>(t)]; };

  p.warnings = reply.List(at(ReplyTag::kDWS), at(ReplyTag::kDOC));
  p.operator_calls = reply.List(at(ReplyTag::kDOC), at(ReplyTag::kDSC));
  // Without REX, the service call list ends at INK.
  p.service_calls = reply.List(at(ReplyTag::kDSC),
                               p.Has(ReplyTag::kREX) ? at(ReplyTag::kREX) : at(ReplyTag::kINK));

  const bool full = p.Has(ReplyTag::kDJS) && p.Has(ReplyTag::kPIE) && p.Has(ReplyTag::kDBS) &&
                    p.Has(ReplyTag::kDWS) && p.Has(ReplyTag::kDOC) && p.Has(ReplyTag::kDSC) &&
                    p.Has(ReplyTag::kREX) && p.Has(ReplyTag::kINK) && p.Has(ReplyTag::kSPD);
  // A full reply needs every tag but PRG; otherwise only the reduced DOC form is accepted.
  if (!full && !(p.Has(ReplyTag::kDOC) && ReducedReplyValid(p.operator_calls))) return std::nullopt;

  for (std::size_t i = 0; i < p.inks.size(); ++i)
    p.inks[i] = reply.Value(at(ReplyTag::kINK), i + 2).value_or(255);
  p.job_state = reply.Value(at(ReplyTag::kDJS), 1).value_or(0);
  p.device_state = reply.Value(at(ReplyTag::kDBS), 1).value_or(0);
  auto pie = [&](std::size_t n) {
    return static_cast<std::uint32_t>(reply.Value(at(ReplyTag::kPIE), n).value_or(0));
  };
  for (std::size_t i = 0; i < 3; ++i)
    p.pie[i] = static_cast<std::uint16_t>(pie(2 * i + 1) | pie(2 * i + 2) << 8);
  // PIE value bytes 8 to 11 form a little-endian 32-bit value; byte 7 is not read.
  p.pie4 = pie(8) | pie(9) << 8 | pie(10) << 16 | pie(11) << 24;
  p.speed = reply.Value(at(ReplyTag::kSPD), 1);
  const auto prg1 = reply.Value(at(ReplyTag::kPRG), 1);
  const auto prg2 = reply.Value(at(ReplyTag::kPRG), 2);
  // Progress is kept only when both value bytes are present.
  if (prg1 && prg2) p.progress = std::array<std::uint8_t, 2>{*prg1, *prg2};
  return p;
}

}  // namespace vtx52::analyze
