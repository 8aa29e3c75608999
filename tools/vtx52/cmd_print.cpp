// vtx52 print: prints documents (PDF, PNG, JPEG, CUPS raster) on a printer through the rendering
// driver, the way the graphics engine drives it, and sends each as one job to the printer's port.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "commands.h"
#include "exit_codes.h"
#include "vtx52/engine/print_job.h"
#include "vtx52/platform/spooler.h"
#include "vtx52/render/driver.h"
#include "vtx52/render/job_options.h"
#include "vtx52/settings/devmode_ops.h"
#include "vtx52/utf16.h"

namespace vtx52::cli {

namespace {

namespace fs = std::filesystem;

struct PrintArgs {
  std::vector<std::string> files;
  std::string printer;
  std::vector<std::string> options;
  bool quiet = false;
};

int Fail(int code, const std::string& message) {
  std::cerr << "vtx52 print: " << message << "\n";
  return code;
}

int ExitFor(platform::Error e) {
  return e == platform::Error::kNotFound       ? kNotFound
         : e == platform::Error::kAccessDenied ? kNoAccess
                                               : kFailed;
}

// The printer named on the command line, or the only printer there is.
std::optional<platform::PrinterHandle> OpenTarget(const platform::Spooler& spooler,
                                                  std::string name, int& code) {
  if (name.empty()) {
    const auto printers = spooler.EnumPrinters();
    if (printers.size() != 1) {
      code = Fail(kUsage, printers.empty() ? "no printer has been added (vtx52 printer add)"
                                           : "several printers exist: name one with -p");
      return std::nullopt;
    }
    name = printers.front().printer_name;
  }
  auto printer = spooler.OpenPrinter(name, platform::Access::kUse);
  if (!printer) {
    const auto& e = spooler.last_error();
    code = Fail(ExitFor(e.code), e.code == platform::Error::kNotFound
                                     ? "printer '" + name + "' does not exist"
                                     : e.message);
  }
  return printer;
}

// The printer's default settings with the options on top, checked against the printer.
std::optional<std::array<std::uint8_t, kDevmodeSize>> JobSettings(
    const platform::PrinterHandle& printer, const PrintArgs& args, engine::Placement& placement,
    int& code) {
  std::array<std::uint8_t, kDevmodeSize> dm{};
  if (!settings::ReadPrinterDevmode(printer, dm) || !settings::IsDriverDevmode(dm)) {
    dm.fill(0);
    if (!settings::MakeDefaultDevmode(dm, &printer)) {
      code = Fail(kFailed, "the device information cannot be read, so no job settings can be made");
      return std::nullopt;
    }
  }
  const auto applied = render::ApplyJobOptions(dm, printer, args.options);
  if (applied.error != render::OptionError::kNone) {
    code =
        Fail(applied.error == render::OptionError::kNotFound ? kNotFound : kUsage, applied.message);
    return std::nullopt;
  }
  placement = applied.placement;
  if (!settings::ValidateDevmode(dm, printer)) {
    const DevmodeView view(dm.data());
    code = Fail(kBadInput, "the job settings do not fit printer '" + printer.name() + "' (paper '" +
                               view.paper().name() + "')");
    return std::nullopt;
  }
  return dm;
}

// At actual size a page larger than the paper would be cut; say so instead of printing it.
std::string CheckFits(engine::PageSource& source, const DevmodeView& dm,
                      engine::Placement placement) {
  if (placement != engine::Placement::kActual) return {};
  const auto paper = dm.paper();
  const bool portrait = dm.dmOrientation() == 1;
  const double w_mm = (portrait ? paper.width() : paper.length()) / 10.0;
  const double h_mm = (portrait ? paper.length() : paper.width()) / 10.0;
  for (int i = 0; i < source.page_count(); ++i) {
    const auto s = source.page_size(i);
    const double pw = s.width * 25.4 / 72, ph = s.height * 25.4 / 72;
    if (pw > w_mm * 1.03 || ph > h_mm * 1.03) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "page %d (%.0f x %.0f mm) does not fit paper '%s' (%.0f x %.0f mm); "
                    "use -o fit=fit to scale it",
                    i + 1, pw, ph, paper.name().c_str(), w_mm, h_mm);
      return text;
    }
  }
  return {};
}

int PrintFile(platform::PrinterHandle& printer, const fs::path& file, const PrintArgs& args) {
  int code = kOk;
  engine::Placement placement = engine::Placement::kAuto;
  auto dm = JobSettings(printer, args, placement, code);
  if (!dm) return code;
  std::string error;
  auto source = engine::OpenPageSource(file, &error);
  if (!source) return Fail(fs::exists(file) ? kBadInput : kNotFound, error);
  if (const auto fit = CheckFits(*source, DevmodeView(dm->data()), placement); !fit.empty())
    return Fail(kBadInput, file.string() + ": " + fit);
  platform::DocInfo doc;
  doc.document_name = file.filename().string();
  doc.devmode.emplace(dm->begin(), dm->end());
  if (printer.StartDoc(doc) == 0)
    return Fail(ExitFor(printer.last_error().code),
                "the job cannot be started: " + printer.last_error().message);
  engine::PrintOptions o;
  o.devmode = dm->data();
  o.printer = &printer;
  o.placement = placement;
  o.document_name = std::u16string(doc.document_name.begin(), doc.document_name.end());
  if (!args.quiet)
    o.on_page = [&file](int page, int count) {
      std::cerr << file.filename().string() << ": page " << page << " of " << count << "\n";
    };
  const auto result = engine::PrintDocument(DrvEnableDriver, *source, o);
  if (!result.ok) {
    printer.Abort();
    return Fail(kFailed, file.string() + ": " + result.error);
  }
  if (!printer.EndDoc())
    return Fail(kFailed, "the job could not be delivered: " + printer.last_error().message);
  return kOk;
}

int RunPrint(const PrintArgs& args) {
  platform::ErrorInfo error;
  auto spooler = platform::Spooler::Open({}, &error);
  if (!spooler) return Fail(kFailed, "the spooler cannot be opened: " + error.message);
  int code = kOk;
  auto printer = OpenTarget(*spooler, args.printer, code);
  if (!printer) return code;
  for (const auto& file : args.files)
    if (const int c = PrintFile(*printer, file, args); c != kOk) return c;
  return kOk;
}

}  // namespace

void AddPrintCommand(CLI::App& app, int& exit_code) {
  auto args = std::make_shared<PrintArgs>();
  auto* cmd = app.add_subcommand("print", "Print PDF, PNG, JPEG or CUPS raster files on a printer");
  cmd->add_option("FILE", args->files, "Files to print, each as one job")->required();
  cmd->add_option("-p,--printer", args->printer, "Printer to print on (default: the only one)");
  cmd->add_option("-o,--option", args->options,
                  std::string("Job option KEY=VALUE, repeatable: ") + render::JobOptionsHelp());
  cmd->add_flag("-q,--quiet", args->quiet, "Do not report progress");
  cmd->callback([args, &exit_code] { exit_code = RunPrint(*args); });
}

}  // namespace vtx52::cli

// fontconfig, which poppler loads to find fonts, keeps its configuration for the life of the
// process on purpose; the leak checker of sanitizer builds is told so.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
