// One page or dialog without a screen: control state by id and the user's actions as events.
#include "vtx52/ui/dialog/headless_dialog.h"

#include <algorithm>

#include "vtx52/ui/edit_numbers.h"

namespace vtx52::ui {
namespace {

// Only these kinds keep items and a selection; the item calls ignore other kinds or answer -1.
bool IsList(ControlKind kind) {
  return kind == ControlKind::kComboBox || kind == ControlKind::kListBox ||
         kind == ControlKind::kListView;
}

// Only these kinds keep a range and a position, but Scroll accepts just the up-down and slider
// kinds, not progress.
bool HasPosition(ControlKind kind) {
  return kind == ControlKind::kUpDown || kind == ControlKind::kSlider ||
         kind == ControlKind::kProgress;
}

// The next character of UTF-8 `text` from `i`; a sequence cut short by the text's end stands
// for its first byte.
char32_t NextChar(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  // Lead bytes from 0xC0, 0xE0 and 0xF0 take 1, 2 or 3 continuation bytes, and the continuation
  // bytes themselves are not checked.
  const std::size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  // A single byte or a truncated sequence advances one byte and returns the lead byte itself.
  if (extra == 0 || i + extra > text.size()) return lead;
  // The mask 0x3F >> extra keeps the lead's payload bits; for example, 0xC3 0xA9 gives (0x03 << 6)
  // | 0x29 = U+E9.
  char32_t c = lead & (0x3F >> extra);
  for (std::size_t k = 0; k < extra; ++k, ++i)
    c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return c;
}

DialogEvent Event(EventKind kind, int control = 0) {
  DialogEvent event;
  event.kind = kind;
  event.control = control;
  return event;
}

DialogEvent Message(std::uint32_t code, std::int64_t wparam, std::int64_t lparam) {
  DialogEvent event = Event(EventKind::kMessage);
  event.code = code;
  event.wparam = wparam;
  event.lparam = lparam;
  return event;
}

}  // namespace

HeadlessDialog::HeadlessDialog(HeadlessHost& host, const DialogTemplate& dialog_template,
                               DialogProcedure& procedure)
    : host_(host),
      template_(dialog_template),
      procedure_(procedure),
      title_(dialog_template.title) {
  // Every template control gets its state once, here; the text, icon and the enabled and visible
  // flags start from the template's text and style bits.
  for (const auto& control : template_.controls) {
    ControlState state;
    state.control = &control;
    state.text = control.text;
    state.enabled = (control.style & kStyleDisabled) == 0;
    state.visible = (control.style & kStyleHidden) == 0;
    state.icon = control.icon;
    // emplace keeps the first control of a given id, so a later template control with the same id
    // gets no state of its own.
    controls_.emplace(control.id, std::move(state));
  }
}

HeadlessDialog::~HeadlessDialog() {
  // Closing here still delivers the destroy event, so the procedure must outlive the dialog.
  if (open_) Close();
}

void HeadlessDialog::Open() {
  // The dialog is marked open before the init event, so the procedure can already Send or Post
  // while handling init.
  open_ = true;
  Deliver(Event(EventKind::kInit));
}

void HeadlessDialog::Close() {
  if (!open_) return;
  // The destroy event is delivered while the dialog is still open; the timers and posted messages
  // are then dropped so none fire after closing.
  Deliver(Event(EventKind::kDestroy));
  open_ = false;
  timers_.clear();
  posted_.clear();
}

HeadlessDialog::ControlState* HeadlessDialog::Find(int id) {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

const HeadlessDialog::ControlState* HeadlessDialog::Find(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

HeadlessDialog::ControlState* HeadlessDialog::Usable(int id) {
  ControlState* state = Find(id);
  // User actions need the control enabled and visible and the dialog open and not ended; the
  // programmatic setters use Find and skip these checks.
  return state != nullptr && state->enabled && state->visible && open_ && !ended_ ? state : nullptr;
}

bool HeadlessDialog::Deliver(DialogEvent event) {
  return procedure_.Handle(*this, event);
}

bool HeadlessDialog::Notify(int id, Notification notification) {
  DialogEvent event = Event(EventKind::kCommand, id);
  event.notification = notification;
  Deliver(std::move(event));
  // This always answers true, whatever the procedure returns, so the user actions report that the
  // action happened, not how it was handled.
  return true;
}

void HeadlessDialog::Log(std::string entry) {
  journal_.push_back(std::move(entry));
}

bool HeadlessDialog::Click(int id) {
  ControlState* state = Usable(id);
  if (state == nullptr) return false;
  // Buttons only notify and check boxes toggle; any other kind fails without sending a
  // notification.
  switch (state->control->kind) {
    case ControlKind::kButton:
      break;
    case ControlKind::kCheckBox:
      state->checked = !state->checked;
      break;
    case ControlKind::kRadioButton: {
      // The group runs from the radio button that starts it to the next one that starts another.
      const auto& controls = template_.controls;
      // Groups are found in template order, not in the state map.
      auto self = std::find_if(controls.begin(), controls.end(),
                               [id](const ControlTemplate& c) { return c.id == id; });
      auto first = self;
      // The walk goes back while the current button does not start a group and the control before
      // it is a radio button.
      while (first != controls.begin() && (first->style & kStyleGroup) == 0 &&
             std::prev(first)->kind == ControlKind::kRadioButton)
        --first;
      // Only the clicked button ends up checked; the rest are unchecked up to a non-radio control
      // or the next group start.
      for (auto it = first; it != controls.end() && it->kind == ControlKind::kRadioButton; ++it) {
        if (it != first && (it->style & kStyleGroup) != 0) break;
        Find(it->id)->checked = it->id == id;
      }
      break;
    }
    default:
      return false;
  }
  return Notify(id, Notification::kClicked);
}

bool HeadlessDialog::Type(int id, std::string_view text, bool replace) {
  ControlState* state = Usable(id);
  if (state == nullptr || state->control->kind != ControlKind::kEdit ||
      (state->control->style & kStyleReadOnly) != 0)
    return false;
  // Typing moves the focus first, which can send lost-focus to the previously focused control and
  // got-focus to this one.
  if (focus_ != id) Focus(id);
  // With `replace`, the first accepted character clears the whole text as if all of it were
  // selected, and later characters append.
  bool whole_selected = replace;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t typed = NextChar(text, i);
    const std::string piece(text.substr(start, i - start));
    // The selection is either the whole text or the caret at its end, so the filter only ever sees
    // one of these two cases.
    const std::size_t selection_start = whole_selected ? 0 : state->text.size();
    bool taken = true;
    // The signed-number filter decides each character. The number style takes only digits and
    // backspace. Otherwise Return, newline and Escape are dropped, unless the filter keeps Enter
    // in a multiline edit, and Escape is dropped always.
    if (state->filter == EditFilter::kSignedNumber)
      taken = SignedEditAcceptsChar(typed, state->text, selection_start, state->text.size());
    else if ((state->control->style & kStyleNumber) != 0)
      taken = typed == 0x08 || (typed >= U'0' && typed <= U'9');
    else if (typed == U'\r' || typed == U'\n' || typed == 0x1B)
      taken = state->filter == EditFilter::kKeepEnter &&
              (state->control->style & kStyleMultiline) != 0 && typed != 0x1B;
    // A rejected character sends no notification and does not consume the replace, so the next
    // accepted character still clears the text.
    if (!taken) continue;
    if (whole_selected) state->text.clear();
    whole_selected = false;
    // Continuation bytes are popped first and then the lead byte, so one backspace removes a whole
    // UTF-8 character. On empty text it changes nothing but still notifies.
    if (typed == 0x08) {
      // Backspace takes the last whole character.
      while (!state->text.empty() &&
             (static_cast<unsigned char>(state->text.back()) & 0xC0) == 0x80)
        state->text.pop_back();
      if (!state->text.empty()) state->text.pop_back();
    } else {
      // max_length counts bytes, not characters; once it is reached, further characters are
      // dropped without a notification.
      if (state->control->max_length > 0 &&
          static_cast<int>(state->text.size()) >= state->control->max_length)
        continue;
      state->text += piece;
    }
    // Each accepted character sends its own change notification.
    Notify(id, Notification::kChanged);
  }
  return true;
}

bool HeadlessDialog::Leave(int id) {
  ControlState* state = Find(id);
  // Only the focused control can lose focus, and Usable is not checked, so this also works on
  // disabled or hidden controls.
  if (state == nullptr || focus_ != id) return false;
  // The signed-number text is normalized before the lost-focus notification goes out.
  if (state->filter == EditFilter::kSignedNumber) state->text = SignedEditTextOnLeave(state->text);
  focus_ = 0;
  return Notify(id, Notification::kLostFocus);
}

bool HeadlessDialog::Choose(int id, int index) {
  ControlState* state = Usable(id);
  // The index must fall within the current items, so the user can never choose -1; only SelectItem
  // can clear the selection.
  if (state == nullptr || !IsList(state->control->kind) || index < 0 ||
      index >= static_cast<int>(state->items.size()))
    return false;
  state->selected = index;
  return Notify(id, Notification::kSelectionChanged);
}

bool HeadlessDialog::Scroll(int id, int position) {
  ControlState* state = Usable(id);
  if (state == nullptr || (state->control->kind != ControlKind::kUpDown &&
                           state->control->kind != ControlKind::kSlider))
    return false;
  // The position is clamped into [minimum, maximum], and the change notification is sent even when
  // the position stays the same.
  state->position = std::clamp(position, state->minimum, state->maximum);
  return Notify(id, Notification::kChanged);
}

bool HeadlessDialog::AskHelp(int id) {
  // Help and the context menu need only an existing control and an open dialog, not an enabled or
  // visible one, and they return the procedure's answer.
  if (Find(id) == nullptr || !open_) return false;
  return Deliver(Event(EventKind::kHelp, id));
}

bool HeadlessDialog::RightClick(int id) {
  const ControlState* state = Find(id);
  if (state == nullptr || !open_) return false;
  DialogEvent event = Event(EventKind::kContextMenu, id);
  // The context-menu point is the x and y of the control's template rectangle.
  event.x = state->control->rect.x;
  event.y = state->control->rect.y;
  return Deliver(std::move(event));
}

bool HeadlessDialog::Sheet(SheetNotification notification) {
  if (!open_) return false;
  DialogEvent event = Event(EventKind::kSheet);
  event.sheet = notification;
  return Deliver(std::move(event));
}

bool HeadlessDialog::FireTimer(std::uint32_t timer) {
  // Only a timer that was set and not killed can fire, and firing does not remove it, so it may
  // fire again.
  if (!open_ || !timers_.contains(timer)) return false;
  DialogEvent event = Event(EventKind::kTimer);
  event.code = timer;
  Deliver(std::move(event));
  return true;
}

int HeadlessDialog::DeliverPosted() {
  // Only what was posted before this call: a page that posts again from its handler is not
  // run forever.
  std::deque<DialogEvent> now;
  // Events posted during delivery land in the emptied queue and wait for the next call. If a
  // handler closes the dialog, delivery stops and the remaining events are dropped.
  now.swap(posted_);
  int delivered = 0;
  for (auto& event : now) {
    if (!open_) break;
    Deliver(std::move(event));
    ++delivered;
  }
  return delivered;
}

bool HeadlessDialog::Send(std::uint32_t code, std::int64_t wparam, std::int64_t lparam,
                          std::vector<std::uint8_t> data) {
  // Send delivers at once with a data payload and returns the procedure's answer; a closed dialog
  // refuses it.
  if (!open_) return false;
  DialogEvent event = Message(code, wparam, lparam);
  event.data = std::move(data);
  return Deliver(std::move(event));
}

std::string HeadlessDialog::Tooltip(int id) const {
  const ControlState* state = Find(id);
  return state ? state->tooltip : std::string();
}

EditFilter HeadlessDialog::Filter(int id) const {
  const ControlState* state = Find(id);
  return state ? state->filter : EditFilter::kNone;
}

int HeadlessDialog::Icon(int id) const {
  const ControlState* state = Find(id);
  return state ? state->icon : 0;
}

int HeadlessDialog::RedrawCount(int id) const {
  const ControlState* state = Find(id);
  return state ? state->redraws : 0;
}

std::set<std::uint32_t> HeadlessDialog::Timers() const {
  std::set<std::uint32_t> set;
  // Only the timer ids are reported; the intervals are kept but not returned.
  for (const auto& [timer, ms] : timers_) set.insert(timer);
  return set;
}

void HeadlessDialog::SetTitle(std::string_view title) {
  title_ = title;
  // The title, text, check, radio, enable, show and end calls are journaled; the focus, filter,
  // tooltip, icon, timer and redraw setters are not.
  Log("title " + title_);
}

void HeadlessDialog::SetText(int id, std::string_view text) {
  if (ControlState* state = Find(id)) {
    state->text = text;
    Log("text " + std::to_string(id) + " " + state->text);
  }
}

std::string HeadlessDialog::Text(int id) const {
  const ControlState* state = Find(id);
  return state ? state->text : std::string();
}

void HeadlessDialog::SetChecked(int id, bool checked) {
  if (ControlState* state = Find(id)) {
    state->checked = checked;
    Log("check " + std::to_string(id) + (checked ? " on" : " off"));
  }
}

bool HeadlessDialog::Checked(int id) const {
  const ControlState* state = Find(id);
  return state != nullptr && state->checked;
}

void HeadlessDialog::CheckRadio(int first, int last, int id) {
  // Unlike Click, this uses an id range rather than template groups, leaves non-radio controls in
  // the range untouched and sends no notification.
  for (auto& [control_id, state] : controls_)
    if (control_id >= first && control_id <= last &&
        state.control->kind == ControlKind::kRadioButton)
      state.checked = control_id == id;
  Log("radio " + std::to_string(first) + ".." + std::to_string(last) + " " + std::to_string(id));
}

void HeadlessDialog::ClearItems(int id) {
  ControlState* state = Find(id);
  if (state == nullptr || !IsList(state->control->kind)) return;
  state->items.clear();
  // Clearing the items also resets the selection to -1.
  state->selected = -1;
}

int HeadlessDialog::AddItem(int id, ListItem item) {
  ControlState* state = Find(id);
  if (state == nullptr || !IsList(state->control->kind)) return -1;
  state->items.push_back(std::move(item));
  // Items are appended at the end, and the new item's index is returned.
  return static_cast<int>(state->items.size()) - 1;
}

int HeadlessDialog::ItemCount(int id) const {
  const ControlState* state = Find(id);
  return state ? static_cast<int>(state->items.size()) : 0;
}

std::optional<ListItem> HeadlessDialog::Item(int id, int index) const {
  const ControlState* state = Find(id);
  if (state == nullptr || index < 0 || index >= static_cast<int>(state->items.size()))
    return std::nullopt;
  return state->items[index];
}

void HeadlessDialog::SelectItem(int id, int index) {
  ControlState* state = Find(id);
  if (state == nullptr || !IsList(state->control->kind)) return;
  // An out-of-range index clears the selection to -1 instead of failing.
  state->selected = index >= 0 && index < static_cast<int>(state->items.size()) ? index : -1;
}

int HeadlessDialog::SelectedItem(int id) const {
  const ControlState* state = Find(id);
  return state ? state->selected : -1;
}

void HeadlessDialog::SetRange(int id, int minimum, int maximum) {
  ControlState* state = Find(id);
  if (state == nullptr || !HasPosition(state->control->kind)) return;
  // Swapped bounds are accepted, so SetRange(id, 10, 0) gives the range 0..10, and the current
  // position is pulled into it.
  state->minimum = std::min(minimum, maximum);
  state->maximum = std::max(minimum, maximum);
  state->position = std::clamp(state->position, state->minimum, state->maximum);
}

void HeadlessDialog::SetPosition(int id, int position) {
  ControlState* state = Find(id);
  if (state == nullptr || !HasPosition(state->control->kind)) return;
  state->position = std::clamp(position, state->minimum, state->maximum);
}

int HeadlessDialog::Position(int id) const {
  const ControlState* state = Find(id);
  return state ? state->position : 0;
}

void HeadlessDialog::Enable(int id, bool enabled) {
  if (ControlState* state = Find(id)) {
    state->enabled = enabled;
    Log("enable " + std::to_string(id) + (enabled ? " on" : " off"));
  }
}

bool HeadlessDialog::IsEnabled(int id) const {
  const ControlState* state = Find(id);
  return state != nullptr && state->enabled;
}

void HeadlessDialog::Show(int id, bool visible) {
  if (ControlState* state = Find(id)) {
    state->visible = visible;
    Log("show " + std::to_string(id) + (visible ? " on" : " off"));
  }
}

bool HeadlessDialog::IsVisible(int id) const {
  const ControlState* state = Find(id);
  return state != nullptr && state->visible;
}

void HeadlessDialog::Focus(int id) {
  // Focusing an unknown or already focused control does nothing. Otherwise the old control is left
  // first, so lost-focus comes before got-focus. Usable is not checked.
  if (Find(id) == nullptr || focus_ == id) return;
  const int previous = focus_;
  if (previous != 0) Leave(previous);
  focus_ = id;
  Notify(id, Notification::kGotFocus);
}

void HeadlessDialog::SetEditFilter(int id, EditFilter filter) {
  if (ControlState* state = Find(id)) state->filter = filter;
}

void HeadlessDialog::SetTooltip(int id, std::string_view text) {
  if (ControlState* state = Find(id)) state->tooltip = text;
}

void HeadlessDialog::SetIcon(int id, int icon) {
  if (ControlState* state = Find(id)) state->icon = icon;
}

void HeadlessDialog::Redraw(int id) {
  if (ControlState* state = Find(id)) ++state->redraws;
}

void HeadlessDialog::SetTimer(std::uint32_t timer, int milliseconds) {
  // Setting an existing timer replaces its interval.
  timers_[timer] = milliseconds;
}

void HeadlessDialog::KillTimer(std::uint32_t timer) {
  timers_.erase(timer);
}

void HeadlessDialog::Post(std::uint32_t code, std::int64_t wparam, std::int64_t lparam) {
  // Posts made to a closed dialog are dropped.
  if (open_) posted_.push_back(Message(code, wparam, lparam));
}

void HeadlessDialog::End(int result) {
  // Once ended_ is set, a later result does not replace it, though every call is still journaled.
  if (!ended_) ended_ = result;
  Log("end " + std::to_string(result));
}

}  // namespace vtx52::ui
