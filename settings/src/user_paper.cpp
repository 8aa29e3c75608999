// The user-defined paper size: limits by paper kind, and the stored user size that replaces a
// value out of range.
#include <algorithm>
#include <array>
#include <optional>

#include "devmode_internal.h"
#include "vtx52/settings/devmode_ops.h"
#include "vtx52/settings/printer_store.h"

namespace vtx52::settings {
namespace {

using namespace detail;
using platform::PrinterHandle;

struct Range {
  std::int64_t min, max;
  bool Contains(std::int64_t v) const { return v >= min && v <= max; }
};
constexpr Range kAny{INT64_MIN, INT64_MAX};
constexpr Range kZeroOnly{0, 0};

struct KindLimits {
  std::array<std::uint32_t, 5> kinds;  // unused slots repeat the first kind
  Range width;
  std::int64_t side_margin_min;  // left and right; also the floor of maxLeft / maxRight
  std::int64_t end_margin_min;   // top and bottom; also the floor of maxTop / maxBottom
  bool margins_zero;             // every margin must be 0
  Range gap;
  Range width_with_gaps;
  Range length;
};

constexpr Range kLength{60, 4000};
constexpr KindLimits kLimits[] = {
    {{2, 7, 2, 2, 2}, {250, 1200}, 27, 15, false, kAny, kAny, kLength},
    {{1, 3, 17, 18, 19}, {250, 1200}, 27, 15, false, {30, 100}, kAny, kLength},
    {{0, 16, 0, 0, 0}, {240, 1190}, 15, 15, false, {25, 95}, {250, 1200}, kLength},
    {{8, 8, 8, 8, 8}, {240, 1068}, 0, 0, true, {25, 95}, {250, 1200}, kLength},
    {{9, 9, 9, 9, 9}, {250, 1200}, 5, 8, false, {30, 100}, kAny, kLength},
};
// Any other kind has no size of its own: width and length are reset unless they are 0.
constexpr KindLimits kOtherKinds{{}, kZeroOnly, 0, 0, false, kAny, kAny, kZeroOnly};

const KindLimits& LimitsOf(std::uint32_t kind) {
  for (const auto& l : kLimits)
    if (std::find(l.kinds.begin(), l.kinds.end(), kind) != l.kinds.end()) return l;
  return kOtherKinds;
}

bool HasGapRule(std::uint32_t kind) {
  static constexpr std::uint32_t kKinds[] = {0, 1, 3, 8, 9, 16, 17, 18, 19};
  return std::find(std::begin(kKinds), std::end(kKinds), kind) != std::end(kKinds);
}

// A margin is kept when it lies between the minimum and its (floored) upper limit.
std::int64_t CheckMargin(std::int64_t value, std::int64_t stored, std::int64_t min,
                         std::int64_t max, bool must_be_zero) {
  if (must_be_zero) return value == 0 ? value : stored;
  return (value < min || value > std::max(max, min)) ? stored : value;
}

void CheckGaps(const PaperView& paper, const PaperView& stored, std::int64_t width) {
  std::int64_t left = paper.left_gap(), right = paper.right_gap();
  if (paper.left() + left < 27 || left > 50) left = stored.left_gap();
  if (paper.right() + right < 27 || right > 955) right = stored.right_gap();
  if (!Range{250, 1200}.Contains(left + width + right)) {
    left = stored.left_gap();
    right = stored.right_gap();
  }
  paper.set_left_gap(static_cast<std::uint32_t>(left));
  paper.set_right_gap(static_cast<std::uint32_t>(right));
}

std::uint32_t NonNegative(std::int64_t v) {
  return static_cast<std::uint32_t>(std::max<std::int64_t>(v, 0));
}

}  // namespace

void detail::NormalizeUserSize(const DevmodeView& record, const PrinterHandle& printer,
                               std::int64_t width, std::int64_t length) {
  PaperRecord stored_bytes{};
  if (auto found = FindStoredPaper(printer, kUserPaperKey)) stored_bytes = *found;
  const PaperView stored(stored_bytes.data());
  const PaperView paper = record.paper();
  const KindLimits& lim = LimitsOf(paper.kind());

  // Upper margin limits come from the values before any change, in signed arithmetic so that
  // a small paper gives a negative limit (raised to the floor) rather than a huge one.
  const std::int64_t top = paper.top(), bottom = paper.bottom();
  const std::int64_t left = paper.left(), right = paper.right();
  const std::int64_t max_left = width - right - 30, max_right = width - left - 30;
  const std::int64_t max_top = length - bottom - 30, max_bottom = length - top - 30;

  if (!lim.width.Contains(width)) width = stored.width();
  paper.set_left(NonNegative(
      CheckMargin(left, stored.left(), lim.side_margin_min, max_left, lim.margins_zero)));
  paper.set_right(NonNegative(
      CheckMargin(right, stored.right(), lim.side_margin_min, max_right, lim.margins_zero)));
  paper.set_width(NonNegative(width));
  if (!lim.length.Contains(length)) length = stored.length();
  paper.set_top(
      NonNegative(CheckMargin(top, stored.top(), lim.end_margin_min, max_top, lim.margins_zero)));
  paper.set_bottom(NonNegative(
      CheckMargin(bottom, stored.bottom(), lim.end_margin_min, max_bottom, lim.margins_zero)));
  paper.set_length(NonNegative(length));

  paper.set_reserved0(stored.reserved0());
  paper.set_key(static_cast<std::uint16_t>(record.dmPaperSize()));
  const std::uint32_t kind = paper.kind();
  if ((paper.flags() & 0x3000) == 0x3000 && (kind == 0 || kind == 16 || kind == 8))
    CheckGaps(paper, stored, paper.width());
  if ((paper.flags() & 0x800) && HasGapRule(kind) && !lim.gap.Contains(paper.gap()))
    paper.set_gap(stored.gap());

  std::copy_n(stored_bytes.begin() + PaperView::k_name, PaperView::kNameBytes,
              paper.bytes(PaperView::k_name, PaperView::kNameBytes).begin());
  SetFormName(record, paper);
  paper.set_printable_width(
      NonNegative(std::int64_t{paper.width()} - paper.right() - paper.left()));
  paper.set_printable_length(
      NonNegative(std::int64_t{paper.length()} - paper.top() - paper.bottom()));
}

bool NormalizeUserPaper(DevmodeSpan record, const PrinterHandle& printer) {
  const DevmodeView v(record.data());
  const PaperView paper = v.paper();
  std::int64_t width = v.dmPaperWidth(), length = v.dmPaperLength();
  // Label paper carries its gaps in the public sizes; the paper's own sizes exclude them.
  if (paper.kind() == 8) {
    width -= std::int64_t{paper.left_gap()} + paper.right_gap();
    length -= paper.gap();
  }
  NormalizeUserSize(v, printer, width, length);
  return true;
}

}  // namespace vtx52::settings
