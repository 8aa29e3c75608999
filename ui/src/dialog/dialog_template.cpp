// Looking up a template's controls.
#include "vtx52/ui/dialog/dialog_template.h"

namespace vtx52::ui {

// The first control in template order with the id wins, and null is returned when none matches.
const ControlTemplate* DialogTemplate::Find(int control_id) const {
  for (const auto& control : controls)
    if (control.id == control_id) return &control;
  return nullptr;
}

std::vector<LayoutItem> DialogTemplate::LayoutItems() const {
  std::vector<LayoutItem> items;
  items.reserve(controls.size());
  // There is one item per control, in template order, carrying only its id, rectangle and icon.
  for (const auto& control : controls) items.push_back({control.id, control.rect, control.icon});
  return items;
}

}  // namespace vtx52::ui
