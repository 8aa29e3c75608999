// DrvQueryJobAttributes: the page layout and copies of a job, for the spooler.
#include <array>
#include <cstring>

#include "caller_record.h"
#include "vtx52/difm.h"
#include "vtx52/records.h"
#include "vtx52/ui/driver_queries.h"

namespace vtx52::ui {
namespace {

// Level 3 holds every field; the lower levels are its first bytes.
AttributeInfo3 Attributes(const DevmodeView& v, std::uint32_t driver_copies) {
  AttributeInfo3 a{};
  a.dwJobNumberOfPagesPerSide = v.pagesPerSide();
  // The driver itself does no N-up (one page per side) and no page reordering (flags 0); the job's
  // own values are passed through.
  a.dwDrvNumberOfPagesPerSide = 1;
  // The flag is the inverse of the record's field: nupBorder 0 gives 1.
  a.dwNupBorderFlags = v.nupBorder() == 0 ? 1 : 0;
  a.dwJobPageOrderFlags = v.pageOrder();
  a.dwDrvPageOrderFlags = 0;
  a.dwJobNumberOfCopies = static_cast<std::uint32_t>(v.dmCopies());
  a.dwDrvNumberOfCopies = driver_copies;
  a.dwColorOptimization = 0;
  a.dmPrintQuality = v.dmPrintQuality();
  a.dmYResolution = v.dmYResolution();
  return a;
}

// Indexed by level; entry 0 is unused, so only levels 1 to 3 pass the check below.
constexpr std::size_t kLevelSizes[] = {0, sizeof(AttributeInfo1), sizeof(AttributeInfo2),
                                       sizeof(AttributeInfo3)};

bool QueryJobAttributes(const void* devmode, std::uint32_t level, void* info) {
  if (devmode == nullptr || info == nullptr || level == 0 || level >= std::size(kLevelSizes))
    return false;
  std::array<std::uint8_t, kDevmodeSize> record{};
  // The caller's record is copied into a full-size local one before it is checked as the driver's
  // own.
  detail::CopyCallerRecord(devmode, record);
  if (!settings::IsDriverDevmode(record)) return false;
  // The device information is mapped only to read the copies the driver makes itself, and unmapped
  // before the attributes are built.
  const DifmHandle di = DifmMapper(kDifmAllSections, "VTX52");
  if (di == nullptr) return false;
  const std::uint32_t copies = DifmGetCopiesInf(di);
  DifmUnMapper(kDifmAllSections, di);
  const AttributeInfo3 all = Attributes(DevmodeView(record.data()), copies);
  // Only the requested level's size is written, so the caller's buffer needs room for just that
  // level.
  std::memcpy(info, &all, kLevelSizes[level]);
  return true;
}

}  // namespace
}  // namespace vtx52::ui

// Returns 1 on success and 0 for a null printer, a bad level or pointer, a record that is not the
// driver's, unavailable device information, or any exception.
VTX52_EXPORT std::int32_t DrvQueryJobAttributes(vtx52::platform::PrinterHandle* printer,
                                                const void* devmode, std::uint32_t level,
                                                void* attribute_info) {
  try {
    if (printer == nullptr) return 0;
    return vtx52::ui::QueryJobAttributes(devmode, level, attribute_info) ? 1 : 0;
  } catch (...) {
    return 0;  // nothing may escape into the caller
  }
}
