// The headless dialog layer: what a user does reaches the page as the events a screen would give,
// and what the page sets is what a test reads back.
#include <gtest/gtest.h>

#include "vtx52/message.h"
#include "vtx52/ui/dialog/headless_dialog.h"

namespace vtx52::ui {
namespace {

// Control ids for the page template; kOk and kCancel are also compared with events in the modal
// test.
enum : int {
  kOk = 1,
  kCancel = 2,
  kName = 100,
  kScaling = 101,
  kCut = 102,
  kHiddenEdit = 103,
  kPortrait = 110,
  kLandscape = 111,
  kFit = 120,
  kCrop = 121,
  kPaper = 130,
  kCopies = 140,
};

// Dialog id 500 is the one the modal script below is registered for. kStyleGroup starts a new
// radio group, so Portrait/Landscape and Fit/Crop are separate groups. The 8 after the name edit's
// text is the limit the typing test relies on.
DialogTemplate PageTemplate() {
  return {500,
          300,
          200,
          "Basic",
          {
              {kOk, ControlKind::kButton, kStyleDefault, {10, 170, 75, 23}, "OK"},
              {kCancel, ControlKind::kButton, 0, {90, 170, 75, 23}, "Cancel"},
              {kName, ControlKind::kEdit, 0, {10, 10, 120, 20}, "", 0, 8},
              {kScaling, ControlKind::kEdit, 0, {10, 40, 60, 20}, "100"},
              {kCut, ControlKind::kCheckBox, kStyleDisabled, {10, 70, 120, 20}, "Cut"},
              {kHiddenEdit, ControlKind::kEdit, kStyleHidden | kStyleNumber, {10, 90, 60, 20}, ""},
              {kPortrait, ControlKind::kRadioButton, kStyleGroup, {150, 10, 80, 20}, "Portrait"},
              {kLandscape, ControlKind::kRadioButton, 0, {150, 30, 80, 20}, "Landscape"},
              {kFit, ControlKind::kRadioButton, kStyleGroup, {150, 60, 80, 20}, "Fit"},
              {kCrop, ControlKind::kRadioButton, 0, {150, 80, 80, 20}, "Crop"},
              {kPaper, ControlKind::kComboBox, kStyleDropList, {150, 110, 120, 20}, ""},
              {kCopies, ControlKind::kUpDown, 0, {270, 110, 16, 20}, ""},
          }};
}

// Records every event and lets a test add its own reaction.
class RecordingProcedure : public DialogProcedure {
 public:
  // Records the event before running the optional reaction; with no reaction the event counts as
  // not handled.
  bool Handle(Dialog& dialog, const DialogEvent& event) override {
    events.push_back(event);
    return react ? react(dialog, event) : false;
  }
  // Counts events of one kind; for commands only those with the given notification count, and the
  // bool is added as 0 or 1.
  int Count(EventKind kind, Notification notification = Notification::kClicked) const {
    int n = 0;
    for (const auto& e : events)
      n += e.kind == kind && (kind != EventKind::kCommand || e.notification == notification);
    return n;
  }
  std::vector<DialogEvent> events;
  std::function<bool(Dialog&, const DialogEvent&)> react;
};

// The members are declared before dialog_, so they are built before it and destroyed after it.
// Open runs in the constructor, so every test starts with one kInit.
class HeadlessDialogTest : public ::testing::Test {
 protected:
  HeadlessDialogTest() : dialog_(host_, template_, procedure_) { dialog_.Open(); }
  HeadlessHost host_;
  DialogTemplate template_ = PageTemplate();
  RecordingProcedure procedure_;
  HeadlessDialog dialog_;
};

TEST_F(HeadlessDialogTest, UsersCannotReachDisabledHiddenOrMissingControls) {
  ASSERT_EQ(procedure_.Count(EventKind::kInit), 1);
  // The drop list gets a single item carrying data 7, so index 1 is past its end.
  dialog_.AddItem(kPaper, {"4 x 6 in", 7});
  struct Case {
    const char* what;
    std::function<bool()> act;
    bool done;
  } cases[] = {
      {"disabled check box", [&] { return dialog_.Click(kCut); }, false},
      {"hidden edit", [&] { return dialog_.Type(kHiddenEdit, "5"); }, false},
      {"missing control", [&] { return dialog_.Click(999); }, false},
      {"an edit is not clicked", [&] { return dialog_.Click(kName); }, false},
      {"a list item past the end", [&] { return dialog_.Choose(kPaper, 1); }, false},
      {"a list item", [&] { return dialog_.Choose(kPaper, 0); }, true},
  };
  // Each refused action returns false and leaves state as it was; only choosing item 0 succeeds.
  for (const auto& c : cases) EXPECT_EQ(c.act(), c.done) << c.what;
  EXPECT_FALSE(dialog_.Checked(kCut));
  EXPECT_EQ(dialog_.SelectedItem(kPaper), 0);
  EXPECT_EQ(dialog_.Item(kPaper, 0)->data, 7);

  // Once enabled, the click checks the box. The click adds no journal entry, so the last entry is
  // still the enable call.
  dialog_.Enable(kCut, true);
  EXPECT_TRUE(dialog_.Click(kCut));
  EXPECT_TRUE(dialog_.Checked(kCut));
  EXPECT_EQ(dialog_.journal().back(), "enable 102 on");
}

// Clicking Portrait unchecks Landscape but not Crop, because Crop starts its own group. Each of
// the three clicks yields one clicked command.
TEST_F(HeadlessDialogTest, RadioButtonsClearOnlyTheirOwnGroup) {
  EXPECT_TRUE(dialog_.Click(kLandscape));
  EXPECT_TRUE(dialog_.Click(kCrop));
  EXPECT_TRUE(dialog_.Click(kPortrait));
  EXPECT_TRUE(dialog_.Checked(kPortrait));
  EXPECT_FALSE(dialog_.Checked(kLandscape));
  EXPECT_TRUE(dialog_.Checked(kCrop)) << "another group's choice stays";
  EXPECT_EQ(procedure_.Count(EventKind::kCommand, Notification::kClicked), 3);
}

TEST_F(HeadlessDialogTest, TypedTextGoesThroughTheEditsFilter) {
  dialog_.SetEditFilter(kScaling, EditFilter::kSignedNumber);
  struct Case {
    std::string typed;
    bool replace;
    std::string text;
    std::string text_after_leaving;
  } cases[] = {
      {"25", true, "25", "25"},      {"-5", true, "-5", "-5"},  {"5-", true, "5", "5"},
      {"1a2.3", true, "123", "123"}, {"-", true, "-", "0"},     {"\b\b", true, "", "0"},
      {"7", false, "1007", "1007"},  {"--9", true, "-9", "-9"}, {"½", true, "100", "100"},
  };
  for (const auto& c : cases) {
    // Each case starts from "100" so the cases do not depend on each other.
    dialog_.SetText(kScaling, "100");
    ASSERT_TRUE(dialog_.Type(kScaling, c.typed, c.replace));
    EXPECT_EQ(dialog_.Text(kScaling), c.text) << c.typed;
    // Typing moves the focus to the edit it types into.
    EXPECT_EQ(dialog_.FocusedControl(), kScaling);
    EXPECT_TRUE(dialog_.Leave(kScaling));
    EXPECT_EQ(dialog_.Text(kScaling), c.text_after_leaving) << c.typed;
  }

  // A plain edit with a length limit takes whole characters up to it.
  ASSERT_TRUE(dialog_.Type(kName, "Étiquette 4x6"));
  // The limit counts UTF-8 bytes but keeps whole characters: "É" takes 2 bytes, so "Étiquet" fills
  // exactly 8.
  EXPECT_EQ(dialog_.Text(kName), "Étiquet");
  // A backspace removes a whole character, and backspaces on an empty edit do nothing.
  ASSERT_TRUE(dialog_.Type(kName, "\b\b"));
  EXPECT_EQ(dialog_.Text(kName), "Étiqu");
  ASSERT_TRUE(dialog_.Type(kName, "\b\b\b\b\b\b"));
  EXPECT_EQ(dialog_.Text(kName), "");
}

// Typing in kName gives it focus, and typing in kScaling then tells kName it lost focus and gives
// kScaling focus.
TEST_F(HeadlessDialogTest, FocusMovesAndTheLeftEditIsTold) {
  ASSERT_TRUE(dialog_.Type(kName, "a"));
  ASSERT_TRUE(dialog_.Type(kScaling, "1"));
  EXPECT_EQ(procedure_.Count(EventKind::kCommand, Notification::kLostFocus), 1);
  EXPECT_EQ(procedure_.Count(EventKind::kCommand, Notification::kGotFocus), 2);
  EXPECT_EQ(procedure_.events.back().control, kScaling);
}

TEST_F(HeadlessDialogTest, PositionsStayInTheirRange) {
  dialog_.SetRange(kCopies, 1, 999);
  dialog_.SetPosition(kCopies, 0);
  // Positions are clamped into the range, so 0 becomes 1 and scrolling by 5000 stops at 999.
  EXPECT_EQ(dialog_.Position(kCopies), 1);
  EXPECT_TRUE(dialog_.Scroll(kCopies, 5000));
  EXPECT_EQ(dialog_.Position(kCopies), 999);
  // With the bounds reversed, 999 ends at 10.
  dialog_.SetRange(kCopies, 10, 5);  // given the wrong way round
  EXPECT_EQ(dialog_.Position(kCopies), 10);
  dialog_.SetPosition(kName, 3);  // an edit has no position
  // An edit ignores SetPosition and reports 0.
  EXPECT_EQ(dialog_.Position(kName), 0);
}

TEST_F(HeadlessDialogTest, TimersAndPostedMessagesArriveOnlyWhileOpen) {
  // A timer fires only between SetTimer and KillTimer.
  EXPECT_FALSE(dialog_.FireTimer(1)) << "not set";
  dialog_.SetTimer(1, 500);
  EXPECT_TRUE(dialog_.FireTimer(1));
  dialog_.KillTimer(1);
  EXPECT_FALSE(dialog_.FireTimer(1));

  // A page that posts again on every message is run once per delivery, not forever.
  procedure_.react = [](Dialog& d, const DialogEvent& e) {
    if (e.kind == EventKind::kMessage) d.Post(e.code, e.wparam + 1, 0);
    return true;
  };
  dialog_.Post(0x8001, 0, 0);
  EXPECT_EQ(dialog_.DeliverPosted(), 1);
  EXPECT_EQ(dialog_.DeliverPosted(), 1);
  EXPECT_EQ(procedure_.events.back().wparam, 1);
  // Send delivers at once, passing the data bytes through to the event.
  EXPECT_TRUE(dialog_.Send(0x8002, 5, 6, {1, 2}));
  EXPECT_EQ(procedure_.events.back().data, (std::vector<std::uint8_t>{1, 2}));

  // The repost queued by the second delivery and timer 2 are both dropped by Close; after one
  // kDestroy, nothing more reaches the page.
  dialog_.SetTimer(2, 100);
  dialog_.Close();
  EXPECT_EQ(procedure_.Count(EventKind::kDestroy), 1);
  EXPECT_FALSE(dialog_.FireTimer(2));
  EXPECT_EQ(dialog_.DeliverPosted(), 0);
  EXPECT_FALSE(dialog_.Send(0x8002, 0, 0));
}

// The first box takes the scripted No. Past the script, a box answers with its default button: No
// for kMbDefButton2 on yes/no, Ok for a plain OK box. messages() keeps every box's text and style
// in order.
TEST(HeadlessHost, MessageBoxesAreAnsweredFromTheScriptThenByTheirDefaultButton) {
  HeadlessHost host;
  host.AnswerMessages({kIdNo});
  EXPECT_EQ(host.MessageBox(nullptr, "Delete \"Shelf\"?", "Labels", kMbYesNo), kIdNo);
  EXPECT_EQ(host.MessageBox(nullptr, "Delete?", "Labels", kMbYesNo | kMbDefButton2), kIdNo);
  EXPECT_EQ(host.MessageBox(nullptr, "Done", "Labels", kMbOk | kMbIconInformation), kIdOk);
  ASSERT_EQ(host.messages().size(), 3u);
  EXPECT_EQ(host.messages()[0].text, "Delete \"Shelf\"?");
  EXPECT_EQ(host.messages()[2].style, kMbOk | kMbIconInformation);

  // Scripted paths answer file dialogs in order; past the script a dialog counts as cancelled.
  // file_dialogs records every title, answered or not.
  host.AnswerFiles({std::filesystem::path("/tmp/a.vfm")});
  EXPECT_EQ(host.OpenFile(nullptr, "Open form", {{"Form files", "*.vfm"}}),
            std::filesystem::path("/tmp/a.vfm"));
  EXPECT_FALSE(host.SaveFile(nullptr, "Save form", {}, "a.vfm")) << "past the script: cancelled";
  EXPECT_EQ(host.file_dialogs(), (std::vector<std::string>{"Open form", "Save form"}));
  host.SetClipboardText("4x6");
  EXPECT_EQ(host.clipboard(), "4x6");
}

// kInit fills the name edit, then the script registered for id 500 runs and clicks OK, and the
// procedure ends with kIdOk. A dialog without a script closes as kIdCancel, and one that ends
// during kInit returns its own -1.
TEST(HeadlessHost, ModalDialogsRunTheirScriptAndEndAsTheProcedureSays) {
  HeadlessHost host;
  const DialogTemplate tmpl = PageTemplate();
  FunctionProcedure ok_ends([](Dialog& d, const DialogEvent& e) {
    if (e.kind == EventKind::kInit) d.SetText(kName, "Shelf");
    if (e.kind == EventKind::kCommand && e.control == kOk) d.End(kIdOk);
    return true;
  });
  host.OnModal(500, [](HeadlessDialog& d) {
    EXPECT_EQ(d.Text(kName), "Shelf");
    d.Click(kOk);
    EXPECT_FALSE(d.Click(kCancel)) << "an ended dialog takes nothing more";
  });
  EXPECT_EQ(host.RunModal(nullptr, tmpl, ok_ends), kIdOk);

  DialogTemplate other = tmpl;
  other.id = 501;
  EXPECT_EQ(host.RunModal(nullptr, other, ok_ends), kIdCancel) << "closed without a script";

  FunctionProcedure refuses_at_once([](Dialog& d, const DialogEvent& e) {
    if (e.kind == EventKind::kInit) d.End(-1);
    return true;
  });
  EXPECT_EQ(host.RunModal(nullptr, tmpl, refuses_at_once), -1);
  // modal_dialogs lists the id of every run, scripted or not.
  EXPECT_EQ(host.modal_dialogs(), (std::vector<int>{500, 501, 500}));
}

}  // namespace
}  // namespace vtx52::ui
