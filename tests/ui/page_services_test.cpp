// The pages' services over the real device information file: captions, message boxes with their
// values, What's-This help only where a user can reach the control, and the full-access check.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../platform/temp_state.h"
#include "vtx52/message.h"
#include "vtx52/text_ids.h"
#include "vtx52/ui/dialog/headless_dialog.h"
#include "vtx52/ui/page_services.h"

namespace vtx52::ui {
namespace {

using platform::Identity;

// These are the ids of the test page's controls. Their template entries create kHiddenBox with the
// hidden style and kOff with the disabled style, which the What's-This cases depend on.
constexpr int kTray = 1295, kCopies = 1047, kNotes = 1049, kHiddenBox = 1101, kOff = 1292;

const DialogTemplate kPage{
    107,
    590,
    362,
    "",
    {
        {kTray, ControlKind::kLabel, 0, {11, 33, 192, 20}, "Tray"},
        {kCopies, ControlKind::kLabel, 0, {11, 60, 192, 20}, "Copies"},
        {kNotes, ControlKind::kLabel, 0, {11, 90, 192, 20}, "Notes"},
        {kHiddenBox, ControlKind::kCheckBox, kStyleHidden, {11, 120, 90, 20}, ""},
        {kOff, ControlKind::kCheckBox, kStyleDisabled, {11, 150, 90, 20}, ""},
    }};

class PageServicesTest : public platform::testing::TempState {
 protected:
  void SetUp() override {
    TempState::SetUp();
    // The real file, whatever a test before left the library pointed at.
    const char* before = std::getenv("VTX52_DIF_PATH");
    // The earlier VTX52_DIF_PATH is saved here so that TearDown can put it back, or unset it if
    // there was none. This keeps later tests in the same process from inheriting the real file's
    // path.
    if (before) saved_ = before;
    ::setenv("VTX52_DIF_PATH", VTX52_BIN_DIR "/libvtx52di.dif", 1);
    info_ = devinfo::DeviceInfo::Open();
    ASSERT_TRUE(info_);
    // The dialog is built from kPage over host_ only after info_ has opened. TearDown releases
    // them in the reverse order, dialog first.
    dialog_.emplace(host_, kPage, procedure_);
    dialog_->Open();
  }
  void TearDown() override {
    dialog_.reset();
    info_.reset();
    if (saved_)
      ::setenv("VTX52_DIF_PATH", saved_->c_str(), 1);
    else
      ::unsetenv("VTX52_DIF_PATH");
    TempState::TearDown();
  }
  // A text id missing from the file yields "?", so a missing text can never compare equal to an
  // empty caption or tooltip.
  std::string Text(std::uint32_t id) const { return info_->Text(id).value_or("?"); }

  std::optional<std::string> saved_;
  std::optional<devinfo::DeviceInfo> info_;
  HeadlessHost host_;
  // This procedure handles no event, which leaves every event to the services under test.
  FunctionProcedure procedure_{[](Dialog&, const DialogEvent&) { return false; }};
  std::optional<HeadlessDialog> dialog_;
};

TEST_F(PageServicesTest, CaptionsAndTooltipsComeFromTheFileAndMissingTextsKeepTheTemplates) {
  // Text id 65000 has no text in the file. The checks below show that its control keeps the
  // template caption "Notes" and gets an empty tooltip.
  const TextRow captions[] = {{kTray, 4328}, {kCopies, 4327}, {kNotes, 65000}};
  SetControlTexts(*dialog_, *info_, captions);
  EXPECT_EQ(dialog_->Text(kTray), Text(4328));
  // This check rules out the file's text merely equalling the template's, which would let the
  // previous check pass without anything being set.
  EXPECT_NE(dialog_->Text(kTray), "Tray");
  EXPECT_EQ(dialog_->Text(kCopies), Text(4327));
  EXPECT_EQ(dialog_->Text(kNotes), "Notes");
  AddTooltips(*dialog_, *info_, captions);
  EXPECT_EQ(dialog_->Tooltip(kCopies), Text(4327));
  EXPECT_EQ(dialog_->Tooltip(kNotes), "");
}

TEST_F(PageServicesTest, MessageBoxesTakeTheirTextCaptionStyleAndValues) {
  const auto message = info_->Message(text::kMsgDeleteConfirm);
  ASSERT_TRUE(message);
  // The host gives the queued kIdYes as the answer to the next message box, and ShowUiMessage
  // returns that answer.
  host_.AnswerMessages({kIdYes});
  EXPECT_EQ(ShowUiMessage(&*dialog_, host_, *info_, text::kMsgDeleteConfirm, {"Shelf 4x6"}),
            kIdYes);
  ASSERT_EQ(host_.messages().size(), 1u);
  EXPECT_EQ(host_.messages()[0].text, "Do you want to delete \"Shelf 4x6\"?");
  EXPECT_EQ(host_.messages()[0].caption, message->caption);
  EXPECT_EQ(host_.messages()[0].style, message->style());

  // Without its value the conversion stays as text; a number is not taken for a name.
  ShowUiMessage(&*dialog_, host_, *info_, text::kMsgDeleteConfirm, {std::int64_t{7}});
  // The message's %s conversion takes a string. An int64 argument does not fill it, so the
  // conversion stays in the shown text as written.
  EXPECT_EQ(host_.messages()[1].text, "Do you want to delete \"%s\"?");
  // Text 4326 is not a message: ShowUiMessage returns 0, shows no box, and the count stays at two.
  EXPECT_EQ(ShowUiMessage(&*dialog_, host_, *info_, 4326), 0) << "a plain string is no message";
  EXPECT_EQ(host_.messages().size(), 2u);
}

TEST_F(PageServicesTest, WhatsThisOnlyForVisibleEnabledControlsOfTheHelpTable) {
  // kCopies has no row in this help table. kHiddenBox and kOff have rows, so any refusal for them
  // comes from their hidden and disabled styles.
  const TextRow help[] = {{kTray, 4328}, {kHiddenBox, 4327}, {kOff, 4327}};
  auto help_event = [](int control) {
    DialogEvent e;
    e.kind = EventKind::kHelp;
    e.control = control;
    return e;
  };
  auto menu_event = [](int control, int x, int y) {
    DialogEvent e;
    e.kind = EventKind::kContextMenu;
    e.control = control;
    e.x = x;
    e.y = y;
    return e;
  };
  struct Case {
    const char* what;
    DialogEvent event;
    std::vector<int> menu_answers;
    bool shown;
  } cases[] = {
      {"help key on a control of the table", help_event(kTray), {}, true},
      {"hidden control", help_event(kHiddenBox), {}, false},
      {"disabled control", help_event(kOff), {}, false},
      {"control without help", help_event(kCopies), {}, false},
      {"menu chosen", menu_event(kTray, 300, 400), {kWhatsThisCommand}, true},
      {"menu dismissed", menu_event(kTray, 300, 400), {0}, false},
      {"menu on a disabled control", menu_event(kOff, 300, 400), {kWhatsThisCommand}, false},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh host and dialog, so queued menu answers and shown popups cannot carry
    // over between cases.
    HeadlessHost host;
    host.AnswerMenus(c.menu_answers);
    FunctionProcedure nothing([](Dialog&, const DialogEvent&) { return false; });
    HeadlessDialog dialog(host, kPage, nothing);
    dialog.Open();
    EXPECT_EQ(ShowWhatsThis(dialog, *info_, help, c.event), c.shown) << c.what;
    EXPECT_EQ(host.help_popups().size(), c.shown ? 1u : 0u) << c.what;
  }

  HeadlessHost host;
  FunctionProcedure nothing([](Dialog&, const DialogEvent&) { return false; });
  HeadlessDialog dialog(host, kPage, nothing);
  // The help key shows its popup without a menu. Only the context-menu event uses the queued
  // kWhatsThisCommand.
  host.AnswerMenus({kWhatsThisCommand});
  ASSERT_TRUE(ShowWhatsThis(dialog, *info_, help, help_event(kTray)));
  ASSERT_TRUE(ShowWhatsThis(dialog, *info_, help, menu_event(kTray, 300, 400)));
  EXPECT_EQ(host.help_popups()[0].text, Text(4328));
  // kTray's template corner is 11,33. A help-key popup is placed at that corner plus
  // kHelpPopupOffset, while a menu popup is placed at the cursor position the event carries.
  EXPECT_EQ(host.help_popups()[0].x, 11 + kHelpPopupOffset) << "at the control's corner";
  EXPECT_EQ(host.help_popups()[0].y, 33 + kHelpPopupOffset);
  EXPECT_EQ(host.help_popups()[1].x, 300) << "at the cursor";
}

TEST_F(PageServicesTest, FullAccessIsCheckedAndItsLackSaid) {
  AddAndOpen("label");
  // The spooler the fixture opened has full access, so the check passes without any message box.
  EXPECT_TRUE(HasFullPrinterAccess(&*dialog_, host_, *info_, *spooler_, "label", true));
  EXPECT_TRUE(host_.messages().empty());

  const auto guest = OpenAs({4242, {4242}});
  ASSERT_TRUE(guest);
  // The last argument decides whether a lack of access is reported. With false, the check fails
  // silently; with true, it shows the kMsgNoFullAccess message once.
  EXPECT_FALSE(HasFullPrinterAccess(&*dialog_, host_, *info_, *guest, "label", false));
  EXPECT_TRUE(host_.messages().empty());
  EXPECT_FALSE(HasFullPrinterAccess(&*dialog_, host_, *info_, *guest, "label", true));
  ASSERT_EQ(host_.messages().size(), 1u);
  EXPECT_EQ(host_.messages()[0].text, info_->Message(text::kMsgNoFullAccess)->text);
  // An unknown printer fails the check.
  EXPECT_FALSE(HasFullPrinterAccess(&*dialog_, host_, *info_, *spooler_, "nosuch", false));
}

}  // namespace
}  // namespace vtx52::ui
