// The document settings request answered without showing the sheet: merge and validate.
#include <array>
#include <cstring>

#include "caller_record.h"
#include "vtx52/records.h"
#include "vtx52/settings/devmode_ops.h"
#include "vtx52/ui/property_sheets.h"

namespace vtx52::ui {
namespace {

using Record = std::array<std::uint8_t, kDevmodeSize>;

bool IsValidFor(Record& record, const platform::PrinterHandle* printer) {
  return printer != nullptr && settings::ValidateDevmode(record, *printer);
}

// The printer's stored defaults when they validate, else the driver's own.
void PrinterOrDriverDefaults(Record& record, const platform::PrinterHandle* printer) {
  record.fill(0);
  if (printer != nullptr && settings::ReadPrinterDevmode(*printer, record) &&
      IsValidFor(record, printer))
    return;
  record.fill(0);
  settings::MakeDefaultDevmode(record, printer);
}

}  // namespace

std::int32_t DocumentPropertiesWithoutUi(DocumentPropertyHeader* header) {
  if (header == nullptr) return -1;
  if (header->fMode == 0 || header->pdmOut == nullptr) {
    header->cbOut = kDevmodeSize;
    return static_cast<std::int32_t>(kDevmodeSize);
  }
  if ((header->fMode & DM_OUT_BUFFER) == 0 || (header->fMode & DM_NOPERMISSION) != 0) return 1;
  // The output is the caller's: a record is never written past the room it declares.
  if (header->cbOut < kDevmodeSize) {
    header->cbOut = kDevmodeSize;
    return -1;
  }

  const platform::PrinterHandle* printer = header->hPrinter;
  Record record{};
  if (header->pdmIn != nullptr) {
    Record input{};
    detail::CopyCallerRecord(header->pdmIn, input);
    record = input;  // validation may change fields; the caller's own stay in `input`
    if (!IsValidFor(record, printer)) {
      PrinterOrDriverDefaults(record, printer);
      const DevmodeView in(input.data());
      const std::int16_t orientation = in.dmOrientation();
      if ((header->fMode & DM_IN_BUFFER) != 0 &&
          (in.dmFields() & DevmodeView::kDmOrientation) != 0 &&
          (orientation == 1 || orientation == 2))
        DevmodeView(record.data()).set_dmOrientation(orientation);
    }
  } else {
    PrinterOrDriverDefaults(record, printer);
  }
  std::memcpy(header->pdmOut, record.data(), record.size());
  return 1;
}

}  // namespace vtx52::ui
