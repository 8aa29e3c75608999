// The analysis of a status reply: PIE values, ink images with their overrides, and the message
// entries of service calls, operator calls, the state and the warnings.
#include "analysis.h"

#include <algorithm>
#include <bit>

namespace vtx52::analyze {
namespace {

// Code maps of the string resource library.
constexpr std::int32_t kJobStateMap = 0;
constexpr std::int32_t kDeviceStateMap = 2;
constexpr std::int32_t kWarningMap = 3;
constexpr std::int32_t kOperatorCallMap = 4;
constexpr std::int32_t kServiceCallMap = 5;
constexpr std::int32_t kCommunicationMap = 6;

// Image numbers by ink and level index 0..10.
constexpr std::int16_t kLevelImages[kInkImages][11] = {
    {230, 231, 243, 232, 233, 234, 235, 236, 237, 238, 239},
    {200, 201, 240, 202, 203, 204, 205, 206, 207, 208, 209},
    {210, 211, 241, 212, 213, 214, 215, 216, 217, 218, 219},
    {220, 221, 242, 222, 223, 224, 225, 226, 227, 228, 229},
    {109, 110, 159, 160, 161, 162, 163, 164, 165, 166, 167},
};
// Overrides: inks 0-3 by the bits 1, 2, 4, 8 of a code's detail byte.
constexpr std::int16_t kLowInkImages[4] = {231, 201, 211, 221};
constexpr std::int16_t kEmptyInkImages[4] = {230, 200, 210, 220};
constexpr std::int16_t kBoxNearlyFullImage = 166;
constexpr std::int16_t kBoxFullImage = 167;
constexpr std::int16_t kBoxMissingImage = 155;

// Categories whose detail byte names inks or parts by bits: one entry per set bit of the low
// four bits, looked up as the category with that one bit.
constexpr std::uint8_t kOperatorBitCategories[] = {0x20, 0x21, 0x22, 0x26, 0x27, 0x2D, 0x2E, 0x37};
constexpr std::uint8_t kWarningBitCategories[] = {0x01, 0x05, 0x09};

// Ranges of codes that share one message when their own code is not in the map.
struct SharedRange {
  std::uint8_t category;
  std::uint16_t shared_code;
};
constexpr SharedRange kOperatorShared[] = {{0x38, 0x3801}, {0x39, 0x3901}};
constexpr SharedRange kWarningShared[] = {{0x0F, 0x0F01}, {0x10, 0x1001}};

std::uint8_t Category(std::uint16_t code) {
  return static_cast<std::uint8_t>(code >> 8);
}

template <std::size_t N>
bool In(const std::uint8_t (&list)[N], std::uint8_t category) {
  return std::find(std::begin(list), std::end(list), category) != std::end(list);
}

std::vector<std::uint16_t> NonZero(const std::vector<std::uint16_t>& list) {
  std::vector<std::uint16_t> out;
  for (auto c : list)
    if (c != 0) out.push_back(c);
  return out;
}

// The codes one list entry stands for: each set bit of a bit category, else the code itself.
template <std::size_t N>
std::vector<std::uint16_t> Expand(std::uint16_t code, const std::uint8_t (&bit_categories)[N]) {
  if (!In(bit_categories, Category(code))) return {code};
  std::vector<std::uint16_t> out;
  for (std::uint16_t bit = 1; bit <= 8; bit <<= 1)
    if (code & bit) out.push_back(static_cast<std::uint16_t>((code & 0xFF00) | bit));
  return out;
}

// A code through its map; when it is missing, a code of its shared range (a code 0xCCxx with
// its low byte up to 0x0F), and the general message for anything else.
template <std::size_t N>
std::optional<EntryBytes> LookupWithFallback(MessageTable& table, std::int32_t map,
                                             std::uint16_t code, const SharedRange (&shared)[N]) {
  if (auto e = table.Lookup(map, code)) return e;
  for (const auto& s : shared) {
    if (Category(code) != s.category) continue;
    if ((code & 0xFF) <= 0x0F)
      if (auto e = table.Lookup(map, s.shared_code)) return e;
    break;
  }
  return table.Entry(kGeneralKey);
}

void Add(Analysis& a, std::optional<EntryBytes> entry, std::uint16_t code) {
  if (!entry) return;
  EntryView(entry->data()).set_code(code);
  a.entries.push_back(*entry);
}

void ApplyImageOverrides(const std::vector<std::uint16_t>& warnings,
                         const std::vector<std::uint16_t>& operator_calls, Analysis& a) {
  for (auto code : warnings) {
    const std::uint8_t category = Category(code);
    if (category >= 0x01 && category <= 0x03) {
      for (std::size_t ink = 0; ink < 4; ++ink)
        if (code & (1u << ink)) a.images[ink] = kLowInkImages[ink];
    } else if (category == 0x04) {
      a.images[4] = kBoxNearlyFullImage;
    }
  }
  for (auto code : operator_calls) {
    const std::uint8_t category = Category(code);
    if (category >= 0x20 && category <= 0x22) {
      for (std::size_t ink = 0; ink < 4; ++ink)
        if (code & (1u << ink)) a.images[ink] = kEmptyInkImages[ink];
    } else if (category == 0x23 || category == 0x2B) {
      a.images[4] = kBoxFullImage;
    } else if (category == 0x24) {
      a.images[4] = kBoxMissingImage;
    }
  }
}

// A service call: its own code, else its category (marked with the category key), else the
// general message.
std::optional<EntryBytes> ServiceCallEntry(MessageTable& table, std::uint16_t code) {
  if (auto e = table.Lookup(kServiceCallMap, code)) return e;
  if (auto e = table.Lookup(kServiceCallMap, static_cast<std::uint16_t>(code & 0xFF00))) {
    EntryView(e->data()).set_key(kCategoryKey);
    return e;
  }
  return table.Entry(kGeneralKey);
}

}  // namespace

std::int16_t InkImage(std::size_t ink, std::uint8_t level) {
  if (ink >= kInkImages) return kNoInkImage;
  if (ink < 4 && level == 255) return kNoInkImage;
  const std::size_t index = level <= 100 ? level / 10 : 0;
  return kLevelImages[ink][index];
}

Analysis AnalyzeReply(const ParsedReply& reply, MessageTable& table) {
  Analysis a;
  // A 0x0000 entry of a list is an empty slot, not a code.
  const auto warnings = NonZero(reply.warnings);
  const auto operator_calls = NonZero(reply.operator_calls);
  const auto service_calls = NonZero(reply.service_calls);

  a.pie = reply.pie;
  a.pie4 = reply.pie4;
  for (std::size_t ink = 0; ink < kInkImages; ++ink) a.images[ink] = InkImage(ink, reply.inks[ink]);
  ApplyImageOverrides(warnings, operator_calls, a);

  if (reply.speed && !(*reply.speed & 0x80)) {
    a.speed_flag = (*reply.speed >> 6) & 1;
    a.speed = static_cast<std::uint8_t>((*reply.speed & 0x3F) * 10);  // wraps above 25, as kept
  }
  if (reply.progress) {
    a.progress1 = (*reply.progress)[0];
    a.progress2 = (*reply.progress)[1];
  }

  if (!service_calls.empty()) {
    for (auto code : service_calls) Add(a, ServiceCallEntry(table, code), code);
    a.state = kStateError;
    return a;
  }
  if (!operator_calls.empty()) {
    for (auto code : operator_calls)
      for (auto looked_up : Expand(code, kOperatorBitCategories))
        Add(a, LookupWithFallback(table, kOperatorCallMap, looked_up, kOperatorShared), code);
    a.state = kStateError;
  } else {
    std::optional<EntryBytes> e = reply.device_state == 0
                                      ? table.Lookup(kJobStateMap, reply.job_state)
                                      : table.Lookup(kDeviceStateMap, reply.device_state);
    Add(a, e ? e : table.Entry(kGeneralKey), 0);
    a.state = (reply.job_state == 3 || reply.job_state == 4) ? kStateHeld : kStateNormal;
  }
  if (!warnings.empty()) {
    for (auto code : warnings)
      for (auto looked_up : Expand(code, kWarningBitCategories))
        Add(a, LookupWithFallback(table, kWarningMap, looked_up, kWarningShared), code);
    if (a.state == kStateNormal) a.state = kStateWarning;
  }
  return a;
}

std::optional<EntryBytes> CommunicationEntry(std::uint32_t state, MessageTable& table) {
  if (state <= 0xFFFF)
    if (auto e = table.Lookup(kCommunicationMap, static_cast<std::uint16_t>(state))) return e;
  return table.Entry(kGeneralKey);
}

}  // namespace vtx52::analyze
