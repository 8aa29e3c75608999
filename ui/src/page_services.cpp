// Device information texts on the pages, help, and the full-access check.
#include "vtx52/ui/page_services.h"

#include "vtx52/text_ids.h"

namespace vtx52::ui {
namespace {

// The first row for the control, or nullptr when the table has none.
const TextRow* FindRow(TextTable table, int control_id) {
  for (const auto& row : table)
    if (row.control_id == control_id) return &row;
  return nullptr;
}

}  // namespace

// Controls whose text the device information lacks keep their current text.
void SetControlTexts(Dialog& dialog, const devinfo::DeviceInfo& info, TextTable table) {
  for (const auto& row : table)
    if (const auto text = info.Text(row.text)) dialog.SetText(row.control_id, *text);
}

void AddTooltips(Dialog& dialog, const devinfo::DeviceInfo& info, TextTable table) {
  for (const auto& row : table)
    if (const auto text = info.Text(row.text)) dialog.SetTooltip(row.control_id, *text);
}

// An unknown message number shows nothing and returns 0; otherwise the host's answer is returned,
// with values substituted into the text by FormatText.
int ShowUiMessage(Dialog* owner, DialogHost& host, const devinfo::DeviceInfo& info,
                  std::uint32_t number, std::initializer_list<TextValue> values) {
  const auto message = info.Message(number);
  if (!message) return 0;
  return host.MessageBox(owner, FormatText(message->text, values), message->caption,
                         message->style());
}

bool ShowWhatsThis(Dialog& dialog, const devinfo::DeviceInfo& info, TextTable help,
                   const DialogEvent& event) {
  // Only help and context-menu events are handled; false lets the caller process every other
  // event, and any control without a help row, hidden or disabled.
  if (event.kind != EventKind::kHelp && event.kind != EventKind::kContextMenu) return false;
  const TextRow* row = FindRow(help, event.control);
  if (row == nullptr || !dialog.IsVisible(event.control) || !dialog.IsEnabled(event.control))
    return false;
  const auto text = info.Text(row->text);
  if (!text) return false;
  int x = event.x, y = event.y;
  // The help key places the popup at the control's template position plus an offset; a right click
  // uses the click point, and only after the user picks the menu command.
  if (event.kind == EventKind::kHelp) {
    const ControlTemplate* control = dialog.Template().Find(event.control);
    if (control == nullptr) return false;
    x = control->rect.x + kHelpPopupOffset;
    y = control->rect.y + kHelpPopupOffset;
  } else {
    // The menu is the library's own, like its dialog templates, not a device information text.
    if (dialog.Host().ShowMenu(&dialog, {{kWhatsThisCommand, "What's This?"}}, x, y) !=
        kWhatsThisCommand)
      return false;
  }
  dialog.Host().ShowHelpPopup(&dialog, *text, x, y);
  return true;
}

bool HasFullPrinterAccess(Dialog* owner, DialogHost& host, const devinfo::DeviceInfo& info,
                          const platform::Spooler& spooler, std::string_view printer_name,
                          bool with_message) {
  // Only whether the printer opens with administration rights matters; the message is shown only
  // on failure when asked for, and its answer is ignored.
  if (spooler.OpenPrinter(printer_name, platform::Access::kAdminister)) return true;
  if (with_message) ShowUiMessage(owner, host, info, text::kMsgNoFullAccess);
  return false;
}

}  // namespace vtx52::ui
