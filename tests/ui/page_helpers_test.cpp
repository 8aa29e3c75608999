// The settings pages' layout on screens of other resolutions and their number edits.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>

#include "vtx52/ui/edit_numbers.h"
#include "vtx52/ui/page_layout.h"

namespace vtx52::ui {
namespace {

// The first rows of the basic settings page's table.
constexpr std::array<LayoutItem, 3> kBasicPageItems{{
    {1103, {11, 33, 192, 127}, 0},
    {1105, {11, 182, 192, 127}, 0},
    {1001, {221, 26, 0, 0}, 281},
}};
constexpr LayoutTable kBasicPage{590, 362, kBasicPageItems};

TEST(PageLayout, NothingMovesAt96Dpi) {
  // At 96 dpi the design already fits, and LayoutPage reports that with an empty optional rather
  // than with an unscaled copy of the page.
  EXPECT_FALSE(LayoutPage(kBasicPage, {96, 96}).has_value());
}

TEST(PageLayout, DoubleResolutionDoublesThePageAndEveryControl) {
  const auto layout = LayoutPage(kBasicPage, {192, 192});
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->width, 1180);
  EXPECT_EQ(layout->height, 724);
  ASSERT_EQ(layout->controls.size(), 3u);
  // Doubling 11,33,192,127 gives 22,66,384,254. Item 1001 has a zero size, and only its corner
  // moves, from 221,26 to 442,52.
  EXPECT_EQ(layout->controls[0], (PlacedControl{1103, {22, 66, 384, 254}}));
  EXPECT_EQ(layout->controls[2], (PlacedControl{1001, {442, 52, 0, 0}}));
}

TEST(PageLayout, EachAxisScalesWithItsOwnResolutionRounded) {
  // Across, 120 dpi scales by 1.25, and down, 144 dpi scales by 1.5. Each value is then rounded to
  // the nearest whole dot, with halves going up: 590 × 1.25 = 737.5 becomes 738, and 127 × 1.5 =
  // 190.5 becomes 191.
  const auto layout = LayoutPage(kBasicPage, {120, 144});
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->width, 738);                                  // 737.5
  EXPECT_EQ(layout->height, 543);                                 // 543
  EXPECT_EQ(layout->controls[0].rect, (Rect{14, 50, 240, 191}));  // 13.75 49.5 240 190.5
  // Negative coordinates round to the nearest dot as well: -11 × 1.25 = -13.75 gives -14.
  EXPECT_EQ(ScaleToDpi(-11, 120), -14);
  // INT_MAX × 10 does not fit in an int, so ScaleToDpi clamps the result at INT_MAX instead of
  // wrapping.
  EXPECT_EQ(ScaleToDpi(INT_MAX, 960), INT_MAX);
}

TEST(PageLayout, SheetFrameGrowsWhenTheTabsNeedMoreRoom) {
  // As designed: the tab area is what the scaled design gives it.
  const SheetFrame fitting = LayoutSheetFrame(kDocumentSheetFrame, {96, 96}, 598, 389);
  // At 96 dpi the frame is the tab area plus its margins: 6 + 598 + 6 = 610 across. The buttons
  // sit 6 dots below the tab area, at 7 + 389 + 6 = 402.
  EXPECT_EQ(fitting.width, 610);
  EXPECT_EQ(fitting.height, 432);
  EXPECT_EQ(fitting.tab, (Rect{6, 7, 598, 389}));
  EXPECT_EQ(fitting.ok, (Rect{286, 402, 75, 23}));
  EXPECT_EQ(fitting.help, (Rect{529, 402, 75, 23}));

  // At 192 dpi the toolkit needed 10 more dots across and 4 down for its tabs.
  const SheetFrame grown = LayoutSheetFrame(kDocumentSheetFrame, {192, 192}, 1206, 782);
  // The scaled design would give a 1196 by 778 tab area in a 1220 by 864 frame. The extra 10 and 4
  // dots go onto the frame, making it 1230 by 868, and the buttons move by the same amount: OK
  // goes from 572,804 to 582,808.
  EXPECT_EQ(grown.width, 1230);
  EXPECT_EQ(grown.height, 868);
  EXPECT_EQ(grown.tab, (Rect{12, 14, 1206, 782}));
  EXPECT_EQ(grown.ok, (Rect{582, 808, 150, 46}));
  EXPECT_EQ(grown.apply, (Rect{906, 808, 150, 46}));

  // A smaller tab area never shrinks the frame.
  const SheetFrame smaller = LayoutSheetFrame(kDocumentSheetFrame, {96, 96}, 500, 300);
  // The tab area came in smaller than the design, so the frame and the Cancel button keep their 96
  // dpi design values.
  EXPECT_EQ(smaller.width, 610);
  EXPECT_EQ(smaller.cancel, (Rect{367, 402, 75, 23}));
}

TEST(PageLayout, IconsAreDrawnAtHalfTheirSizeAt96Dpi) {
  struct Case {
    int natural, dpi;
    std::optional<int> size;
  };
  // An icon's size is natural × dpi / 192, so 48 at 144 gives 36. Sizes of 100 or more, such as
  // 200 at 96 or 32 at 1000 (about 166), come back empty, and so does a natural size of zero.
  const Case cases[] = {{32, 96, 16},         {32, 192, 32},           {48, 144, 36},
                        {198, 96, 99},        {200, 96, std::nullopt}, {32, 1000, std::nullopt},
                        {0, 96, std::nullopt}};
  for (const auto& c : cases)
    EXPECT_EQ(LayoutIconSize(c.natural, c.dpi), c.size) << c.natural << " at " << c.dpi;
}

TEST(EditNumbers, FormatDecimalWritesTheFractionWithItsDigits) {
  struct Case {
    int value, divisor;
    bool dot, two;
    const char* expected;
  };
  // The value is divided by the divisor. The dot flag picks '.' over ',', and the two flag picks
  // two fraction digits over one. A zero divisor leaves 7 whole and prints it as 7.0. A minus sign
  // is kept even when the whole part is zero, and INT_MIN is written without overflowing when it
  // is negated.
  const Case cases[] = {
      {1200, 100, true, true, "12.00"},  {1205, 100, true, true, "12.05"},
      {1250, 100, false, true, "12,50"}, {1016, 10, true, false, "101.6"},
      {-5, 10, true, false, "-0.5"},     {-1205, 100, true, true, "-12.05"},
      {7, 0, true, false, "7.0"},        {INT_MIN, 10, true, false, "-214748364.8"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatDecimal(c.value, c.divisor, c.dot, c.two), c.expected) << c.value;

  std::array<char, 6> room{};
  // The span form returns the room the text needs with its terminating zero: "12.05" takes 5
  // characters plus 1, which is 6. It writes into the span only when the span has at least that
  // much room.
  EXPECT_EQ(FormatDecimal(1205, 100, true, true, std::span(room)), 6u);
  EXPECT_STREQ(room.data(), "12.05");
  std::array<char, 5> short_room{'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(FormatDecimal(1205, 100, true, true, std::span(short_room)), 6u);
  EXPECT_EQ(short_room[0], 'x') << "nothing is written into a buffer that is too small";
}

TEST(EditNumbers, DecimalSignFollowsTheLocale) {
  EXPECT_TRUE(DecimalPointIsDot("C"));
  // A locale name that cannot be found falls back to the dot.
  EXPECT_TRUE(DecimalPointIsDot("no-such-locale"));
}

TEST(EditNumbers, ReadEditNumberReadsWhatIsTyped) {
  struct Case {
    std::string text;
    int value;
    std::string text_after;
  };
  // Empty text reads as INT_MAX and is left empty. One leading zero before a digit is dropped from
  // the text, so 05 becomes 5 and 007 becomes 07. Characters after the digits, and a leading
  // space, stay in the text. Values outside int are clamped to INT_MAX or INT_MIN, and a lone
  // minus reads as 0.
  const Case cases[] = {
      {"", INT_MAX, ""},
      {"0", 0, "0"},
      {"05", 5, "5"},
      {"007", 7, "07"},
      {"-12", -12, "-12"},
      {"12mm", 12, "12mm"},
      {"abc", 0, "abc"},
      {" 42", 42, " 42"},
      {"99999999999", INT_MAX, "99999999999"},
      {"-99999999999", INT_MIN, "-99999999999"},
      {"-", 0, "-"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(ReadEditNumber(&text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(text, c.text_after) << '"' << c.text << '"';
  }
  EXPECT_EQ(WriteEditNumber(-50), "-50");
}

TEST(EditNumbers, SignedEditTakesDigitsAndOneLeadingMinus) {
  struct Case {
    char32_t typed;
    const char* text;
    std::size_t start, end;
    bool taken;
  };
  // Start and end give the selection that the typed character would replace. A minus is accepted
  // only at position 0 and only when no minus would remain after the selection. So a minus into
  // "-12" is refused at 0..0 but accepted when the selection 0..1 or 0..3 covers the existing
  // minus. A plus, a dot, a letter and a non-ASCII digit are all refused.
  const Case cases[] = {
      {U'7', "12", 2, 2, true},  {0x08, "12", 2, 2, true},   {U'-', "12", 0, 0, true},
      {U'-', "12", 1, 1, false}, {U'-', "-12", 0, 0, false}, {U'-', "-12", 0, 1, true},
      {U'-', "-12", 0, 3, true}, {U'+', "", 0, 0, false},    {U'.', "1", 1, 1, false},
      {U'a', "", 0, 0, false},   {U'٣', "", 0, 0, false},    {0x16, "", 0, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SignedEditAcceptsChar(c.typed, c.text, c.start, c.end), c.taken)
        << static_cast<unsigned>(c.typed) << " into \"" << c.text << "\" at " << c.start << ".."
        << c.end;

  // Leaving the edit turns text that holds no number, whether empty or a lone minus, into "0".
  EXPECT_EQ(SignedEditTextOnLeave(""), "0");
  EXPECT_EQ(SignedEditTextOnLeave("-"), "0");
  EXPECT_EQ(SignedEditTextOnLeave("-3"), "-3");
}

}  // namespace
}  // namespace vtx52::ui
