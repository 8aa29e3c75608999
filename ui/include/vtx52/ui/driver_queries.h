// The driver queries of the printer interface library: device capabilities, job attributes, the
// can-it-print check and conversion of job settings records, as plain C entry points.
//
// `printer` is the caller's open printer of the platform's spooler; names are UTF-8.
#pragma once

#include <cstdint>

#include "vtx52/export.h"

namespace vtx52::platform {
class PrinterHandle;
}

// Capability indexes of DrvDeviceCapabilities. Any other index answers kCapabilityUnsupported.
inline constexpr std::uint16_t DC_FIELDS = 1;
inline constexpr std::uint16_t DC_PAPERS = 2;
inline constexpr std::uint16_t DC_PAPERSIZE = 3;
inline constexpr std::uint16_t DC_MINEXTENT = 4;
inline constexpr std::uint16_t DC_MAXEXTENT = 5;
inline constexpr std::uint16_t DC_BINS = 6;
inline constexpr std::uint16_t DC_DUPLEX = 7;
inline constexpr std::uint16_t DC_SIZE = 8;
inline constexpr std::uint16_t DC_EXTRA = 9;
inline constexpr std::uint16_t DC_VERSION = 10;
inline constexpr std::uint16_t DC_DRIVER = 11;
inline constexpr std::uint16_t DC_BINNAMES = 12;
inline constexpr std::uint16_t DC_ENUMRESOLUTIONS = 13;
inline constexpr std::uint16_t DC_FILEDEPENDENCIES = 14;
inline constexpr std::uint16_t DC_TRUETYPE = 15;
inline constexpr std::uint16_t DC_PAPERNAMES = 16;
inline constexpr std::uint16_t DC_ORIENTATION = 17;
inline constexpr std::uint16_t DC_COPIES = 18;
inline constexpr std::uint16_t DC_COLLATE = 22;
inline constexpr std::uint16_t DC_PERSONALITY = 25;
inline constexpr std::uint16_t DC_PRINTRATE = 26;
inline constexpr std::uint16_t DC_PRINTRATEUNIT = 27;
inline constexpr std::uint16_t DC_PRINTERMEM = 28;
inline constexpr std::uint16_t DC_MEDIAREADY = 29;
inline constexpr std::uint16_t DC_STAPLE = 30;
inline constexpr std::uint16_t DC_PRINTRATEPPM = 31;
inline constexpr std::uint16_t DC_COLORDEVICE = 32;
inline constexpr std::uint16_t DC_NUP = 33;

// The answer of an unknown index, and of a device information file that cannot be opened.
inline constexpr std::uint32_t kCapabilityUnsupported = 0xFFFFFFFF;

// Sizes of the slots some capabilities write per entry.
inline constexpr std::uint32_t kPaperNameSlotBytes = 128;  // DC_PAPERNAMES: 64 UTF-16 units
inline constexpr std::uint32_t kMediaReadySlotBytes = 64;  // DC_MEDIAREADY: 32 UTF-16 units

// Answers capability `capability` for the printer. With a non-null `output`, also writes the
// entries the capability lists. The output is the caller's: ask with a null output first to
// learn the number of entries, then pass a buffer that holds them (C++ callers use
// vtx52::ui::QueryDeviceCapability, which returns the bytes instead). `device_name` names the
// printer whose default settings DC_MEDIAREADY reports (null: `printer` itself). `devmode` is
// not used.
VTX52_EXPORT std::uint32_t DrvDeviceCapabilities(vtx52::platform::PrinterHandle* printer,
                                                 const char* device_name, std::uint16_t capability,
                                                 void* output, const void* devmode);

// The job attributes the spooler lays pages out by, per level (1-3).
struct AttributeInfo1 {
  std::uint32_t dwJobNumberOfPagesPerSide;
  std::uint32_t dwDrvNumberOfPagesPerSide;
  std::uint32_t dwNupBorderFlags;  // 1: no border
  std::uint32_t dwJobPageOrderFlags;
  std::uint32_t dwDrvPageOrderFlags;
  std::uint32_t dwJobNumberOfCopies;
  std::uint32_t dwDrvNumberOfCopies;
};
struct AttributeInfo2 {
  std::uint32_t dwJobNumberOfPagesPerSide;
  std::uint32_t dwDrvNumberOfPagesPerSide;
  std::uint32_t dwNupBorderFlags;
  std::uint32_t dwJobPageOrderFlags;
  std::uint32_t dwDrvPageOrderFlags;
  std::uint32_t dwJobNumberOfCopies;
  std::uint32_t dwDrvNumberOfCopies;
  std::uint32_t dwColorOptimization;
};
struct AttributeInfo3 {
  std::uint32_t dwJobNumberOfPagesPerSide;
  std::uint32_t dwDrvNumberOfPagesPerSide;
  std::uint32_t dwNupBorderFlags;
  std::uint32_t dwJobPageOrderFlags;
  std::uint32_t dwDrvPageOrderFlags;
  std::uint32_t dwJobNumberOfCopies;
  std::uint32_t dwDrvNumberOfCopies;
  std::uint32_t dwColorOptimization;
  std::int16_t dmPrintQuality;
  std::int16_t dmYResolution;
};
static_assert(sizeof(AttributeInfo1) == 28);
static_assert(sizeof(AttributeInfo2) == 32);
static_assert(sizeof(AttributeInfo3) == 36);

// Fills the AttributeInfo record of `level` (1-3) from this driver's job settings record
// `devmode`. 0 for a null argument, level 0 or above 3, a record of another driver, or a device
// information file that cannot be opened; 1 otherwise.
VTX52_EXPORT std::int32_t DrvQueryJobAttributes(vtx52::platform::PrinterHandle* printer,
                                                const void* devmode, std::uint32_t level,
                                                void* attribute_info);

// What the spooler asks before it prints a job.
struct DevQueryPrintInfo {
  vtx52::platform::PrinterHandle* printer;
  const void* devmode;         // the job's settings record
  std::uint32_t devmode_size;  // bytes readable at `devmode`
};

// 1 when the job's settings record is usable for printing on the printer, else 0 (also for a
// null query, printer or record). The caller's record is not changed.
VTX52_EXPORT std::int32_t DevQueryPrintEx(const DevQueryPrintInfo* info);

// Modes of DrvConvertDevMode.
inline constexpr std::uint32_t CDM_CONVERT = 1;
inline constexpr std::uint32_t CDM_DRIVER_DEFAULT = 4;

// Error codes DrvConvertDevMode reports through `error`. ERROR_GEN_FAILURE: the driver's
// defaults cannot be made (no device information).
inline constexpr std::uint32_t ERROR_GEN_FAILURE = 31;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;

// Converts a job settings record for the printer named `printer_name`. `*needed` holds the
// size of `output` on entry. Without an output, or with one smaller than the bytes to write, it
// sets `*needed` to 1384 and the error ERROR_INSUFFICIENT_BUFFER and returns 0.
// CDM_CONVERT copies min(dmSize + dmDriverExtra, 1384) bytes of `input` into `output` and, when
// the caller may administer the printer and `input` is a whole record of this driver (dmSize 220 or
// more, dmDriverExtra 1164 and the signature), over the printer's default record too.
// CDM_DRIVER_DEFAULT writes the driver's defaults. Other modes change nothing. `error` may be null;
// it is set only when 0 is returned.
VTX52_EXPORT std::int32_t DrvConvertDevMode(const char* printer_name, const void* input,
                                            void* output, std::int32_t* needed, std::uint32_t mode,
                                            std::uint32_t* error);

// Driver installation and upgrade events need nothing from this driver.
VTX52_EXPORT std::int32_t DrvDriverEvent(std::uint32_t event, std::uint32_t level,
                                         void* driver_info, std::intptr_t param);
VTX52_EXPORT std::int32_t DrvUpgradePrinter(std::uint32_t level, void* upgrade_info);
