// DrvConvertDevMode: a caller's record copied for the printer, or the driver's defaults.
#include <array>
#include <cstring>
#include <optional>

#include "caller_record.h"
#include "vtx52/platform/spooler.h"
#include "vtx52/records.h"
#include "vtx52/settings/devmode_ops.h"
#include "vtx52/ui/convert_devmode.h"
#include "vtx52/ui/driver_queries.h"

namespace vtx52::ui {
namespace {

using platform::Access;
using Record = std::array<std::uint8_t, kDevmodeSize>;

struct Call {
  const platform::Spooler* spooler;
  const char* printer_name;
  void* output;
  std::int32_t* needed;
  std::uint32_t* error;

  std::int32_t Fail(std::uint32_t code) const {
    if (error) *error = code;
    return 0;
  }
  // False (with *needed 1384 and the error set) when the output cannot take `bytes`.
  bool Fits(std::size_t bytes) const {
    if (*needed >= 0 && static_cast<std::size_t>(*needed) >= bytes) return true;
    *needed = static_cast<std::int32_t>(kDevmodeSize);
    Fail(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
};

std::optional<platform::PrinterHandle> OpenNamed(const Call& call, Access access) {
  if (call.spooler == nullptr || call.printer_name == nullptr) return std::nullopt;
  return call.spooler->OpenPrinter(call.printer_name, access);
}

// Writes the first `n` bytes of `record` over the printer's default record, when the caller may
// administer the printer and the stored record is at least that large.
void UpdatePrinterDefault(const Call& call, const Record& record, std::size_t n) {
  auto printer = OpenNamed(call, Access::kAdminister);
  if (!printer) return;
  auto info = printer->GetInfo();
  if (!info || !info->devmode || info->devmode->size() < n) return;
  std::memcpy(info->devmode->data(), record.data(), n);
  printer->SetDefaultDevmode(std::span<const std::uint8_t>(*info->devmode));
}

// The output gets the caller's record whatever the access to the printer; the printer's default
// changes only for a whole record of this driver, so a foreign, damaged or shorter record never
// replaces the stored defaults or leaves them half old, half new.
std::int32_t Convert(const Call& call, const void* input) {
  if (input == nullptr) return call.Fail(ERROR_INVALID_PARAMETER);
  Record record{};
  const std::size_t n = detail::CopyCallerRecord(input, record);
  if (!call.Fits(n)) return 0;
  std::memcpy(call.output, record.data(), n);
  if (n == kDevmodeSize && settings::IsDriverDevmode(record)) UpdatePrinterDefault(call, record, n);
  return 1;
}

std::int32_t DriverDefault(const Call& call) {
  if (!call.Fits(kDevmodeSize)) return 0;
  Record record{};
  const auto printer = OpenNamed(call, Access::kUse);
  if (!settings::MakeDefaultDevmode(record, printer ? &*printer : nullptr))
    return call.Fail(ERROR_GEN_FAILURE);
  std::memcpy(call.output, record.data(), record.size());
  return 1;
}

}  // namespace

std::int32_t ConvertDevMode(const platform::Spooler* spooler, const char* printer_name,
                            const void* input, void* output, std::int32_t* needed,
                            std::uint32_t mode, std::uint32_t* error) {
  const Call call{spooler, printer_name, output, needed, error};
  if (needed == nullptr) return call.Fail(ERROR_INVALID_PARAMETER);
  if (output == nullptr) {
    *needed = static_cast<std::int32_t>(kDevmodeSize);
    return call.Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  if (mode == CDM_CONVERT) return Convert(call, input);
  if (mode == CDM_DRIVER_DEFAULT) return DriverDefault(call);
  return 1;
}

}  // namespace vtx52::ui

VTX52_EXPORT std::int32_t DrvConvertDevMode(const char* printer_name, const void* input,
                                            void* output, std::int32_t* needed, std::uint32_t mode,
                                            std::uint32_t* error) {
  try {
    const auto spooler = vtx52::platform::Spooler::Open(vtx52::platform::SpoolerOptions{});
    return vtx52::ui::ConvertDevMode(spooler ? &*spooler : nullptr, printer_name, input, output,
                                     needed, mode, error);
  } catch (...) {
    if (error) *error = ERROR_GEN_FAILURE;
    return 0;  // nothing may escape into the caller
  }
}
