// Printer installation: the default job settings, the paper and media lists, and every printer
// data value with its installation default, in a fixed order.
#include "install_printer.h"

#include <vector>

#include "vtx52/devinfo.h"
#include "vtx52/settings/devmode_ops.h"
#include "vtx52/settings/favorites_store.h"
#include "vtx52/settings/printer_data_names.h"
#include "vtx52/settings/printer_store.h"

namespace vtx52::ui {
namespace {

namespace names = settings::names;
using platform::DataType;
using platform::PrinterHandle;

// One installation write: a DWORD from the first element of a device information value (OR-ed
// with `extra`), a DWORD constant, or a block of zero bytes.
struct Write {
  enum Kind { kFromDif, kConstant, kZeros } kind;
  const char* name;
  std::uint32_t arg;  // device information id, constant or block size
  std::uint32_t extra = 0;
  bool required = true;
};

// The values in the order they are written.
constexpr Write kValues[] = {
    {Write::kFromDif, names::kRasterSkipFlag, 2000},
    {Write::kFromDif, names::kDriverCommandFlag, 2001},
    {Write::kConstant, names::kBlockSkipFlag, 1},
    {Write::kFromDif, names::kBandHeight, 2015},
    {Write::kFromDif, names::kMassDotCountBlockNum, 2016},
    {Write::kFromDif, names::kMassDotCountBlockUnit, 2017},
    {Write::kFromDif, names::kPeakDotCountBlockNum, 2018},
    {Write::kFromDif, names::kPeakDotCountBlockUnit, 2019},
    {Write::kFromDif, names::kCutStopPosition, 2020},
    {Write::kFromDif, names::kCutPosition, 2021},
    {Write::kFromDif, names::kStretchModeIgnoreFlag, 2011},
    {Write::kFromDif, names::kSleepTimer, 2004},
    {Write::kFromDif, names::kScaling, 2005},
    {Write::kFromDif, names::kPrintLayout, 2006},
    {Write::kFromDif, names::kUtility, 2008},
    {Write::kFromDif, names::kRegPositionBk, 2009},
    {Write::kFromDif, names::kAutoCutter, 2007},
    {Write::kFromDif, names::kButtonFlags, 2013, 0x100},
    {Write::kZeros, names::kRegPosition, 12},
    {Write::kFromDif, names::kMcc4DeviceFlag, 2010},
    {Write::kZeros, names::kMcc4DutyParam, 4},
    {Write::kZeros, names::kReceiptColorMessage, 8},
    {Write::kZeros, names::kHeadShadingData, 1},
    {Write::kFromDif, names::kInkWsResetFlag, 2012},
    // Counts for the paper management pages may fail; every paper reader needs APUI_PAPERNUM.
    {Write::kFromDif, names::kPaperSupCount, 2024, 0, false},
    {Write::kFromDif, names::kPaperUserMax, 2025, 0, false},
    {Write::kFromDif, names::kPaperNum, 2026},
    {Write::kConstant, names::kStatusMonitorStartFlag, 0},
};

std::uint32_t FirstElement(DifmHandle h, std::uint32_t id) {
  std::uint8_t bytes[4] = {};
  DifmLoadRegData(h, id, bytes, sizeof bytes);
  return LoadLe32(bytes);
}

bool Apply(PrinterHandle& p, DifmHandle h, const Write& w) {
  switch (w.kind) {
    case Write::kFromDif:
      return p.SetDword(w.name, FirstElement(h, w.arg) | w.extra);
    case Write::kConstant:
      return p.SetDword(w.name, w.arg);
    case Write::kZeros:
      return p.SetData(w.name, DataType::kBinary, std::vector<std::uint8_t>(w.arg, 0));
  }
  return false;
}

bool WriteDefaultDevmode(PrinterHandle& admin) {
  std::array<std::uint8_t, kDevmodeSize> record{};
  if (!settings::MakeDefaultDevmode(record, &admin)) return false;
  return admin.SetDefaultDevmode(std::span<const std::uint8_t>(record));
}

// Papers as the device information reports them (borderless flag and printable sizes set),
// and the media in use, packed.
bool WriteLists(PrinterHandle& admin, const devinfo::DeviceInfo& di) {
  const DifmHandle h = di.handle();
  const std::uint32_t count = DifmGetPaperCnt(h);
  if (count > 0) {
    std::vector<settings::PaperRecord> papers(count);
    if (DifmGetPaperInfo(h, papers.data(), 0) != count) return false;
    if (!admin.SetData(names::kPaperInfo, DataType::kBinary,
                       std::span(papers.front().data(), papers.size() * kPaperRecordSize)))
      return false;
  }
  const auto media = di.Media();
  return media.empty() || settings::WriteMediaList(admin, media);
}

bool WriteValues(PrinterHandle& admin, DifmHandle h) {
  for (const auto& w : kValues)
    if (!Apply(admin, h, w) && w.required) return false;
  return true;
}

bool WriteHelpName(PrinterHandle& admin, const PrinterHandle& reader) {
  const auto path = settings::GetHelpFilePath(reader);
  if (!path) return false;
  const auto slash = path->find_last_of('/');
  const std::string file = slash == std::string::npos ? *path : path->substr(slash + 1);
  return admin.SetData(
      names::kDriverHelpName, DataType::kSz,
      std::span(reinterpret_cast<const std::uint8_t*>(file.c_str()), file.size() + 1));
}

}  // namespace

bool InstallPrinter(PrinterHandle& admin, const PrinterHandle& reader) {
  if (!reader.GetInfo()) return false;
  // Without usable defaults nothing is stored as the printer's default settings.
  if (!WriteDefaultDevmode(admin)) return false;
  const auto di = devinfo::DeviceInfo::Open();
  if (!di) return false;
  if (!WriteLists(admin, *di) || !WriteValues(admin, di->handle())) return false;
  if (!settings::InitFavoriteStore(admin)) return false;
  return WriteHelpName(admin, reader);
}

}  // namespace vtx52::ui
