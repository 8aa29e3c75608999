// What a settings page or dialog is made of: its controls by id, kind, style and place at 96 dpi.
// Pages are written against these templates; a backend draws them (Qt) or only keeps their
// state (the headless backend of the tests).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vtx52/ui/page_layout.h"

namespace vtx52::ui {

enum class ControlKind {
  kLabel,    // static text
  kIcon,     // a picture from the resource pictures
  kPicture,  // drawn by the page (custom drawing)
  kButton,
  kCheckBox,
  kRadioButton,  // a group runs from a radio button with kStyleGroup to the next one
  kGroupBox,
  kEdit,
  kComboBox,
  kListBox,
  kListView,  // rows with icons
  kUpDown,    // spin buttons bound to the edit before it
  kSlider,
  kProgress,
};

// Style bits the pages set in their templates.
inline constexpr std::uint32_t kStyleHidden = 0x1;
inline constexpr std::uint32_t kStyleDisabled = 0x2;
inline constexpr std::uint32_t kStyleGroup = 0x4;       // starts a radio group
inline constexpr std::uint32_t kStyleDefault = 0x8;     // the button Enter presses
inline constexpr std::uint32_t kStyleReadOnly = 0x10;   // edits
inline constexpr std::uint32_t kStyleNumber = 0x20;     // edits: digits only
inline constexpr std::uint32_t kStyleDropList = 0x40;   // combo boxes: choose, not type
inline constexpr std::uint32_t kStyleMultiline = 0x80;  // edits and labels

struct ControlTemplate {
  int id = 0;
  ControlKind kind = ControlKind::kLabel;
  std::uint32_t style = 0;
  Rect rect;  // at 96 dpi, in the page's client area
  std::string text;
  int icon = 0;        // resource picture number (0: none)
  int max_length = 0;  // edits: characters (0: no limit)
};

struct DialogTemplate {
  int id = 0;
  int width = 0;  // client size at 96 dpi
  int height = 0;
  std::string title;
  std::vector<ControlTemplate> controls;

  const ControlTemplate* Find(int control_id) const;
  // The layout table of this template, for scaling to the screen.
  std::vector<LayoutItem> LayoutItems() const;
};

}  // namespace vtx52::ui
