// The property sheets the spooler asks the printer interface library for: the records the
// sheet's host and the library exchange, and the state every page of one sheet shares.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vtx52/devinfo.h"
#include "vtx52/difm.h"
#include "vtx52/platform/spooler.h"
#include "vtx52/records.h"
#include "vtx52/settings/printer_store.h"
#include "vtx52/ui/dialog/dialog.h"
#include "vtx52/ui/property_sheets.h"

// Why the library is called.
inline constexpr std::uint16_t PROPSHEETUI_REASON_INIT = 0;
inline constexpr std::uint16_t PROPSHEETUI_REASON_DESTROY = 2;
inline constexpr std::uint16_t PROPSHEETUI_REASON_SET_RESULT = 3;

// What the library asks of the sheet's host through pfnComPropSheet.
inline constexpr std::uint32_t CPSFUNC_ADD_PROPSHEETPAGEW = 1;
inline constexpr std::uint32_t CPSFUNC_SET_RESULT = 9;

using ComPropSheetFn = std::intptr_t (*)(std::intptr_t sheet, std::uint32_t function,
                                         std::intptr_t param1, std::intptr_t param2);

// One call of the sheet's host into the library. lParamInit is the DocumentPropertyHeader or
// DevicePropertyHeader; UserData is the library's own (the sheet's page context).
struct PropSheetUiInfo {
  std::uint16_t cbSize;
  std::uint16_t Version;
  std::uint16_t Flags;
  std::uint16_t Reason;
  std::intptr_t hComPropSheet;
  ComPropSheetFn pfnComPropSheet;
  std::intptr_t lParamInit;
  std::intptr_t UserData;
  std::intptr_t Result;
};

// The result of reason 3: which page reported it, and the result.
struct SetResultInfo {
  std::uint16_t cbSize;
  std::uint16_t wReserved;
  std::intptr_t hSetResult;
  std::intptr_t Result;
};

struct DevicePropertyHeader {
  std::uint16_t cbSize;
  std::uint16_t Flags;
  vtx52::platform::PrinterHandle* hPrinter;
  const char* pszPrinterName;
};

// A page handed to the host with CPSFUNC_ADD_PROPSHEETPAGEW. The host makes the page from the
// template and runs the procedure; it answers the page's handle (0: the page could not be made).
struct PropSheetPage {
  std::uint32_t dwSize;
  std::uint32_t dwFlags;
  const vtx52::ui::DialogTemplate* dialog_template;
  const char* title;  // UTF-8
  int icon;
  vtx52::ui::DialogProcedure* procedure;
};
inline constexpr std::uint32_t kPropSheetPageFlags = 0x402A;  // title, icon, help, context

namespace vtx52::ui {

// Most pages one sheet holds.
inline constexpr std::size_t kMaxSheetPages = 6;

// What every page of one sheet shares, from the sheet's creation to its end. Each sheet owns its
// own, so two sheets open at once never see each other's settings.
struct PageContext {
  std::optional<platform::Spooler> spooler;
  std::optional<platform::PrinterHandle> printer;  // the library's own, for use
  platform::PrinterHandle* spooler_printer = nullptr;
  std::optional<devinfo::DeviceInfo> info;
  std::string printer_name;
  std::string help_path;
  std::array<std::uint8_t, kDevmodeSize> devmode{};  // the settings the pages edit
  std::vector<settings::PaperRecord> papers;
  std::vector<settings::MediaRecord> media;
  bool user_default = false;
  bool input_valid = false;
  bool utility_on_document_sheet = false;
  std::uint32_t max_copies = 0;
  DocumentPropertyHeader* document_header = nullptr;
  std::intptr_t sheet = 0;
  ComPropSheetFn com_prop_sheet = nullptr;
  std::vector<std::intptr_t> page_handles;
  // Titles and procedures of the pages added, kept for the sheet's life.
  std::vector<std::string> page_titles;
  std::vector<std::unique_ptr<DialogProcedure>> procedures;
};

// A page of a sheet: its template, title text and icon, when it is shown, and how its procedure
// is made (null: the page is not built yet, and the sheet goes without it).
enum class PageCondition { kAlways, kPrintLayout, kUtility };
struct SheetPageEntry {
  const DialogTemplate* dialog_template;
  std::uint32_t title_text;
  int icon;
  PageCondition condition;
  std::unique_ptr<DialogProcedure> (*make)(PageContext& context);
};

// The document sheet's pages, in order.
VTX52_UI_API std::span<const SheetPageEntry> DocumentSheetPages();

// The sheets on a given spooler (the C entry points open the user's own). `pages` null: the
// built-in table.
VTX52_UI_API std::int32_t DocumentPropertySheets(const platform::Spooler* spooler,
                                                 PropSheetUiInfo* info, std::intptr_t param,
                                                 std::span<const SheetPageEntry> pages);

// The printer properties sheet: one page, the utility page, when it is built.
VTX52_UI_API std::span<const SheetPageEntry> DeviceSheetPages();
VTX52_UI_API std::int32_t DevicePropertySheets(const platform::Spooler* spooler,
                                               PropSheetUiInfo* info, std::intptr_t param,
                                               std::span<const SheetPageEntry> pages);

}  // namespace vtx52::ui

VTX52_EXPORT std::int32_t DrvDocumentPropertySheets(PropSheetUiInfo* info, std::intptr_t param);
VTX52_EXPORT std::int32_t DrvDevicePropertySheets(PropSheetUiInfo* info, std::intptr_t param);
