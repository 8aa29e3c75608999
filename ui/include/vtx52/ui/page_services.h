// What every settings page does with the device information's texts: captions, tooltips, message
// boxes, What's-This help and help topics; and the full-access check before a page changes the
// printer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "vtx52/devinfo.h"
#include "vtx52/format_text.h"
#include "vtx52/platform/spooler.h"
#include "vtx52/ui/api.h"
#include "vtx52/ui/dialog/dialog.h"

namespace vtx52::ui {

// A control and the device information text that goes with it (caption, tooltip or help).
struct TextRow {
  int control_id = 0;
  std::uint16_t text = 0;
};
using TextTable = std::span<const TextRow>;

// The menu command of the one-item What's-This menu.
inline constexpr int kWhatsThisCommand = 40002;
// Where a help pop-up opens, right and down of the control's corner.
inline constexpr int kHelpPopupOffset = 15;

// Each row's text as its control's caption; a text the file lacks leaves the template's.
VTX52_UI_API void SetControlTexts(Dialog& dialog, const devinfo::DeviceInfo& info, TextTable table);
VTX52_UI_API void AddTooltips(Dialog& dialog, const devinfo::DeviceInfo& info, TextTable table);

// Message `number` of the device information as a box: its text filled with `values` (only the
// conversions they fit), its caption and its style. The box's answer; 0 when the file has no
// such message (nothing is shown).
VTX52_UI_API int ShowUiMessage(Dialog* owner, DialogHost& host, const devinfo::DeviceInfo& info,
                               std::uint32_t number, std::initializer_list<TextValue> values = {});

// What's-This help for a page: on kHelp, the control's help text in a pop-up at its corner; on
// kContextMenu, the one-item menu at the cursor and, when it is chosen, the pop-up there. Only
// for controls of `help` that are visible and enabled. True when a pop-up was shown.
VTX52_UI_API bool ShowWhatsThis(Dialog& dialog, const devinfo::DeviceInfo& info, TextTable help,
                                const DialogEvent& event);

// True when the caller may change `printer_name` (full access); otherwise false, after message
// 4075 when `with_message`.
VTX52_UI_API bool HasFullPrinterAccess(Dialog* owner, DialogHost& host,
                                       const devinfo::DeviceInfo& info,
                                       const platform::Spooler& spooler,
                                       std::string_view printer_name, bool with_message);

}  // namespace vtx52::ui
