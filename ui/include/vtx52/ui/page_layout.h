// Where the controls of a settings page or dialog sit on a screen of any resolution: the layout
// tables are drawn at 96 dots per inch and every value scales with the screen's resolution.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vtx52/ui/api.h"

namespace vtx52::ui {

struct ScreenDpi {
  int x = 96;
  int y = 96;
  bool operator==(const ScreenDpi&) const = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// A control's place at 96 dpi, and the icon it shows (0: none).
struct LayoutItem {
  int control_id = 0;
  Rect rect;
  int icon = 0;
};

// A page's or dialog's client size at 96 dpi and its controls.
struct LayoutTable {
  int width = 0;
  int height = 0;
  std::span<const LayoutItem> items;
};

// The document sheet's frame at 96 dpi: its client size, the tab control and the four buttons,
// as (left, top, right, bottom).
struct FrameRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const FrameRect&) const = default;
};
struct SheetFrameLayout {
  int width = 0;
  int height = 0;
  FrameRect tab;
  FrameRect ok;
  FrameRect cancel;
  FrameRect apply;
  FrameRect help;
};

// The document sheet's frame as designed.
inline constexpr SheetFrameLayout kDocumentSheetFrame{610,
                                                      432,
                                                      {6, 7, 604, 396},
                                                      {286, 402, 361, 425},
                                                      {367, 402, 442, 425},
                                                      {448, 402, 523, 425},
                                                      {529, 402, 604, 425}};

// value × dpi / 96, rounded to the nearest whole number (halves away from zero).
VTX52_UI_API int ScaleToDpi(int value, int dpi);

struct PlacedControl {
  int control_id = 0;
  Rect rect;
  bool operator==(const PlacedControl&) const = default;
};
struct PageLayout {
  int width = 0;
  int height = 0;
  std::vector<PlacedControl> controls;
};

// The page at the screen's resolution, or nothing at 96 × 96, where the template's own layout
// stands and no control is moved.
VTX52_UI_API std::optional<PageLayout> LayoutPage(const LayoutTable& table, ScreenDpi dpi);

// The sheet's frame at the screen's resolution. When the tab control's client area, as the
// toolkit drew it, is wider or taller than the scaled design, the frame and its buttons move out
// by the difference so that nothing is hidden.
struct SheetFrame {
  int width = 0;
  int height = 0;
  Rect tab;
  Rect ok;
  Rect cancel;
  Rect apply;
  Rect help;
};
VTX52_UI_API SheetFrame LayoutSheetFrame(const SheetFrameLayout& design, ScreenDpi dpi,
                                         int tab_area_width, int tab_area_height);

// The size an icon is drawn at: its pictures are made at twice the 96 dpi size, so natural ×
// dpi / 192; past 99 dots the toolkit's default size (nothing) is used.
VTX52_UI_API std::optional<int> LayoutIconSize(int natural, int dpi);

}  // namespace vtx52::ui
