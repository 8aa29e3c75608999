#include "vtx52/utf16.h"

#include <gtest/gtest.h>

#include <array>

namespace vtx52 {
namespace {

TEST(Utf16, RoundTripsTextOutsideTheBasicPlane) {
  const std::string text =
      "Label 4\xC3\x97"
      "6 \xF0\x9F\x8F\xB7";  // "Label 4×6 🏷"
  const auto units = Utf8ToUtf16Le(text);
  EXPECT_EQ(units.size(), 2u * 12);
  EXPECT_EQ(Utf16LeToUtf8(units), text);
}

TEST(Utf16, UnterminatedFieldIsReadOnlyToItsWidth) {
  const std::array<std::uint8_t, 6> field{'A', 0, 'B', 0, 'C', 0};
  EXPECT_EQ(Utf16LeToUtf8(field), "ABC");
  const std::array<std::uint8_t, 5> odd{'A', 0, 'B', 0, 'C'};
  EXPECT_EQ(Utf16LeToUtf8(odd), "AB");
}

TEST(Utf16, FieldWriteKeepsATerminatorAndNeverSplitsAPair) {
  std::array<std::uint8_t, 8> field{};
  field.fill(0xEE);
  EXPECT_FALSE(WriteUtf16Field(field, "ABCDE"));
  EXPECT_EQ(Utf16LeToUtf8(field), "ABC");
  EXPECT_EQ(field[6], 0);
  EXPECT_EQ(field[7], 0);
  // "AB" + a pair needs 4 units and only 3 fit: the pair is dropped whole.
  EXPECT_FALSE(WriteUtf16Field(field, "AB\xF0\x9F\x8F\xB7"));
  EXPECT_EQ(Utf16LeToUtf8(field), "AB");
  EXPECT_TRUE(WriteUtf16Field(field, "xy"));
}

TEST(Utf16, MalformedUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(Utf16LeToUtf8(Utf8ToUtf16Le("a\xFF"
                                        "b")),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(Utf16LeToUtf8(Utf8ToUtf16Le("\xC0\x80")), "\xEF\xBF\xBD");
}

// Document titles: each character one unit, or a surrogate pair beyond U+FFFF; a malformed
// sequence one U+FFFD, never a unit per byte.
TEST(Utf16, TitlesBecomeUtf16Characters) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case kCases[] = {
      {"label.pdf", u"label.pdf"},
      {"\xE3\x83\xA9\xE3\x83\x99\xE3\x83\xAB.pdf", u"\u30E9\u30D9\u30EB.pdf"},  // ラベル
      {"tag \xF0\x9F\x8F\xB7", u"tag \xD83C\xDFF7"},                            // 🏷
      {"a\xFF"
       "b",
       u"a\xFFFD"
       u"b"},
      {"cut \xE3\x83", u"cut \xFFFD"},  // ends inside a character
      {"\xED\xA0\x80", u"\xFFFD"},      // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\xFFFD"},  // beyond U+10FFFF
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    const auto bytes = Utf8ToUtf16Le(c.utf8);
    ASSERT_EQ(bytes.size(), 2 * c.utf16.size());
    for (std::size_t i = 0; i < c.utf16.size(); ++i)
      EXPECT_EQ(bytes[2 * i] | (bytes[2 * i + 1] << 8), c.utf16[i]);
  }
}

}  // namespace
}  // namespace vtx52
