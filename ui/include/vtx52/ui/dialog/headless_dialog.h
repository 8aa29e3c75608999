// The dialog layer without a screen: every control's state kept by id, what a user does played
// through the page's procedure, message boxes and file dialogs answered from a script, and a
// journal of what the page did, for tests of the pages' logic.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>

#include "vtx52/ui/api.h"
#include "vtx52/ui/dialog/dialog.h"

namespace vtx52::ui {

class HeadlessDialog;

class VTX52_UI_API HeadlessHost : public DialogHost {
 public:
  struct ShownMessage {
    std::string text;
    std::string caption;
    std::uint32_t style = 0;
    int answer = 0;
  };

  // Answers for the next message boxes, in order; past them each box gets its default button.
  void AnswerMessages(std::vector<int> answers);
  // Answers for the next file dialogs, in order (nothing: the user cancelled); past them, cancel.
  void AnswerFiles(std::vector<std::optional<std::filesystem::path>> answers);
  // What the user does while modal dialog `template_id` is open. A script that does not end the
  // dialog leaves it cancelled, as closing its window would.
  void OnModal(int template_id, std::function<void(HeadlessDialog&)> script);
  // Commands chosen from the next menus, in order (0: dismissed); past them, dismissed.
  void AnswerMenus(std::vector<int> commands);
  void SetDpi(ScreenDpi dpi) { dpi_ = dpi; }

  struct HelpPopup {
    std::string text;
    int x = 0;
    int y = 0;
  };
  const std::vector<HelpPopup>& help_popups() const { return help_popups_; }
  const std::vector<std::string>& help_topics() const { return help_topics_; }

  const std::vector<ShownMessage>& messages() const { return messages_; }
  const std::vector<std::string>& file_dialogs() const { return file_dialogs_; }
  const std::string& clipboard() const { return clipboard_; }
  const std::vector<int>& modal_dialogs() const { return modal_dialogs_; }

  int MessageBox(Dialog* owner, std::string_view text, std::string_view caption,
                 std::uint32_t style) override;
  std::optional<std::filesystem::path> OpenFile(Dialog* owner, std::string_view title,
                                                const std::vector<FileFilter>& filters) override;
  std::optional<std::filesystem::path> SaveFile(Dialog* owner, std::string_view title,
                                                const std::vector<FileFilter>& filters,
                                                std::string_view suggested_name) override;
  void SetClipboardText(std::string_view text) override { clipboard_ = text; }
  int RunModal(Dialog* owner, const DialogTemplate& dialog_template,
               DialogProcedure& procedure) override;
  int ShowMenu(Dialog* owner, const std::vector<MenuItem>& items, int x, int y) override;
  void ShowHelpPopup(Dialog* /*owner*/, std::string_view text, int x, int y) override {
    help_popups_.push_back({std::string(text), x, y});
  }
  void ShowHelpTopic(std::string_view topic) override { help_topics_.emplace_back(topic); }
  ScreenDpi Dpi() const override { return dpi_; }

 private:
  std::optional<std::filesystem::path> NextFile(std::string_view title);

  std::deque<int> message_answers_;
  std::deque<int> menu_answers_;
  std::vector<HelpPopup> help_popups_;
  std::vector<std::string> help_topics_;
  std::deque<std::optional<std::filesystem::path>> file_answers_;
  std::map<int, std::function<void(HeadlessDialog&)>> modal_scripts_;
  std::vector<ShownMessage> messages_;
  std::vector<std::string> file_dialogs_;
  std::vector<int> modal_dialogs_;
  std::string clipboard_;
  ScreenDpi dpi_;
};

class VTX52_UI_API HeadlessDialog : public Dialog {
 public:
  HeadlessDialog(HeadlessHost& host, const DialogTemplate& dialog_template,
                 DialogProcedure& procedure);
  ~HeadlessDialog() override;
  HeadlessDialog(const HeadlessDialog&) = delete;
  HeadlessDialog& operator=(const HeadlessDialog&) = delete;

  // Delivers kInit; Close delivers kDestroy (also done on destruction when still open).
  void Open();
  void Close();

  // What a user does. Each returns false, doing nothing, when the control is not there, is
  // disabled or hidden, or does not take that action.
  bool Click(int id);
  // Types `text` into an edit at the end of its text (or over all of it with `replace`), each
  // character through the edit's filter; every character taken is a kChanged event.
  bool Type(int id, std::string_view text, bool replace = false);
  bool Leave(int id);  // the edit loses the focus: its filter's rule, then kLostFocus
  bool Choose(int id, int index);
  bool Scroll(int id, int position);  // up-downs and sliders
  // Asks What's-This help for a control; false when the page did not handle it.
  bool AskHelp(int id);
  bool RightClick(int id);
  // The property sheet's notification; the procedure's answer.
  bool Sheet(SheetNotification notification);
  // Runs timer `timer` when it is set; false otherwise.
  bool FireTimer(std::uint32_t timer);
  // Delivers the messages posted so far; how many.
  int DeliverPosted();
  // Delivers a message the way a sender on another thread does, and returns the answer.
  bool Send(std::uint32_t code, std::int64_t wparam, std::int64_t lparam,
            std::vector<std::uint8_t> data = {});

  std::optional<int> ended() const { return ended_; }
  bool open() const { return open_; }
  const std::string& title() const { return title_; }
  const std::vector<std::string>& journal() const { return journal_; }
  std::string Tooltip(int id) const;
  EditFilter Filter(int id) const;
  int Icon(int id) const;
  int RedrawCount(int id) const;
  std::set<std::uint32_t> Timers() const;

  // Dialog
  const DialogTemplate& Template() const override { return template_; }
  DialogHost& Host() override { return host_; }
  void SetTitle(std::string_view title) override;
  void SetText(int id, std::string_view text) override;
  std::string Text(int id) const override;
  void SetChecked(int id, bool checked) override;
  bool Checked(int id) const override;
  void CheckRadio(int first, int last, int id) override;
  void ClearItems(int id) override;
  int AddItem(int id, ListItem item) override;
  int ItemCount(int id) const override;
  std::optional<ListItem> Item(int id, int index) const override;
  void SelectItem(int id, int index) override;
  int SelectedItem(int id) const override;
  void SetRange(int id, int minimum, int maximum) override;
  void SetPosition(int id, int position) override;
  int Position(int id) const override;
  void Enable(int id, bool enabled) override;
  bool IsEnabled(int id) const override;
  void Show(int id, bool visible) override;
  bool IsVisible(int id) const override;
  void Focus(int id) override;
  int FocusedControl() const override { return focus_; }
  void SetEditFilter(int id, EditFilter filter) override;
  void SetTooltip(int id, std::string_view text) override;
  void SetIcon(int id, int icon) override;
  void Redraw(int id) override;
  void SetTimer(std::uint32_t timer, int milliseconds) override;
  void KillTimer(std::uint32_t timer) override;
  void Post(std::uint32_t code, std::int64_t wparam, std::int64_t lparam) override;
  void End(int result) override;

 private:
  struct ControlState {
    const ControlTemplate* control = nullptr;
    std::string text;
    bool checked = false;
    std::vector<ListItem> items;
    int selected = -1;
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    bool enabled = true;
    bool visible = true;
    EditFilter filter = EditFilter::kNone;
    std::string tooltip;
    int icon = 0;
    int redraws = 0;
  };
  ControlState* Find(int id);
  const ControlState* Find(int id) const;
  ControlState* Usable(int id);
  bool Deliver(DialogEvent event);
  bool Notify(int id, Notification notification);
  void Log(std::string entry);

  HeadlessHost& host_;
  const DialogTemplate& template_;
  DialogProcedure& procedure_;
  std::map<int, ControlState> controls_;
  std::string title_;
  int focus_ = 0;
  std::map<std::uint32_t, int> timers_;
  std::deque<DialogEvent> posted_;
  std::vector<std::string> journal_;
  std::optional<int> ended_;
  bool open_ = false;
};

}  // namespace vtx52::ui
