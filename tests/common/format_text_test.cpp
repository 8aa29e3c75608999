// Device information texts filled with declared values: a text cannot reach past them.
#include "vtx52/format_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vtx52 {
namespace {

using namespace std::string_view_literals;

TEST(FormatText, FillsTheConversionsTheValuesFit) {
  struct Case {
    const char* format;
    std::initializer_list<TextValue> values;
    std::string expected;
  };
  const Case cases[] = {
      {"Page %d of %d", {std::int64_t{2}, std::int64_t{7}}, "Page 2 of 7"},
      {"Do you want to delete \"%s\"?", {"Shelf 4x6"sv}, "Do you want to delete \"Shelf 4x6\"?"},
      {" (printer code %04X)", {std::int64_t{0x1A}}, " (printer code 001A)"},
      {"Progress: %d %%", {std::int64_t{40}}, "Progress: 40 %"},
      {" %d dots (%s mm)", {std::int64_t{1200}, "101.6"sv}, " 1200 dots (101.6 mm)"},
      {"%u %x", {std::int64_t{-1}, std::int64_t{255}}, "4294967295 ff"},
      {"Single-ink limits (%)", {}, "Single-ink limits (%)"},
      {"", {std::int64_t{1}}, ""},
      {"%d%", {std::int64_t{5}}, "5%"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatText(c.format, c.values), c.expected) << c.format;
}

// A text changed in the device information file, or written for another caller, asks for more
// or other values than are declared: what is not declared stays text.
TEST(FormatText, ConversionsWithoutAFittingValueStayAsTheyStand) {
  struct Case {
    const char* format;
    std::initializer_list<TextValue> values;
    std::string expected;
  };
  const Case cases[] = {
      {"\"%s\" and \"%s\"", {"a"sv}, "\"a\" and \"%s\""},
      {"%s", {std::int64_t{3}}, "%s"},
      {"%d", {"three"sv}, "%d"},
      {"%n%p%f%ls", {std::int64_t{1}, "x"sv}, "%n%p%f%ls"},
      {"%99999999d", {std::int64_t{1}}, "%99999999d"},
      {"%10s", {"x"sv}, "%10s"},
      {"trailing %", {}, "trailing %"},
      // A value of the wrong kind is not skipped: the next conversion still gets it.
      {"%s then %d", {std::int64_t{9}}, "%s then 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatText(c.format, c.values), c.expected) << c.format;
}

TEST(FormatText, LongTextsAreNotCut) {
  const std::string name(5000, 'n');
  const std::string filled =
      FormatText("Do you want to register \"%s\"?", {std::string_view(name)});
  EXPECT_EQ(filled.size(), name.size() + 27);
  EXPECT_EQ(filled.substr(filled.size() - 2), "\"?");
}

}  // namespace
}  // namespace vtx52
