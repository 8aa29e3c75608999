// vtx52 printer defaults: the printer's default job settings, field by field.
#include <array>
#include <functional>
#include <iostream>
#include <memory>

#include "cmd_printer_util.h"
#include "exit_codes.h"
#include "vtx52/records.h"
#include "vtx52/settings/devmode_ops.h"

namespace vtx52::cli::printer {
namespace {

// One output line of the defaults listing: a label and a function that formats that field from a
// DevmodeView.
struct Field {
  const char* name;
  std::function<std::string(const DevmodeView&)> show;
};

// Built on std::to_string, so it only takes arithmetic values.
template <typename T>
std::string Num(T v) {
  return std::to_string(v);
}

// Stringizes the accessor name to make the label, so the printed label always matches the accessor
// it calls.
#define VTX52_NUM(f)                                    \
  {                                                     \
#f, [](const DevmodeView& v) { return Num(v.f()); } \
  }

// The order of this table is the order of the output lines.
const Field kFields[] = {
    VTX52_NUM(dmSpecVersion),
    VTX52_NUM(dmDriverVersion),
    VTX52_NUM(dmSize),
    VTX52_NUM(dmDriverExtra),
    {"dmFields",
     [](const DevmodeView& v) {
       char hex[16];
       // Prints dmFields in hex, zero-padded to at least six digits; for example, 0x1a prints as
       // 0x00001a.
       std::snprintf(hex, sizeof hex, "0x%06x", v.dmFields());
       return std::string(hex);
     }},
    VTX52_NUM(dmOrientation),
    VTX52_NUM(dmPaperSize),
    VTX52_NUM(dmPaperLength),
    VTX52_NUM(dmPaperWidth),
    VTX52_NUM(dmScale),
    VTX52_NUM(dmCopies),
    VTX52_NUM(dmDefaultSource),
    VTX52_NUM(dmPrintQuality),
    VTX52_NUM(dmColor),
    VTX52_NUM(dmDuplex),
    VTX52_NUM(dmYResolution),
    VTX52_NUM(dmTTOption),
    VTX52_NUM(dmCollate),
    {"dmFormName", [](const DevmodeView& v) { return "\"" + v.dmFormName() + "\""; }},
    VTX52_NUM(dmICMMethod),
    VTX52_NUM(dmICMIntent),
    VTX52_NUM(dmMediaType),
    VTX52_NUM(dmDitherType),
    VTX52_NUM(jobEndValue),
    VTX52_NUM(pageLevel),
    VTX52_NUM(sizeDisplayUnit),
    VTX52_NUM(scalingEnabled),
    VTX52_NUM(rotate180),
    {"paper",
     [](const DevmodeView& v) {
       // Width, length, margins and gaps are printed as raw numbers; the label marks the size as
       // tenths of a millimetre.
       const PaperView p = v.paper();
       return "key " + Num(p.key()) + ", kind " + Num(p.kind()) + ", \"" + p.name() + "\", " +
              Num(p.width()) + " x " + Num(p.length()) + " (0.1 mm), margins t" + Num(p.top()) +
              " b" + Num(p.bottom()) + " l" + Num(p.left()) + " r" + Num(p.right()) + ", gap " +
              Num(p.gap()) + " (" + Num(p.left_gap()) + "/" + Num(p.right_gap()) + ")";
     }},
    VTX52_NUM(paperCount),
    VTX52_NUM(optionFlag),
    VTX52_NUM(planeCount),
    VTX52_NUM(replaceMode),
    VTX52_NUM(densityCyan),
    VTX52_NUM(densityMagenta),
    VTX52_NUM(densityYellow),
    VTX52_NUM(densityBlack),
    VTX52_NUM(inkGamma),
    VTX52_NUM(contrast),
    VTX52_NUM(matchingMode),
    VTX52_NUM(matchingVariant),
    VTX52_NUM(gammaSelect),
    VTX52_NUM(halftoneMethod),
    VTX52_NUM(mediaCode),
    VTX52_NUM(skipMatching),
    VTX52_NUM(monoTint),
    VTX52_NUM(tintSelect),
    VTX52_NUM(vivid),
    VTX52_NUM(sharpness),
    VTX52_NUM(matchingOverride),
    VTX52_NUM(processFlags),
    {"favoriteName", [](const DevmodeView& v) { return "\"" + v.favoriteName() + "\""; }},
    VTX52_NUM(favoriteIndex),
    VTX52_NUM(pagesPerSide),
    VTX52_NUM(nupBorder),
    VTX52_NUM(pageOrder),
    VTX52_NUM(pageEndControl),
    VTX52_NUM(pageEndValue),
    VTX52_NUM(pageEndInterval),
    VTX52_NUM(pageEndFlags),
    VTX52_NUM(overlayMode),
    VTX52_NUM(overlayVariant),
    {"overlayFormName", [](const DevmodeView& v) { return "\"" + v.overlayFormName() + "\""; }},
    {"overlayFilePath", [](const DevmodeView& v) { return "\"" + v.overlayFilePath() + "\""; }},
    VTX52_NUM(overlayFormId),
    VTX52_NUM(pageExtra),
    VTX52_NUM(docEventMode),
    VTX52_NUM(monochrome),
    VTX52_NUM(checkOption),
    VTX52_NUM(mediaKey),
};

#undef VTX52_NUM

// The record buffer is zero-filled and has the fixed size kDevmodeSize. A printer with no stored
// defaults gives kNotFound.
int Defaults(const std::string& name) {
  int code = kOk;
  auto spooler = OpenSpooler(code);
  if (!spooler) return code;
  auto p = OpenPrinter(*spooler, name, platform::Access::kUse, code);
  if (!p) return code;
  std::array<std::uint8_t, kDevmodeSize> record{};
  if (!settings::ReadPrinterDevmode(*p, record))
    return Report(kNotFound, "the printer \"" + name + "\" has no default job settings");
  // A record that fails the driver check is still listed, after a warning line, so its fields may
  // mean nothing.
  if (!settings::IsDriverDevmode(record))
    std::cout << "(not this driver's record: wrong size of private part or signature)\n";
  const DevmodeView v(record.data());
  // Prints every field of kFields as "name = value", one per line.
  for (const auto& f : kFields) std::cout << f.name << " = " << f.show(v) << "\n";
  return kOk;
}

}  // namespace

void AddPrinterDefaultsCommand(CLI::App& printer, int& exit_code) {
  auto* cmd = printer.add_subcommand("defaults", "Show the printer's default job settings");
  auto name = std::make_shared<std::string>();
  cmd->add_option("NAME", *name, "Printer")->required();
  cmd->callback([name, &exit_code] { exit_code = Defaults(*name); });
}

}  // namespace vtx52::cli::printer
