// Default, validation and the printer's default of the job settings record.
#include "vtx52/settings/devmode_ops.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "devmode_internal.h"
#include "vtx52/devinfo.h"
#include "vtx52/settings/printer_data_names.h"
#include "vtx52/settings/printer_store.h"

namespace vtx52::settings {
namespace {

using namespace detail;
using platform::PrinterHandle;

// Name of the printer that ModelPrinterPaperCount opens; the paper count copied into a new record
// comes from that printer's stored list, not from the printer passed to MakeDefaultDevmode.
constexpr char kModelName[] = "Brightlane BLX-7700C";
// Identifiers of the device information values read by MakeDefaultDevmode: the default paper key,
// the x and y resolution pair, and the text used as the favourite's name.
constexpr std::uint32_t kDefaultPaperValue = 2030;
constexpr std::uint32_t kResolutionValue = 1006;
constexpr std::uint32_t kFavoriteNameText = 4710;

struct Resolution {
  std::int32_t x = 0, y = 0;
};

// Reads two little-endian 32-bit values, x first and then y; fewer than 8 bytes loaded gives
// nullopt, and MakeDefaultDevmode then fails.
std::optional<Resolution> DefaultResolution(DifmHandle h) {
  std::uint8_t pair[8] = {};
  if (DifmLoadDefValues(h, kResolutionValue, pair, sizeof pair) < sizeof pair) return std::nullopt;
  return Resolution{static_cast<std::int32_t>(LoadLe32(pair)),
                    static_cast<std::int32_t>(LoadLe32(pair + 4))};
}

// Stored paper count of the printer named after the model, as the defaults carry it.
std::uint32_t ModelPrinterPaperCount(const PrinterHandle* printer) {
  // A null printer is allowed and gives a count of 0, as does a missing model printer or a paper
  // list that cannot be read.
  if (!printer) return 0;
  const auto model = printer->spooler().OpenPrinter(kModelName, platform::Access::kUse);
  if (!model) return 0;
  const auto papers = ReadPaperList(*model);
  return papers ? static_cast<std::uint32_t>(papers->size()) : 0;
}

// Fills the colour part of the private area; WritePrivateDefaults calls it after the signature and
// the paper record are in place.
void WriteColorDefaults(const DevmodeView& v) {
  v.set_planeCount(4);
  v.set_matchingMode(6);
  v.set_gammaSelect(2);
  v.set_halftoneMethod(3);
  v.set_mediaCode(1);
  v.set_tintSelect(255);
  static constexpr std::uint8_t kBytes72[4] = {4, 1, 1, 0};
  std::copy(std::begin(kBytes72), std::end(kBytes72),
            v.bytes(DevmodeView::k_colorBytes72, 4).begin());
  v.set_matchingOverride(2);
  v.set_processFlags(1);
}

void WritePublicDefaults(const DevmodeView& v, const PaperView& paper, Resolution res,
                         std::uint32_t collate) {
  v.set_dmSpecVersion(0x0401);
  v.set_dmDriverVersion(0x0500);
  v.set_dmSize(static_cast<std::uint16_t>(kDevmodePublicSize));
  v.set_dmDriverExtra(static_cast<std::uint16_t>(kDevmodePrivateSize));
  v.set_dmFields(DevmodeView::kDmFieldsDefault);
  v.set_dmOrientation(1);
  v.set_dmPaperSize(static_cast<std::int16_t>(paper.key()));
  const bool labels = paper.kind() == 8;
  // For kind 8 papers the record's size includes the gaps, as StoredPaperSizes reports it: a width
  // of 1016 with 15 on each side gives 1046 (0.1 mm).
  v.set_dmPaperLength(static_cast<std::int16_t>(paper.length() + (labels ? paper.gap() : 0)));
  v.set_dmPaperWidth(static_cast<std::int16_t>(
      paper.width() + (labels ? paper.left_gap() + paper.right_gap() : 0)));
  v.set_dmScale(100);
  v.set_dmCopies(1);
  v.set_dmDefaultSource(7);
  // The x resolution goes into dmPrintQuality and the y resolution into dmYResolution, so the
  // record holds a resolution in dpi and not a quality code.
  v.set_dmPrintQuality(static_cast<std::int16_t>(res.x));
  v.set_dmColor(2);
  v.set_dmDuplex(1);
  v.set_dmYResolution(static_cast<std::int16_t>(res.y));
  v.set_dmTTOption(1);
  v.set_dmCollate(static_cast<std::int16_t>(collate));
  SetFormName(v, paper);
  v.set_dmPelsWidth(649);
  v.set_dmPelsHeight(1074);
  v.set_dmICMMethod(1);
  v.set_dmICMIntent(2);
  v.set_dmMediaType(1);
  v.set_dmDitherType(2);
}

// The signature is written first so that IsDriverDevmode recognises the record; `paper` is a whole
// stored paper record of kPaperRecordSize bytes, copied unchanged into the private area.
void WritePrivateDefaults(const DevmodeView& v, std::span<const std::uint8_t> paper,
                          std::uint32_t paper_count, const std::string& favorite) {
  v.WriteSignature();
  v.set_pageLevel(15);
  std::copy(paper.begin(), paper.end(), v.bytes(DevmodeView::k_paper, kPaperRecordSize).begin());
  v.set_paperCount(paper_count);
  v.set_optionFlag(1);
  WriteColorDefaults(v);
  v.set_favoriteName(favorite);  // at most 63 characters and a zero
  v.set_favoriteIndex(1);
  v.set_pagesPerSide(1);
  v.set_pageEndValue(1);
  v.set_pageEndInterval(1);
  v.set_pageEndFlags(3);
  v.set_overlayMode(2);
  v.set_overlayVariant(2);
  v.set_mediaKey(1);
}

}  // namespace

void detail::SetFormName(const DevmodeView& record, const PaperView& paper) {
  record.set_dmFormName(paper.name());
}

// All device values are read before the record is touched, so any failure (no device information,
// a paper key DifmGetPaperInfo does not know, a short resolution pair) returns false and leaves
// `record` as it was.
bool MakeDefaultDevmode(DevmodeSpan record, const PrinterHandle* printer) {
  const auto di = devinfo::DeviceInfo::Open();
  if (!di) return false;
  const DifmHandle h = di->handle();
  std::uint8_t key_bytes[4] = {};
  DifmLoadDefValues(h, kDefaultPaperValue, key_bytes, sizeof key_bytes);
  std::array<std::uint8_t, kPaperRecordSize> paper{};
  // Only the low 16 bits of the loaded default value are used as the paper key.
  if (DifmGetPaperInfo(h, paper.data(), LoadLe32(key_bytes) & 0xFFFF) == 0) return false;
  const auto res = DefaultResolution(h);
  if (!res) return false;
  const std::uint32_t collate = DifmGetCollateInf(h);
  // A missing favourite text gives an empty name.
  const std::string favorite = di->Text(kFavoriteNameText).value_or(std::string());
  const std::uint32_t paper_count = ModelPrinterPaperCount(printer);

  // Zeroing first means every field that the defaults do not set is 0.
  std::fill(record.begin(), record.end(), std::uint8_t{0});
  const DevmodeView v(record.data());
  WritePublicDefaults(v, PaperView(paper.data()), *res, collate);
  WritePrivateDefaults(v, paper, paper_count, favorite);
  return true;
}

// The record must be at least a full driver record before its signature is checked; the const_cast
// only lets the view read it.
bool IsDriverDevmode(std::span<const std::uint8_t> record) {
  if (record.size() < kDevmodeSize) return false;
  return DevmodeView(const_cast<std::uint8_t*>(record.data())).HasSignature();
}

// `dest` is zeroed before anything else, so a short copy leaves zeros after the copied bytes and a
// rejected input leaves it all zero.
std::size_t CopyDevmode(std::span<const std::uint8_t> input, DevmodeSpan dest) {
  std::fill(dest.begin(), dest.end(), std::uint8_t{0});
  if (input.size() < kDevmodePublicSize) return 0;
  // The input's own public size plus driver extra bounds the copy, limited further by the driver's
  // record size and the bytes actually passed: a record that declares more than was passed copies
  // only what was passed.
  const std::size_t declared = std::size_t{LoadLe16(input.data() + DevmodeView::k_dmSize)} +
                               LoadLe16(input.data() + DevmodeView::k_dmDriverExtra);
  const std::size_t n = std::min({declared, kDevmodeSize, input.size()});
  std::copy_n(input.begin(), n, dest.begin());
  // The result is 0 when the input is shorter than the public part or declares no bytes at all.
  return n;
}

// False when the printer's information cannot be read, it holds no record, or CopyDevmode copies
// nothing.
bool ReadPrinterDevmode(const PrinterHandle& printer, DevmodeSpan dest) {
  const auto info = printer.GetInfo();
  if (!info || !info->devmode) return false;
  return CopyDevmode(*info->devmode, dest) > 0;
}

}  // namespace vtx52::settings
