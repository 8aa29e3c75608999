// The headless desktop: message boxes, file dialogs and modal dialogs answered from a script.
#include "vtx52/message.h"
#include "vtx52/ui/dialog/headless_dialog.h"

namespace vtx52::ui {

// Answers are appended, never replaced, so several calls queue up in order; MessageBox takes them
// from the front, one per box.
void HeadlessHost::AnswerMessages(std::vector<int> answers) {
  message_answers_.insert(message_answers_.end(), answers.begin(), answers.end());
}

void HeadlessHost::AnswerFiles(std::vector<std::optional<std::filesystem::path>> answers) {
  file_answers_.insert(file_answers_.end(), answers.begin(), answers.end());
}

void HeadlessHost::AnswerMenus(std::vector<int> commands) {
  menu_answers_.insert(menu_answers_.end(), commands.begin(), commands.end());
}

// The owner, items and position are ignored: each menu takes the next queued command, and with
// none left it returns 0, which a caller comparing against a real command id treats as no choice.
int HeadlessHost::ShowMenu(Dialog* /*owner*/, const std::vector<MenuItem>& /*items*/, int /*x*/,
                           int /*y*/) {
  if (menu_answers_.empty()) return 0;
  const int command = menu_answers_.front();
  menu_answers_.pop_front();
  return command;
}

// A script is kept per template id, so a second call for the same id replaces the first.
void HeadlessHost::OnModal(int template_id, std::function<void(HeadlessDialog&)> script) {
  modal_scripts_[template_id] = std::move(script);
}

int HeadlessHost::MessageBox(Dialog* /*owner*/, std::string_view text, std::string_view caption,
                             std::uint32_t style) {
  // With no queued answer, the box gets the answer DefaultAnswer derives from its style; either
  // way the text, caption, style and answer given are recorded in messages_.
  int answer = DefaultAnswer(style);
  if (!message_answers_.empty()) {
    answer = message_answers_.front();
    message_answers_.pop_front();
  }
  messages_.push_back({std::string(text), std::string(caption), style, answer});
  return answer;
}

// Open and save dialogs share one queue and both record their title, even when nothing is queued;
// then, as with a queued nullopt, the result is no file, as if the dialog were cancelled.
std::optional<std::filesystem::path> HeadlessHost::NextFile(std::string_view title) {
  file_dialogs_.emplace_back(title);
  if (file_answers_.empty()) return std::nullopt;
  auto answer = file_answers_.front();
  file_answers_.pop_front();
  return answer;
}

std::optional<std::filesystem::path> HeadlessHost::OpenFile(
    Dialog* /*owner*/, std::string_view title, const std::vector<FileFilter>& /*filters*/) {
  return NextFile(title);
}

std::optional<std::filesystem::path> HeadlessHost::SaveFile(
    Dialog* /*owner*/, std::string_view title, const std::vector<FileFilter>& /*filters*/,
    std::string_view /*suggested_name*/) {
  return NextFile(title);
}

int HeadlessHost::RunModal(Dialog* /*owner*/, const DialogTemplate& dialog_template,
                           DialogProcedure& procedure) {
  modal_dialogs_.push_back(dialog_template.id);
  HeadlessDialog dialog(*this, dialog_template, procedure);
  dialog.Open();
  // The script runs only if the procedure did not already end the dialog while it opened.
  if (!dialog.ended()) {
    const auto script = modal_scripts_.find(dialog_template.id);
    if (script != modal_scripts_.end()) script->second(dialog);
  }
  // A dialog that neither its procedure nor a script ended counts as cancelled; Close runs in
  // every case before the result is returned.
  const int result = dialog.ended().value_or(kIdCancel);
  dialog.Close();
  return result;
}

}  // namespace vtx52::ui
