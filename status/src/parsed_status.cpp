// Typed values of a status reply.
#include "vtx52/status/parsed_status.h"

#include <algorithm>

#include "vtx52/bytes.h"

namespace vtx52::status {

std::optional<Counters> ParsedStatus::counters() const {
  // Value bytes 1 to 11 of PIE: 16-bit little-endian fields at offsets 0, 2 and 4, and a 32-bit
  // one at offset 7; offset 6 is not read.
  const auto v = text().Values(Tag::kPIE, 1, 11);
  if (!v) return std::nullopt;
  return Counters{LoadLe16(v->data()), LoadLe16(v->data() + 2), LoadLe16(v->data() + 4),
                  LoadLe32(v->data() + 7)};
}

std::optional<Speed> ParsedStatus::speed() const {
  const auto b = text().Value(Tag::kSPD, 1);
  if (!b) return std::nullopt;
  // Bit 7 clear gives the first flag, bit 6 set the second, and the low six bits the value; for
  // example, 0x45 gives {true, true, 5}.
  return Speed{(*b & 0x80) == 0, (*b & 0x40) != 0, static_cast<std::uint8_t>(*b & 0x3F)};
}

std::vector<std::uint16_t> ParsedStatus::Codes(Tag tag) const {
  auto entries = list(tag).value_or(std::vector<std::uint16_t>{});
  // Zero entries are dropped, so a missing list and a list of only zeros both give an empty
  // vector.
  std::erase(entries, 0);
  return entries;
}

std::optional<std::array<std::uint8_t, kInkCount>> ParsedStatus::inks() const {
  // Ink levels start at value byte 2 of INK, not 1.
  const auto v = text().Values(Tag::kINK, 2, kInkCount);
  if (!v) return std::nullopt;
  std::array<std::uint8_t, kInkCount> levels{};
  std::copy(v->begin(), v->end(), levels.begin());
  return levels;
}

std::optional<std::array<std::uint8_t, 13>> ParsedStatus::registration() const {
  const auto v = text().Values(Tag::kREX, 1, 13);
  if (!v) return std::nullopt;
  std::array<std::uint8_t, 13> out{};
  std::copy(v->begin(), v->end(), out.begin());
  return out;
}

std::optional<std::uint32_t> ParsedStatus::utl_mask() const {
  const auto v = text().Values(Tag::kUTL, 1, 4);
  if (!v) return std::nullopt;
  return LoadBe32(v->data());
}

std::optional<Progress> ParsedStatus::progress() const {
  const auto v = text().Values(Tag::kPRG, 1, 2);
  if (!v) return std::nullopt;
  return Progress{(*v)[0], (*v)[1]};
}

std::optional<OperationEnd> ParsedStatus::end() const {
  // An END cut off before the byte that tells how it ended is no END yet.
  const auto how = text().Value(Tag::kEND, 3);
  if (!how) return std::nullopt;
  OperationEnd end;
  for (std::size_t i = 0; i < end.bytes.size(); ++i)
    end.bytes[i] = text().Value(Tag::kEND, i + 1).value_or(0);
  end.normal = *how == 0x81;
  return end;
}

std::optional<std::vector<std::uint8_t>> ParsedStatus::special_tear_off() const {
  const auto data = text().SpecialTearOff();
  if (!data) return std::nullopt;
  return std::vector<std::uint8_t>(data->begin(), data->end());
}

bool ParsedStatus::reduced_reply_valid() const {
  const auto entries = list(Tag::kDOC);
  if (!entries || entries->empty()) return false;
  // Only the first DOC entry is checked, and it must lie in 0x3001 to 0x3004 inclusive; an absent
  // or empty list gives false.
  return (*entries)[0] >= 0x3001 && (*entries)[0] <= 0x3004;
}

}  // namespace vtx52::status
