// Scaling of the layout tables to the screen's resolution.
#include "vtx52/ui/page_layout.h"

#include <algorithm>
#include <cstdint>

namespace vtx52::ui {
namespace {

// Table coordinates are designed at this resolution, so at 96 dpi ScaleToDpi returns them
// unchanged.
constexpr int kDesignDpi = 96;
constexpr int kLargestIcon = 99;

Rect ScaleRect(const Rect& r, ScreenDpi dpi) {
  return {ScaleToDpi(r.x, dpi.x), ScaleToDpi(r.y, dpi.y), ScaleToDpi(r.width, dpi.x),
          ScaleToDpi(r.height, dpi.y)};
}

// Converts left/top/right/bottom to x, y, width and height, growing the size or moving the
// position by dx and dy.
Rect ScaleFrameRect(const FrameRect& r, ScreenDpi dpi, int dx, int dy, bool grows) {
  const int left = ScaleToDpi(r.left, dpi.x), top = ScaleToDpi(r.top, dpi.y);
  const int right = ScaleToDpi(r.right, dpi.x), bottom = ScaleToDpi(r.bottom, dpi.y);
  // The tab control grows with the difference; the buttons below and right of it move.
  if (grows) return {left, top, right - left + dx, bottom - top + dy};
  return {left + dx, top + dy, right - left, bottom - top};
}

}  // namespace

int ScaleToDpi(int value, int dpi) {
  // Computed wide so that a large value at a large resolution does not overflow.
  const std::int64_t product = static_cast<std::int64_t>(value) * dpi;
  const std::int64_t half = kDesignDpi / 2;
  // Rounds halves away from zero: 1 at 144 dpi is 144, plus 48 gives 192 and then 2; -1 gives -2.
  const std::int64_t scaled =
      product >= 0 ? (product + half) / kDesignDpi : -((-product + half) / kDesignDpi);
  return static_cast<int>(std::clamp<std::int64_t>(scaled, INT32_MIN, INT32_MAX));
}

std::optional<PageLayout> LayoutPage(const LayoutTable& table, ScreenDpi dpi) {
  // A zero resolution gives no layout rather than a page scaled to nothing.
  if (dpi == ScreenDpi{}) return std::nullopt;
  PageLayout layout{ScaleToDpi(table.width, dpi.x), ScaleToDpi(table.height, dpi.y), {}};
  layout.controls.reserve(table.items.size());
  for (const auto& item : table.items)
    layout.controls.push_back({item.control_id, ScaleRect(item.rect, dpi)});
  return layout;
}

SheetFrame LayoutSheetFrame(const SheetFrameLayout& design, ScreenDpi dpi, int tab_area_width,
                            int tab_area_height) {
  const int tab_width = ScaleToDpi(design.tab.right - design.tab.left, dpi.x);
  const int tab_height = ScaleToDpi(design.tab.bottom - design.tab.top, dpi.y);
  // dx and dy are how far the tab area exceeds the scaled tab, never negative, so the frame never
  // shrinks below its design. Example: a 200-wide tab at 96 dpi in a 260-wide area gives dx 60, so
  // the frame and tab widen by 60 and the buttons move right by 60.
  const int dx = std::max(0, tab_area_width - tab_width);
  const int dy = std::max(0, tab_area_height - tab_height);
  return {ScaleToDpi(design.width, dpi.x) + dx,
          ScaleToDpi(design.height, dpi.y) + dy,
          ScaleFrameRect(design.tab, dpi, dx, dy, true),
          ScaleFrameRect(design.ok, dpi, dx, dy, false),
          ScaleFrameRect(design.cancel, dpi, dx, dy, false),
          ScaleFrameRect(design.apply, dpi, dx, dy, false),
          ScaleFrameRect(design.help, dpi, dx, dy, false)};
}

std::optional<int> LayoutIconSize(int natural, int dpi) {
  // Half the scaled size, truncated: 64 at 96 dpi gives 32; at 384 dpi it gives 128, which exceeds
  // the largest icon and yields none, as does a result of 0 or less.
  const std::int64_t size = static_cast<std::int64_t>(natural) * dpi / (2 * kDesignDpi);
  if (size <= 0 || size > kLargestIcon) return std::nullopt;
  return static_cast<int>(size);
}

}  // namespace vtx52::ui
