// The printer a job goes to when the user names none.
#include "vtx52/platform/printer_choice.h"

#include <cstdlib>

#include "vtx52/platform/spooler.h"

namespace vtx52::platform {

// The first non-empty source wins: -p, $VTX52_PRINTER, $PRINTER, the stored default, then a sole
// printer. The second field names where the choice came from; when nothing is chosen, the third
// holds the reason.
PrinterChoice ChoosePrinter(const PrinterChoiceInputs& in) {
  if (!in.given.empty()) return {in.given, "-p", {}};
  if (!in.vtx52_printer.empty()) return {in.vtx52_printer, "$VTX52_PRINTER", {}};
  if (!in.printer.empty()) return {in.printer, "$PRINTER", {}};
  if (!in.stored_default.empty()) return {in.stored_default, "the default printer", {}};
  if (in.printers.size() == 1) return {in.printers.front(), "the only printer", {}};
  if (in.printers.empty()) return {{}, {}, "no printer has been added (vtx52 printer add)"};
  // For example, three printers and no default give "there are 3 printers and none is the
  // default…".
  return {{},
          {},
          "there are " + std::to_string(in.printers.size()) +
              " printers and none is the default: name one with -p, or choose one with "
              "vtx52 printer default NAME"};
}

PrinterChoice ChoosePrinter(const Spooler& spooler, std::string_view given) {
  auto env = [](const char* name) {
    const char* value = std::getenv(name);
    // An unset variable becomes empty, so it is skipped just like one set to nothing.
    return std::string(value ? value : "");
  };
  PrinterChoiceInputs in{
      std::string(given), env("VTX52_PRINTER"), env("PRINTER"), spooler.DefaultPrinter(), {}};
  for (const auto& p : spooler.EnumPrinters()) in.printers.push_back(p.printer_name);
  return ChoosePrinter(in);
}

}  // namespace vtx52::platform
