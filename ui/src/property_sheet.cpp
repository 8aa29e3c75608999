// The document property sheet: its page context, its pages, the result handed back and its end.
#include "vtx52/ui/property_sheet.h"

#include <algorithm>
#include <cstring>

#include "caller_record.h"
#include "vtx52/settings/devmode_ops.h"
#include "vtx52/settings/printer_data_names.h"

namespace vtx52::ui {
namespace {

// The pages of the document sheet, in their order; each joins as it is built.
const SheetPageEntry kDocumentPages[] = {
    {nullptr, 5299, 151, PageCondition::kAlways, nullptr},       // basic settings
    {nullptr, 5300, 152, PageCondition::kAlways, nullptr},       // colour settings
    {nullptr, 5301, 457, PageCondition::kAlways, nullptr},       // page end and cutting
    {nullptr, 5302, 455, PageCondition::kAlways, nullptr},       // form overlay
    {nullptr, 5303, 355, PageCondition::kPrintLayout, nullptr},  // layout
    {nullptr, 5304, 150, PageCondition::kUtility, nullptr},      // utility
};

// The printer properties show the utility page alone, under its own title.
const SheetPageEntry kDevicePages[] = {
    {nullptr, 4689, 150, PageCondition::kAlways, nullptr},  // utility
};

bool PageIsShown(PageContext& context, PageCondition condition) {
  switch (condition) {
    case PageCondition::kAlways:
      return true;
    case PageCondition::kPrintLayout:
      return settings::ReadPrinterDword(*context.printer, settings::names::kPrintLayout) != 0;
    case PageCondition::kUtility:
      if (settings::ReadPrinterDword(*context.printer, settings::names::kUtility) != 1)
        return false;
      context.utility_on_document_sheet = true;
      return true;
  }
  return false;
}

// The settings the pages start from: the caller's record when it is valid for the printer, else
// the printer's defaults, else the driver's.
void StartingRecord(PageContext& context, const DocumentPropertyHeader& header) {
  auto& record = context.devmode;
  if (header.pdmIn != nullptr) {
    detail::CopyCallerRecord(header.pdmIn, record);
    if (settings::ValidateDevmode(record, *context.printer)) {
      context.input_valid = true;
      return;
    }
  }
  record.fill(0);
  if (settings::ReadPrinterDevmode(*context.printer, record) &&
      settings::ValidateDevmode(record, *context.printer))
    return;
  record.fill(0);
  settings::MakeDefaultDevmode(record, &*context.printer);
}

// Hands the shown, built pages to the sheet's host; false when a page cannot be made.
bool AddPages(PageContext& context, const PropSheetUiInfo& info,
              std::span<const SheetPageEntry> pages) {
  context.sheet = info.hComPropSheet;
  context.com_prop_sheet = info.pfnComPropSheet;
  context.page_titles.reserve(pages.size());
  for (const auto& entry : pages) {
    if (context.page_handles.size() == kMaxSheetPages) break;
    if (!PageIsShown(context, entry.condition) || entry.make == nullptr) continue;
    auto procedure = entry.make(context);
    if (!procedure) return false;
    context.page_titles.push_back(context.info->Text(entry.title_text).value_or(""));
    const PropSheetPage page{sizeof(PropSheetPage),
                             kPropSheetPageFlags,
                             entry.dialog_template,
                             context.page_titles.back().c_str(),
                             entry.icon,
                             procedure.get()};
    const std::intptr_t handle = info.pfnComPropSheet(
        info.hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<std::intptr_t>(&page), 0);
    context.procedures.push_back(std::move(procedure));
    if (handle != 0) context.page_handles.push_back(handle);
  }
  return true;
}

// A sheet's context with the library's own printer handle and the device information open;
// null when either cannot be opened.
std::unique_ptr<PageContext> OpenContext(const platform::Spooler& spooler,
                                         platform::PrinterHandle* handed, const char* name) {
  auto context = std::make_unique<PageContext>();
  context->spooler = spooler;
  context->spooler_printer = handed;
  context->printer_name = name != nullptr     ? std::string(name)
                          : handed != nullptr ? handed->name()
                                              : std::string();
  context->printer = context->spooler->OpenPrinter(context->printer_name, platform::Access::kUse);
  if (!context->printer) return nullptr;
  context->info = devinfo::DeviceInfo::Open();
  if (!context->info) return nullptr;
  return context;
}

std::int32_t CreateDocumentSheet(const platform::Spooler* spooler, PropSheetUiInfo& info,
                                 std::span<const SheetPageEntry> pages) {
  auto* header = reinterpret_cast<DocumentPropertyHeader*>(info.lParamInit);
  if (header == nullptr || spooler == nullptr) return -1;
  if (info.pfnComPropSheet == nullptr) return 0;
  // Everything is made in the context first: a sheet that cannot be built leaves nothing behind.
  auto context = OpenContext(*spooler, header->hPrinter, header->pszPrinterName);
  if (!context) return -1;
  context->document_header = header;
  auto papers = settings::ReadPaperList(*context->printer);
  if (!papers) return 0;
  context->papers = std::move(*papers);
  context->media =
      settings::ReadMediaList(*context->printer).value_or(std::vector<settings::MediaRecord>{});
  const auto help = settings::GetHelpFilePath(*context->printer);
  if (!help) return -1;
  context->help_path = *help;
  context->max_copies = DifmGetCopiesInf(context->info->handle());
  StartingRecord(*context, *header);
  context->user_default = (header->fMode & DM_USER_DEFAULT) != 0;

  if (!AddPages(*context, info, pages)) return 0;
  info.UserData = reinterpret_cast<std::intptr_t>(context.release());
  return 1;
}

// The printer's default record as the utility page's jobs use it: our own record as stored,
// anything else (none, another driver's, a short one) replaced by the driver's defaults.
void DeviceRecord(PageContext& context) {
  auto& record = context.devmode;
  record.fill(0);
  const auto stored = context.printer->GetInfo();
  if (stored && stored->devmode && settings::IsDriverDevmode(*stored->devmode)) {
    std::copy_n(stored->devmode->begin(), std::min(stored->devmode->size(), record.size()),
                record.begin());
    return;
  }
  settings::MakeDefaultDevmode(record, &*context.printer);
}

std::int32_t CreateDeviceSheet(const platform::Spooler* spooler, PropSheetUiInfo& info,
                               std::span<const SheetPageEntry> pages) {
  auto* header = reinterpret_cast<DevicePropertyHeader*>(info.lParamInit);
  if (header == nullptr || spooler == nullptr) return -1;
  if (info.pfnComPropSheet == nullptr) return 0;
  auto context = OpenContext(*spooler, header->hPrinter, header->pszPrinterName);
  if (!context) return -1;
  const auto help = settings::GetHelpFilePath(*context->printer);
  if (!help) return -1;
  context->help_path = *help;
  DeviceRecord(*context);
  if (!AddPages(*context, info, pages)) return 0;
  info.UserData = reinterpret_cast<std::intptr_t>(context.release());
  return 1;
}

std::int32_t SetResult(PropSheetUiInfo& info, std::intptr_t param) {
  auto* context = reinterpret_cast<PageContext*>(info.UserData);
  const auto* result = reinterpret_cast<const SetResultInfo*>(param);
  if (context == nullptr || result == nullptr) return 1;
  const auto& handles = context->page_handles;
  if (std::find(handles.begin(), handles.end(), result->hSetResult) == handles.end()) return 1;
  info.Result = result->Result;
  DocumentPropertyHeader* header = context->document_header;
  if (header != nullptr && (header->fMode & DM_OUT_BUFFER) != 0 && header->pdmOut != nullptr) {
    // The output is the caller's: never written past the room it declares.
    if (header->cbOut >= kDevmodeSize)
      std::memcpy(header->pdmOut, context->devmode.data(), kDevmodeSize);
    else
      header->cbOut = kDevmodeSize;
  }
  return 1;
}

}  // namespace

std::span<const SheetPageEntry> DeviceSheetPages() {
  return kDevicePages;
}

std::int32_t DevicePropertySheets(const platform::Spooler* spooler, PropSheetUiInfo* info,
                                  std::intptr_t /*param*/, std::span<const SheetPageEntry> pages) {
  if (info == nullptr || info->lParamInit == 0) return -1;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
      return CreateDeviceSheet(spooler, *info, pages);
    case PROPSHEETUI_REASON_DESTROY:
      delete reinterpret_cast<PageContext*>(info->UserData);
      info->UserData = 0;
      return 1;
    default:
      return 1;
  }
}

std::span<const SheetPageEntry> DocumentSheetPages() {
  return kDocumentPages;
}

std::int32_t DocumentPropertySheets(const platform::Spooler* spooler, PropSheetUiInfo* info,
                                    std::intptr_t param, std::span<const SheetPageEntry> pages) {
  if (info == nullptr)
    return DocumentPropertiesWithoutUi(reinterpret_cast<DocumentPropertyHeader*>(param));
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
      return CreateDocumentSheet(spooler, *info, pages);
    case PROPSHEETUI_REASON_SET_RESULT:
      return SetResult(*info, param);
    case PROPSHEETUI_REASON_DESTROY:
      delete reinterpret_cast<PageContext*>(info->UserData);
      info->UserData = 0;
      return 1;
    default:
      return 1;
  }
}

}  // namespace vtx52::ui

VTX52_EXPORT std::int32_t DrvDocumentPropertySheets(PropSheetUiInfo* info, std::intptr_t param) {
  try {
    if (info == nullptr)
      return vtx52::ui::DocumentPropertiesWithoutUi(
          reinterpret_cast<DocumentPropertyHeader*>(param));
    const auto spooler = vtx52::platform::Spooler::Open(vtx52::platform::SpoolerOptions{});
    return vtx52::ui::DocumentPropertySheets(spooler ? &*spooler : nullptr, info, param,
                                             vtx52::ui::DocumentSheetPages());
  } catch (...) {
    return -1;  // nothing may escape into the sheet's host
  }
}

VTX52_EXPORT std::int32_t DrvDevicePropertySheets(PropSheetUiInfo* info, std::intptr_t param) {
  try {
    const auto spooler = vtx52::platform::Spooler::Open(vtx52::platform::SpoolerOptions{});
    return vtx52::ui::DevicePropertySheets(spooler ? &*spooler : nullptr, info, param,
                                           vtx52::ui::DeviceSheetPages());
  } catch (...) {
    return -1;
  }
}
