// Device capability answers: one table entry per capability index.
#include "capability_answers.h"

#include <algorithm>
#include <array>

#include "vtx52/bytes.h"
#include "vtx52/devinfo.h"
#include "vtx52/records.h"
#include "vtx52/settings/printer_data_names.h"
#include "vtx52/settings/printer_store.h"
#include "vtx52/ui/driver_queries.h"

namespace vtx52::ui::detail {
namespace {

namespace names = settings::names;
using Context = CapabilityContext;

constexpr std::uint16_t kAutomaticBin = 7;
constexpr std::uint32_t kBinNamesValue = 1000;
constexpr std::uint32_t kPagesPerSideValue = 1012;

CapabilityResult Value(std::uint32_t v) {
  return {v, {}};
}

// A missing printer reads as 0, so the scaling and print-layout checks below take their off branch
// when there is no printer.
std::uint32_t PrinterDword(const Context& c, const char* name) {
  return c.printer ? settings::ReadPrinterDword(*c.printer, name) : 0;
}

// Answers that never read the context; the table makes one instantiation per constant value.
template <std::uint32_t V>
CapabilityResult Constant(const Context&) {
  return Value(V);
}

// Wraps a device information accessor that takes the open handle, so each scalar capability is a
// single table entry with no output bytes.
template <std::uint32_t (*Accessor)(DifmHandle)>
CapabilityResult FromDif(const Context& c) {
  return Value(Accessor(c.di));
}

// The elements of a device information value as the array accessors copy them.
CapabilityResult DifArray(const Context& c, std::uint32_t id) {
  const auto block = devinfo::DeviceInfo::Borrow(c.di).Values(id);
  // A value absent from the device information answers 0 with no output; otherwise the answer is
  // the element count and the output is the raw element bytes.
  if (!block) return Value(0);
  return {block->count, {block->elements.begin(), block->elements.end()}};
}

CapabilityResult Fields(const Context& c) {
  // The scale bit joins the default field bits only when the printer's stored scaling value is
  // nonzero.
  return Value(PrinterDword(c, names::kScaling) != 0
                   ? DevmodeView::kDmFieldsDefault | DevmodeView::kDmScale
                   : DevmodeView::kDmFieldsDefault);
}

CapabilityResult Papers(const Context& c) {
  // Without a printer there are no stored papers: the answer is 0 with no output.
  if (!c.printer) return Value(0);
  const auto keys = settings::StoredPaperKeys(*c.printer);
  // One little-endian 16-bit key per stored paper; for example, 3 keys give 6 output bytes and the
  // answer 3.
  CapabilityResult r{static_cast<std::uint32_t>(keys.size()),
                     std::vector<std::uint8_t>(keys.size() * 2)};
  for (std::size_t i = 0; i < keys.size(); ++i) StoreLe16(&r.output[2 * i], keys[i]);
  return r;
}

CapabilityResult PaperSizes(const Context& c) {
  if (!c.printer) return Value(0);
  const auto sizes = settings::StoredPaperSizes(*c.printer);
  // Each size takes 8 bytes, the pair's first value and then its second, as little-endian 32-bit
  // words, so n sizes give 8n bytes.
  CapabilityResult r{static_cast<std::uint32_t>(sizes.size()),
                     std::vector<std::uint8_t>(sizes.size() * 8)};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    StoreLe32(&r.output[8 * i], sizes[i].first);
    StoreLe32(&r.output[8 * i + 4], sizes[i].second);
  }
  return r;
}

// Each 128-byte slot is zeroed before the first 64 bytes of the name go in, so a name of 32
// characters or more still ends inside its slot.
CapabilityResult PaperNames(const Context& c) {
  if (!c.printer) return Value(0);
  auto slots = settings::StoredPaperNames(*c.printer);
  // The count comes from integer division of the slot bytes, so a partial trailing slot is not
  // counted.
  return {static_cast<std::uint32_t>(slots.size() / kPaperNameSlotBytes), std::move(slots)};
}

CapabilityResult Bins(const Context&) {
  // This is always exactly one bin, and neither the printer nor the device information is read.
  CapabilityResult r{1, std::vector<std::uint8_t>(2)};
  StoreLe16(r.output.data(), kAutomaticBin);
  return r;
}

CapabilityResult BinNames(const Context& c) {
  return DifArray(c, kBinNamesValue);
}

CapabilityResult Resolutions(const Context& c) {
  // The first call, with no buffer, gets the count; the second fills 8 bytes per resolution. If
  // the second count differs from the first, the whole answer drops to 0 with no output.
  const std::uint32_t n = DifmGetEnumResolutionsInf(c.di, nullptr);
  CapabilityResult r{n, std::vector<std::uint8_t>(std::size_t{n} * 8)};
  if (n != 0 && DifmGetEnumResolutionsInf(c.di, r.output.data()) != n) return Value(0);
  return r;
}

CapabilityResult PagesPerSide(const Context& c) {
  // The pages-per-side list is offered only when the printer's print-layout value is nonzero;
  // otherwise the answer is 0.
  if (PrinterDword(c, names::kPrintLayout) == 0) return Value(0);
  return DifArray(c, kPagesPerSideValue);
}

// The default settings record of the printer the caller names.
std::optional<std::vector<std::uint8_t>> NamedPrinterDefault(const Context& c) {
  // With no device name, this reads the given printer's own default record, and there is none when
  // there is no printer or its info lacks one.
  if (c.device_name == nullptr) {
    if (!c.printer) return std::nullopt;
    const auto info = c.printer->GetInfo();
    return info ? info->devmode : std::nullopt;
  }
  // The printer's spooler is reused when there is a printer; otherwise one is opened with default
  // options. The named printer is then opened for use only.
  auto spooler = c.printer ? std::optional(c.printer->spooler())
                           : platform::Spooler::Open(platform::SpoolerOptions{});
  if (!spooler) return std::nullopt;
  const auto named = spooler->OpenPrinter(c.device_name, platform::Access::kUse);
  if (!named) return std::nullopt;
  const auto info = named->GetInfo();
  return info ? info->devmode : std::nullopt;
}

// The form name of the printer's default settings: at most 31 characters and a zero, whatever
// the stored field holds. 0 when the printer has no default record.
CapabilityResult MediaReady(const Context& c) {
  // The record must reach past the whole form name slot, else the answer is 0, so the scan below
  // never reads beyond the record.
  constexpr std::size_t kFormEnd = DevmodeView::k_dmFormName + kMediaReadySlotBytes;
  const auto record = NamedPrinterDefault(c);
  if (!record || record->size() < kFormEnd) return Value(0);
  // One unit of the slot is kept back for the terminating zero, so the scan stops at a zero unit
  // or at the slot's units less one.
  constexpr std::size_t kMaxUnits = kMediaReadySlotBytes / 2 - 1;
  const std::uint8_t* form = record->data() + DevmodeView::k_dmFormName;
  std::size_t units = 0;
  while (units < kMaxUnits && LoadLe16(form + 2 * units) != 0) ++units;
  // The output is the units found plus one zero unit; for example, a 6-unit form name gives 14
  // bytes and the answer 1.
  CapabilityResult r{1, std::vector<std::uint8_t>(2 * (units + 1), 0)};
  std::copy_n(form, 2 * units, r.output.begin());
  return r;
}

using Answer = CapabilityResult (*)(const Context&);
struct Entry {
  std::uint16_t capability;
  Answer answer;
};

// The table is searched in order and the first matching entry wins. The file-dependency and
// personality entries answer 0 with no output.
constexpr Entry kAnswers[] = {
    {DC_FIELDS, Fields},
    {DC_PAPERS, Papers},
    {DC_PAPERSIZE, PaperSizes},
    {DC_MINEXTENT, FromDif<DifmGetDeviceCapsMinExtentInf>},
    {DC_MAXEXTENT, FromDif<DifmGetDeviceCapsMaxExtentInf>},
    {DC_BINS, Bins},
    {DC_DUPLEX, FromDif<DifmGetDuplexInf>},
    {DC_SIZE, Constant<kDevmodePublicSize>},
    {DC_EXTRA, Constant<kDevmodePrivateSize>},
    {DC_VERSION, Constant<0x401>},
    {DC_DRIVER, Constant<0x500>},
    {DC_BINNAMES, BinNames},
    {DC_ENUMRESOLUTIONS, Resolutions},
    {DC_FILEDEPENDENCIES, Constant<0>},
    {DC_TRUETYPE, FromDif<DifmGetTrueTypeInf>},
    {DC_PAPERNAMES, PaperNames},
    {DC_ORIENTATION, FromDif<DifmGetOrientationInf>},
    {DC_COPIES, FromDif<DifmGetCopiesInf>},
    {DC_COLLATE, FromDif<DifmGetCollateInf>},
    {DC_PERSONALITY, Constant<0>},
    {DC_PRINTRATE, FromDif<DifmGetPrintRateInf>},
    {DC_PRINTRATEUNIT, FromDif<DifmGetPrintRateUnitInf>},
    {DC_PRINTERMEM, FromDif<DifmGetPrinterMemInf>},
    {DC_MEDIAREADY, MediaReady},
    {DC_STAPLE, FromDif<DifmGetStapleInf>},
    {DC_PRINTRATEPPM, FromDif<DifmGetPrintRatePPMInf>},
    {DC_COLORDEVICE, FromDif<DifmGetColorDeviceInf>},
    {DC_NUP, PagesPerSide},
};

}  // namespace

// This is a linear scan of the table; an index not in it answers kCapabilityUnsupported with no
// output bytes.
CapabilityResult AnswerCapability(const CapabilityContext& context, std::uint16_t capability) {
  for (const auto& e : kAnswers)
    if (e.capability == capability) return e.answer(context);
  return Value(kCapabilityUnsupported);
}

}  // namespace vtx52::ui::detail
