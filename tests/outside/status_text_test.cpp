// The tagged status text: field order, list encoding, optional fields and the reduced reply.
#include "status_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vtx52::printer {
namespace {

// Bytes are copied one for one, NULs included, so find and substr work on the binary values.
std::string AsString(const std::vector<std::uint8_t>& v) {
  return {v.begin(), v.end()};
}

// The value bytes of `tag` up to the next tag (searched as the readers do).
std::string Values(const std::string& text, std::string_view tag, std::string_view next) {
  const auto at = text.find(tag);
  if (at == std::string::npos) return "<absent>";
  // The search for the next tag starts 4 bytes past this one, after the four-character tag. When
  // next is empty or not found, the values run to the end of the text.
  const auto end = next.empty() ? text.size() : text.find(next, at + 4);
  return text.substr(at + 4, end - at - 4);
}

// With end and progress set, all thirteen tags appear, each at or after the one before it.
TEST(StatusText, FullReplyHasTheTagsInOrder) {
  StatusFields f;
  f.end = std::array<std::uint8_t, 4>{1, 2, 0x81, 0};
  f.progress = std::array<std::uint8_t, 2>{50, 3};
  f.records.push_back({4, {'1', '2'}});
  const std::string text = AsString(BuildStatusText(f));
  const char* order[] = {"DJS:", "PIE:", "DBS:", "DWS:", "DOC:", "DSC:", "REX:",
                         "INK:", "SPD:", "UTL:", "DAT:", "END:", "PRG:"};
  std::size_t last = 0;
  for (const char* tag : order) {
    const auto at = text.find(tag);
    ASSERT_NE(at, std::string::npos) << tag;
    EXPECT_GE(at, last) << tag;
    last = at;
  }
  EXPECT_EQ(Values(text, "END:", "PRG:"), std::string("\x01\x02\x81\x00", 4));
  // Record {4, "12"} encodes as 'r', the byte 4, the length 2 as bytes 00 02, then "12".
  EXPECT_EQ(Values(text, "DAT:", "END:"), std::string("r\x04\x00\x02"
                                                      "12",
                                                      6));
}

// An empty list encodes as two zero bytes. The operator calls 0x0100 and 0x2005 appear high byte
// first: 01 00 20 05.
TEST(StatusText, EmptyListsReadAsZeroAndEntriesAreBigEndian) {
  StatusFields f;
  f.operator_calls = {0x0100, 0x2005};
  const std::string text = AsString(BuildStatusText(f));
  EXPECT_EQ(Values(text, "DWS:", "DOC:"), std::string(2, '\0'));
  EXPECT_EQ(Values(text, "DOC:", "DSC:"), std::string("\x01\x00\x20\x05", 4));
  EXPECT_EQ(Values(text, "DSC:", "REX:"), std::string(2, '\0'));
}

// INK starts with its count of five, then one byte per value (100 is 0x64, 50 is 0x32). The UTL
// mask 5 is written as four bytes high first, then the two values. pie4 closes PIE low byte first
// (04 03 02 01). With end and progress left unset, END and PRG are absent.
TEST(StatusText, CountersInkAndSettingsValues) {
  StatusFields f;
  f.job_state = 2;
  f.device_state = 3;
  f.pie = {7, 1, 3};
  f.pie4 = 0x01020304;
  f.ink = {100, 50, 9, 0, 255};
  f.utl_mask = 0x00000005;
  f.utl_values = {4, 0x28};
  const std::string text = AsString(BuildStatusText(f));
  EXPECT_EQ(Values(text, "DJS:", "PIE:"), "\x02");
  EXPECT_EQ(Values(text, "PIE:", "DBS:"),
            std::string("\x07\x00\x01\x00\x03\x00\x00\x04\x03\x02\x01", 11));
  EXPECT_EQ(Values(text, "INK:", "SPD:"), std::string("\x05\x64\x32\x09\x00\xff", 6));
  EXPECT_EQ(Values(text, "UTL:", ""), std::string("\x00\x00\x00\x05\x04\x28", 6));
  EXPECT_EQ(text.find("END:"), std::string::npos);
  EXPECT_EQ(text.find("PRG:"), std::string::npos);
}

// With reduced_code set, DOC carries only that code, and the counter and ink tags are left out.
TEST(StatusText, ReducedReplyCarriesOnlyTheStateAndItsOperatorCall) {
  StatusFields f;
  f.reduced_code = 0x3002;
  const std::string text = AsString(BuildStatusText(f));
  EXPECT_EQ(Values(text, "DOC:", "DSC:"), "\x30\x02");
  EXPECT_EQ(text.find("PIE:"), std::string::npos);
  EXPECT_EQ(text.find("INK:"), std::string::npos);
}

}  // namespace
}  // namespace vtx52::printer
