// The dialog layer the settings and maintenance pages are written against: a page is a procedure
// that answers events and works on its controls by id through a Dialog; a DialogHost shows
// message boxes, file dialogs and modal dialogs. The Qt backend draws all of it; the headless
// backend keeps the same state for tests and answers from a script.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vtx52/ui/dialog/dialog_template.h"

namespace vtx52::ui {

enum class EventKind {
  kInit,         // the page or dialog is made; its controls exist
  kCommand,      // a control reports something (see Notification)
  kSheet,        // the property sheet asks the page something (see SheetNotification)
  kTimer,        // a timer set with SetTimer has run out (`code` = the timer id)
  kHelp,         // What's-This help asked for `control`
  kContextMenu,  // right click on `control` at `x`, `y` (screen)
  kMessage,      // a message posted or sent to the window (`code`, `wparam`, `lparam`, `data`)
  kDestroy,      // the window is about to go
};

enum class Notification {
  kClicked,  // buttons, check and radio buttons
  kChanged,  // an edit's text, a slider's or up-down's position
  kGotFocus,
  kLostFocus,
  kSelectionChanged,  // combo boxes, list boxes and list views
  kDoubleClicked,
};

enum class SheetNotification { kSetActive, kKillActive, kApply, kReset, kHelp };

struct DialogEvent {
  EventKind kind = EventKind::kInit;
  int control = 0;
  Notification notification = Notification::kClicked;
  SheetNotification sheet = SheetNotification::kSetActive;
  std::uint32_t code = 0;
  std::int64_t wparam = 0;
  std::int64_t lparam = 0;
  std::vector<std::uint8_t> data;
  int x = 0;
  int y = 0;
};

// How an edit filters what is typed into it.
enum class EditFilter {
  kNone,
  kSignedNumber,  // digits, backspace and one leading "-"; "" and "-" become "0" on leaving
  kKeepEnter,     // Enter and Escape stay in the edit instead of closing the sheet
};

class Dialog;

// A page's or dialog's logic. Handle returns true when the event was handled; kSheet events
// with kKillActive return false to keep the page (a value the user must correct).
class DialogProcedure {
 public:
  virtual ~DialogProcedure() = default;
  virtual bool Handle(Dialog& dialog, const DialogEvent& event) = 0;
};

// A procedure made of a function, for small dialogs.
class FunctionProcedure : public DialogProcedure {
 public:
  explicit FunctionProcedure(std::function<bool(Dialog&, const DialogEvent&)> handle)
      : handle_(std::move(handle)) {}
  bool Handle(Dialog& dialog, const DialogEvent& event) override { return handle_(dialog, event); }

 private:
  std::function<bool(Dialog&, const DialogEvent&)> handle_;
};

struct ListItem {
  std::string text;
  std::int64_t data = 0;
  int icon = 0;  // resource picture number (0: none)
};

class DialogHost;

// One open page or dialog, its controls reached by id. An id the template does not hold is
// ignored by every setter and reads as empty, unchecked, 0 or -1.
class Dialog {
 public:
  virtual ~Dialog() = default;
  virtual const DialogTemplate& Template() const = 0;
  virtual DialogHost& Host() = 0;

  virtual void SetTitle(std::string_view title) = 0;
  virtual void SetText(int id, std::string_view text) = 0;
  virtual std::string Text(int id) const = 0;
  virtual void SetChecked(int id, bool checked) = 0;
  virtual bool Checked(int id) const = 0;
  // Checks `id` and clears the other radio buttons of first..last.
  virtual void CheckRadio(int first, int last, int id) = 0;

  // Combo boxes, list boxes and list views. AddItem returns the new item's index.
  virtual void ClearItems(int id) = 0;
  virtual int AddItem(int id, ListItem item) = 0;
  virtual int ItemCount(int id) const = 0;
  virtual std::optional<ListItem> Item(int id, int index) const = 0;
  virtual void SelectItem(int id, int index) = 0;  // -1: none
  virtual int SelectedItem(int id) const = 0;      // -1: none

  // Up-downs, sliders and progress bars.
  virtual void SetRange(int id, int minimum, int maximum) = 0;
  virtual void SetPosition(int id, int position) = 0;  // held within the range
  virtual int Position(int id) const = 0;

  virtual void Enable(int id, bool enabled) = 0;
  virtual bool IsEnabled(int id) const = 0;
  virtual void Show(int id, bool visible) = 0;
  virtual bool IsVisible(int id) const = 0;
  virtual void Focus(int id) = 0;
  virtual int FocusedControl() const = 0;  // 0: none
  virtual void SetEditFilter(int id, EditFilter filter) = 0;
  virtual void SetTooltip(int id, std::string_view text) = 0;
  virtual void SetIcon(int id, int icon) = 0;
  virtual void Redraw(int id) = 0;  // custom-drawn controls draw again

  virtual void SetTimer(std::uint32_t timer, int milliseconds) = 0;
  virtual void KillTimer(std::uint32_t timer) = 0;
  // Delivered later on the window's own thread as a kMessage event.
  virtual void Post(std::uint32_t code, std::int64_t wparam, std::int64_t lparam) = 0;

  // Ends a modal dialog with `result` (kIdOk, kIdCancel or the page's own).
  virtual void End(int result) = 0;
};

struct MenuItem {
  int command = 0;
  std::string text;
};

struct FileFilter {
  std::string description;  // "Form files"
  std::string pattern;      // "*.vfm"
};

// What a window needs from the desktop.
class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // The box's answer (kIdOk, kIdCancel, kIdYes, ...); `style` as the device information stores it.
  virtual int MessageBox(Dialog* owner, std::string_view text, std::string_view caption,
                         std::uint32_t style) = 0;
  virtual std::optional<std::filesystem::path> OpenFile(Dialog* owner, std::string_view title,
                                                        const std::vector<FileFilter>& filters) = 0;
  virtual std::optional<std::filesystem::path> SaveFile(Dialog* owner, std::string_view title,
                                                        const std::vector<FileFilter>& filters,
                                                        std::string_view suggested_name) = 0;
  virtual void SetClipboardText(std::string_view text) = 0;
  // Runs `dialog_template` as a modal dialog over `owner` until the procedure calls End; returns
  // that result.
  virtual int RunModal(Dialog* owner, const DialogTemplate& dialog_template,
                       DialogProcedure& procedure) = 0;
  // A small menu at screen point x, y; the command chosen, or 0 when it was dismissed.
  virtual int ShowMenu(Dialog* owner, const std::vector<MenuItem>& items, int x, int y) = 0;
  // A help text in a pop-up at screen point x, y (What's-This help).
  virtual void ShowHelpPopup(Dialog* owner, std::string_view text, int x, int y) = 0;
  // A topic of the help pages ("HBS_INFO.html"); nothing when no help is installed.
  virtual void ShowHelpTopic(std::string_view topic) = 0;
  // The screen's resolution the layout scales to.
  virtual ScreenDpi Dpi() const = 0;
};

}  // namespace vtx52::ui
