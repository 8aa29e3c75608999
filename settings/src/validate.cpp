// Validation of a job settings record against the device information and the stored papers.
#include <algorithm>
#include <vector>

#include "devmode_internal.h"
#include "vtx52/devinfo.h"
#include "vtx52/settings/devmode_ops.h"
#include "vtx52/settings/printer_data_names.h"
#include "vtx52/settings/printer_store.h"

namespace vtx52::settings {
namespace {

using namespace detail;
using platform::PrinterHandle;

constexpr std::uint32_t kResolutionValue = 1006;
constexpr std::size_t kMaxResolutionsCompared = 255;

std::int32_t ClampCount(std::int32_t value, std::int32_t max) {
  // Anything below 1 means "once"; the device maximum caps the rest.
  return std::max(std::min(value, max), 1);
}

// The copies check: copies within the device's limit. Returns the device's maximum copies.
std::optional<std::int16_t> ClampCopies(const DevmodeView& v) {
  const auto di = devinfo::DeviceInfo::Open();
  if (!di) return std::nullopt;
  const auto max = static_cast<std::int16_t>(DifmGetCopiesInf(di->handle()));
  std::int16_t copies = v.dmCopies();
  if (copies > max) copies = max;
  if (copies < 1) copies = 1;
  v.set_dmCopies(copies);
  return max;
}

// The x resolution for a print quality: a listed value, or a quality code mapped to the list.
std::optional<std::int16_t> ChooseQuality(std::int16_t quality) {
  const auto di = devinfo::DeviceInfo::Open();
  if (!di) return std::nullopt;
  const DifmHandle h = di->handle();
  const std::uint32_t n = DifmGetEnumResolutionsInf(h, nullptr);
  std::vector<std::uint8_t> list(std::size_t{n} * 8);
  if (n == 0 || DifmGetEnumResolutionsInf(h, list.data()) != n) return std::nullopt;
  std::uint8_t def[8] = {};
  if (DifmLoadDefValues(h, kResolutionValue, def, sizeof def) < sizeof def) return std::nullopt;
  auto x_of = [&](std::size_t i) { return static_cast<std::int16_t>(LoadLe32(&list[8 * i])); };
  if (quality == -4 || quality == -3) return x_of(n >= 2 ? 1 : 0);
  if (quality == -2 || quality == -1) return x_of(0);
  const std::size_t compared = std::min<std::size_t>(n, kMaxResolutionsCompared);
  for (std::size_t i = 0; i < compared; ++i)
    if (static_cast<std::int32_t>(LoadLe32(&list[8 * i])) == quality) return quality;
  return static_cast<std::int16_t>(LoadLe32(def));
}

// The paper check: settles the paper from the stored list. False when the key is not stored.
bool SettlePaper(const DevmodeView& v, const PrinterHandle& printer,
                 const std::vector<PaperRecord>& papers) {
  v.set_dmColor(2);
  const auto wanted = static_cast<std::uint16_t>(v.dmPaperSize());
  const auto it = std::find_if(papers.begin(), papers.end(), [&](const PaperRecord& r) {
    return LoadLe32(r.data() + PaperView::k_key) == wanted;
  });
  if (it == papers.end()) return false;
  const PaperView paper = v.paper();
  auto paper_bytes = v.bytes(DevmodeView::k_paper, kPaperRecordSize);
  if (paper.key() != wanted) std::copy(it->begin(), it->end(), paper_bytes.begin());
  if (v.dmPaperSize() == kUserPaperKey) {
    const std::uint32_t fields = v.dmFields();
    const bool both =
        (fields & DevmodeView::kDmPaperLength) && (fields & DevmodeView::kDmPaperWidth);
    if (both) {
      NormalizeUserPaper(DevmodeSpan(v.data(), kDevmodeSize), printer);
    } else {
      // A user size without both public sizes is checked all the same, from its paper.
      NormalizeUserSize(v, printer, paper.width(), paper.length());
    }
  } else {
    std::copy(it->begin(), it->end(), paper_bytes.begin());
    SetFormName(v, paper);
    v.set_dmPaperSize(static_cast<std::int16_t>(paper.key()));
  }
  // The public sizes follow the paper; labels with gaps include them.
  const bool labels = paper.kind() == 8;
  v.set_dmPaperWidth(static_cast<std::int16_t>(
      paper.width() + (labels ? paper.left_gap() + paper.right_gap() : 0)));
  v.set_dmPaperLength(static_cast<std::int16_t>(paper.length() + (labels ? paper.gap() : 0)));
  return true;
}

}  // namespace

bool ValidateDevmode(DevmodeSpan record, const PrinterHandle& printer) {
  if (!IsDriverDevmode(record)) return false;
  const DevmodeView v(record.data());
  const auto max_copies = ClampCopies(v);
  if (!max_copies) return false;
  const auto stored = ReadPaperList(printer);
  const auto paper_count = static_cast<std::uint32_t>(stored ? stored->size() : 0);

  v.set_dmICMMethod(v.skipMatching() != 0 ? 2 : 1);
  const std::uint32_t scale =
      ReadPrinterDword(printer, names::kScaling) != 0 ? DevmodeView::kDmScale : 0;
  v.set_dmFields(v.dmFields() | scale);
  if (v.dmPaperSize() == 0 || !(v.dmFields() & DevmodeView::kDmPaperSize)) return false;

  v.set_paperCount(paper_count);
  if (v.favoriteIndex() < 0 || v.favoriteIndex() > 11) v.set_favoriteIndex(1);
  v.set_pageEndValue(ClampCount(v.pageEndValue(), *max_copies));
  v.set_pageEndInterval(ClampCount(v.pageEndInterval(), *max_copies));

  const auto quality = ChooseQuality(v.dmPrintQuality());
  if (!quality) return false;
  v.set_dmPrintQuality(*quality);
  v.set_dmYResolution(*quality);

  if (!stored) return false;
  if (!SettlePaper(v, printer, *stored)) return false;
  v.set_dmFields(DevmodeView::kDmFieldsDefault | scale);
  return true;
}

}  // namespace vtx52::settings
