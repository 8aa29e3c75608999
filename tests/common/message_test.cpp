// The message service: installed handler, standard-error fallback and default answers.
#include <gtest/gtest.h>

#include <string>

#include "vtx52/message.h"

namespace vtx52 {
namespace {

// Each style must answer with the button its default-button flag picks, and with the first button
// when no such flag is set.
TEST(Message, DefaultAnswerIsTheBoxsDefaultButton) {
  const struct {
    std::uint32_t style;
    int answer;
  } cases[] = {
      {kMbOk | kMbIconError, kIdOk},
      {kMbYesNo | kMbIconQuestion, kIdYes},
      {kMbYesNo | kMbDefButton2, kIdNo},
      {kMbOkCancel | kMbDefButton2, kIdCancel},
      {kMbRetryCancel, kIdRetry},
      {kMbYesNoCancel | kMbDefButton3, kIdCancel},
      {0xE, kIdOk},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultAnswer(c.style), c.answer) << c.style;
}

// With no handler installed, the caption and text go to standard error as one line, and the box's
// default answer is returned.
TEST(Message, WritesToStandardErrorWithoutHandler) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessage("Caption", "Text", kMbYesNo), kIdYes);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Caption: Text\n");
}

TEST(Message, InstalledHandlerAnswersAndCanBeRemoved) {
  struct Seen {
    std::string caption, text;
    std::uint32_t style = 0;
  } seen;
  auto handler = [](std::string_view caption, std::string_view text, std::uint32_t style,
                    void* ctx) {
    auto* s = static_cast<Seen*>(ctx);
    s->caption = caption;
    s->text = text;
    s->style = style;
    return kIdNo;
  };
  // SetMessageHandler returns the previous handler: null the first time, then non-null when the
  // test's handler is swapped out for null.
  EXPECT_EQ(SetMessageHandler(handler, &seen), nullptr);
  EXPECT_EQ(ShowMessage("C", "T", kMbYesNo | kMbIconWarning), kIdNo);
  EXPECT_EQ(seen.caption, "C");
  EXPECT_EQ(seen.style, kMbYesNo | kMbIconWarning);
  EXPECT_NE(SetMessageHandler(nullptr), nullptr);
}

}  // namespace
}  // namespace vtx52
