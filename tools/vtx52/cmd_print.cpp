// vtx52 print: prints documents (PDF, PNG, JPEG, CUPS raster) on a printer through the rendering
// driver, the way the graphics engine drives it, and sends each as one job to the printer's port.
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "commands.h"
#include "exit_codes.h"
#include "vtx52/command/form_usable.h"
#include "vtx52/devinfo.h"
#include "vtx52/engine/print_job.h"
#include "vtx52/platform/printer_choice.h"
#include "vtx52/platform/spooler.h"
#include "vtx52/render/print_document.h"
#include "vtx52/settings/devmode_ops.h"
#include "vtx52/settings/job_options.h"
#include "vtx52/settings/media_names.h"

namespace vtx52::cli {

namespace {

namespace fs = std::filesystem;

struct PrintArgs {
  std::vector<std::string> files;
  std::string printer;
  std::vector<std::string> options;
  bool quiet = false;
  std::string recordForm;  // record the job into this form file instead of printing it
  std::string form;        // print over the form recorded in this file
  std::string formName;
  std::optional<std::uint32_t> formId;
  std::int32_t formVariant = 2;
};

// A negative form id ties every page to the form page numbered by its low 16 bits.
constexpr std::uint32_t kEveryPageOnOneForm = 0xFFFF0000u;

constexpr std::string_view kNoDeviceInformation =
    "the device information file (libvtx52di.dif beside libvtx52di.so, or the file "
    "VTX52_DIF_PATH names) is missing or cannot be read, so no job settings can be made";

int Fail(int code, const std::string& message) {
  std::cerr << "vtx52 print: " << message << "\n";
  return code;
}

int ExitFor(platform::Error e) {
  return e == platform::Error::kNotFound       ? kNotFound
         : e == platform::Error::kAccessDenied ? kNoAccess
                                               : kFailed;
}

// The printer named on the command line, else the one the environment or the default names,
// else the only printer there is.
std::optional<platform::PrinterHandle> OpenTarget(const platform::Spooler& spooler,
                                                  const std::string& given, int& code) {
  const auto choice = platform::ChoosePrinter(spooler, given);
  if (choice.name.empty()) {
    code = Fail(kUsage, choice.error);
    return std::nullopt;
  }
  auto printer = spooler.OpenPrinter(choice.name, platform::Access::kUse);
  if (!printer) {
    const auto& e = spooler.last_error();
    const std::string from = choice.source == "-p" ? "" : " (named by " + choice.source + ")";
    code = Fail(ExitFor(e.code), e.code == platform::Error::kNotFound
                                     ? "printer '" + choice.name + "'" + from + " does not exist"
                                     : e.message);
  }
  return printer;
}

// The form file of --record-form or --form as the driver gets it: an absolute path (the driver
// may run with another working folder), checked so that the user gets the reason here.
std::optional<fs::path> FormPath(const std::string& given, bool recording, int& code) {
  std::error_code ec;
  const fs::path path = fs::absolute(fs::path(given), ec).lexically_normal();
  if (ec) {
    code = Fail(kFailed, "the form file '" + given + "' cannot be located: " + ec.message());
    return std::nullopt;
  }
  const auto status = fs::symlink_status(path, ec);
  if (fs::is_directory(status)) {
    code = Fail(recording ? kUsage : kBadInput,
                "the form file '" + path.string() + "' is a directory");
    return std::nullopt;
  }
  if (recording) {
    if (path.extension() != ".ofe") {
      code = Fail(kUsage, "a form file's name must end in \".ofe\": '" + path.string() + "'");
      return std::nullopt;
    }
    if (!fs::is_directory(path.parent_path(), ec)) {
      code = Fail(kNotFound, "the folder of the form file '" + path.string() + "' does not exist");
      return std::nullopt;
    }
  } else if (!fs::exists(status)) {
    code = Fail(kNotFound, "the form file '" + path.string() + "' does not exist");
    return std::nullopt;
  } else if (!fs::is_regular_file(status)) {
    code = Fail(kBadInput, "the form file '" + path.string() + "' is not a regular file");
    return std::nullopt;
  } else if (std::string why; !command::CheckFormFile(path, &why)) {
    // Refused here, as damaged input, rather than by the job start after the job is made.
    code = Fail(kBadInput, "the form cannot be used: " + why);
    return std::nullopt;
  }
  return path;
}

// Puts the form overlay choices into the job settings.
bool ApplyForm(const DevmodeView& dm, const PrintArgs& args, int& code) {
  const bool recording = !args.recordForm.empty();
  if (!recording && args.form.empty()) return true;
  const auto path = FormPath(recording ? args.recordForm : args.form, recording, code);
  if (!path) return false;
  if (!dm.set_overlayFilePath(path->string())) {
    code = Fail(kUsage, "the form file's path is too long (at most 259 characters): '" +
                            path->string() + "'");
    return false;
  }
  dm.set_overlayMode(static_cast<std::int32_t>(recording ? DevmodeView::kOverlayRecord
                                                         : DevmodeView::kOverlayPrint));
  dm.set_overlayVariant(args.formVariant);
  const std::uint32_t id = args.formId.value_or(0);
  if (recording) {
    dm.set_overlayFormId(static_cast<std::int32_t>(id));
    // The field keeps the first 31 characters of a longer name.
    dm.set_overlayFormName(args.formName.empty() ? path->stem().string() : args.formName);
  } else {
    dm.set_overlayFormId(args.formId ? static_cast<std::int32_t>(kEveryPageOnOneForm | id) : 0);
  }
  return true;
}

engine::Placement PlacementFor(settings::Scaling scaling) {
  switch (scaling) {
    case settings::Scaling::kFit:
      return engine::Placement::kFit;
    case settings::Scaling::kActual:
      return engine::Placement::kActual;
    case settings::Scaling::kFill:
      return engine::Placement::kFill;
    case settings::Scaling::kAuto:
      break;
  }
  return engine::Placement::kAuto;
}

// The printer's default settings with the options on top, checked against the printer.
std::optional<std::array<std::uint8_t, kDevmodeSize>> JobSettings(
    const platform::PrinterHandle& printer, const PrintArgs& args, engine::Placement& placement,
    bool& turn_to_fit, int& code) {
  std::array<std::uint8_t, kDevmodeSize> dm{};
  if (!settings::ReadPrinterDevmode(printer, dm) || !settings::IsDriverDevmode(dm)) {
    dm.fill(0);
    if (!settings::MakeDefaultDevmode(dm, &printer)) {
      code = Fail(kFailed, std::string(kNoDeviceInformation));
      return std::nullopt;
    }
  }
  // Validation needs the device information; without it every record would look wrong.
  if (!devinfo::DeviceInfo::Open()) {
    code = Fail(kFailed, std::string(kNoDeviceInformation));
    return std::nullopt;
  }
  const auto applied = settings::ApplyJobOptions(dm, printer, args.options);
  if (applied.error != settings::JobOptionError::kNone) {
    code = Fail(applied.error == settings::JobOptionError::kNotFound ? kNotFound : kUsage,
                applied.message);
    return std::nullopt;
  }
  placement = PlacementFor(applied.scaling);
  turn_to_fit = !applied.orientation_given && placement != engine::Placement::kActual;
  if (!settings::ValidateDevmode(dm, printer)) {
    const DevmodeView view(dm.data());
    code = Fail(kBadInput, "the job settings do not fit printer '" + printer.name() + "' (paper '" +
                               view.paper().name() + "')");
    return std::nullopt;
  }
  if (applied.custom_size) {
    // Validation brings a size outside the paper kind's range back into it; print on exactly
    // the size asked for, or not at all.
    const DevmodeView view(dm.data());
    const auto [width, length] = *applied.custom_size;
    if (std::fabs(view.dmPaperWidth() - width) > 5 ||
        std::fabs(view.dmPaperLength() - length) > 5) {
      code = Fail(kUsage, "printer '" + printer.name() + "' cannot print a label of " +
                              settings::DescribeSize(width, length) + " (it would print " +
                              settings::DescribeSize(view.dmPaperWidth(), view.dmPaperLength()) +
                              " instead)");
      return std::nullopt;
    }
  }
  // Borderless labels are filled edge to edge, as photos are printed, rather than fitted.
  if (applied.scaling == settings::Scaling::kAuto && DevmodeView(dm.data()).paper().kind() == 8)
    placement = engine::Placement::kFill;
  if (!ApplyForm(DevmodeView(dm.data()), args, code)) return std::nullopt;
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

// The job settings are made once for all files, so a bad option stops before anything prints.
struct JobChoices {
  std::array<std::uint8_t, kDevmodeSize> settings;
  engine::Placement placement = engine::Placement::kAuto;
  bool turn_to_fit = false;  // no orientation was asked for
};

// Without an orientation asked for, a document whose first page lands larger on the paper
// turned (a landscape picture on a portrait label) is printed turned, as CUPS does.
void TurnToFit(engine::PageSource& source, const DevmodeView& dm) {
  if (source.page_count() < 1 || dm.dmOrientation() != 1) return;
  const auto page = source.page_size(0);
  const auto paper = dm.paper();
  const double pw = paper.width(), pl = paper.length();
  if (!(page.width > 0 && page.height > 0) || pw <= 0 || pl <= 0) return;
  const double upright = std::min(pw / page.width, pl / page.height);
  const double turned = std::min(pw / page.height, pl / page.width);
  // A square-ish page gains nothing worth turning it for.
  if (turned > upright * 1.02) dm.set_dmOrientation(2);
}

int PrintFile(platform::PrinterHandle& printer, const fs::path& file, const PrintArgs& args,
              JobChoices& choices) {
  std::string error;
  auto source = engine::OpenPageSource(file, &error);
  if (!source) {
    std::error_code ec;
    return Fail(fs::exists(file, ec) ? kBadInput : kNotFound, error);
  }
  // Each file is turned to fit on its own.
  std::array<std::uint8_t, kDevmodeSize> settings = choices.settings;
  const DevmodeView dm(settings.data());
  if (choices.turn_to_fit) TurnToFit(*source, dm);
  if (const auto fit = CheckFits(*source, dm, choices.placement); !fit.empty())
    return Fail(kBadInput, file.string() + ": " + fit);
  render::DocumentJob job;
  job.title = file.filename().string();
  job.settings = settings;
  job.placement = choices.placement;
  if (!args.quiet)
    job.on_page = [&file](int page, int count) {
      std::cerr << file.filename().string() << ": page " << page << " of " << count << "\n";
    };
  const auto done = render::PrintDocumentJob(printer, *source, job);
  // The job's number, for vtx52 jobs and vtx52 cancel; a job kept after a failed delivery has one.
  if (done.job_id && done.failed != render::DocumentStep::kPages)
    std::cout << "request id is " << printer.name() << "-" << done.job_id << " ("
              << file.filename().string() << ")" << std::endl;
  switch (done.failed) {
    case render::DocumentStep::kNone:
      break;
    case render::DocumentStep::kStart:
      return Fail(ExitFor(done.spooler_error), done.error);
    case render::DocumentStep::kPages:
      return Fail(kFailed, file.string() + ": " + done.error);
    case render::DocumentStep::kDeliver:
      return Fail(kFailed, done.error);
  }
  if (!args.recordForm.empty() && !args.quiet)
    std::cerr << file.filename().string() << ": recorded as a form in " << dm.overlayFilePath()
              << "\n";
  return kOk;
}

// Form options that would be dropped without a word, or that would lose a recording.
int CheckFormOptions(const PrintArgs& args) {
  const bool recording = !args.recordForm.empty();
  if (args.formId && !recording && args.form.empty())
    return Fail(kUsage, "--form-id needs --record-form or --form");
  // Every file is a job of its own, and each recording would replace the one before it.
  if (recording && args.files.size() > 1)
    return Fail(kUsage, "--record-form records one file into a form; " +
                            std::to_string(args.files.size()) + " files were given");
  return kOk;
}

int RunPrint(const PrintArgs& args) {
  if (const int c = CheckFormOptions(args); c != kOk) return c;
  platform::ErrorInfo error;
  auto spooler = platform::Spooler::Open({}, &error);
  if (!spooler) return Fail(kFailed, "the spooler cannot be opened: " + error.message);
  int code = kOk;
  auto printer = OpenTarget(*spooler, args.printer, code);
  if (!printer) return code;
  JobChoices choices;
  const auto settings = JobSettings(*printer, args, choices.placement, choices.turn_to_fit, code);
  if (!settings) return code;
  choices.settings = *settings;
  // A file that fails does not keep the files after it from printing.
  std::vector<std::string> failed;
  for (const auto& file : args.files) {
    const int c = PrintFile(*printer, file, args, choices);
    if (c == kOk) continue;
    if (failed.empty()) code = c;
    failed.push_back(file);
  }
  if (!failed.empty() && args.files.size() > 1) {
    std::string names;
    for (const auto& f : failed) names += (names.empty() ? "" : ", ") + f;
    Fail(code, std::to_string(failed.size()) + " of " + std::to_string(args.files.size()) +
                   " files were not printed: " + names);
  }
  return code;
}

}  // namespace

void AddPrintCommand(CLI::App& app, int& exit_code) {
  auto args = std::make_shared<PrintArgs>();
  auto* cmd = app.add_subcommand("print", "Print PDF, PNG, JPEG or CUPS raster files on a printer");
  cmd->add_option("FILE", args->files,
                  "Files to print, each as one job; a file that fails does not stop the others "
                  "(the exit code is then that of the first failure)")
      ->required();
  cmd->add_option("-p,--printer", args->printer,
                  "Printer to print on (default: $VTX52_PRINTER, else $PRINTER, else the default "
                  "printer, else the only one)");
  // One value per -o, so that the files may follow the options.
  cmd->add_option("-o,--option", args->options,
                  "Job option NAME=VALUE, repeatable; the options are listed below")
      ->allow_extra_args(false);
  // Built only when help is shown: the defaults come from the device information.
  cmd->footer([] {
    return "Job options (-o NAME=VALUE; the standard names that lp -o takes are accepted too):\n" +
           settings::JobOptionsHelp();
  });
  cmd->add_flag("-q,--quiet", args->quiet, "Do not report progress");
  auto* record = cmd->add_option("--record-form", args->recordForm,
                                 "Record the job into this form file (.ofe) instead of printing "
                                 "it; an earlier form of that name is replaced when the job ends");
  auto* form = cmd->add_option("--form", args->form,
                               "Print over the form recorded in this file: the form is sent "
                               "first, and each page is tied to a form page");
  record->excludes(form);
  cmd->add_option("--form-name", args->formName,
                  "Name of the recorded form (default: the file name; 31 characters at most)")
      ->needs(record);
  cmd->add_option("--form-id", args->formId,
                  "With --record-form: number of the first form page (later pages count on). "
                  "With --form: print every page over the form page of this number (default: "
                  "the pages cycle through the form's pages)")
      ->check(CLI::Range(0, 65535));
  cmd->add_option("--form-variant", args->formVariant,
                  "With --form: 1 = the form's ink is added to the page's, 2 = the form shows "
                  "only where the page is white (default 2)")
      ->check(CLI::IsMember({1, 2}))
      ->needs(form);
  cmd->callback([args, &exit_code] { exit_code = RunPrint(*args); });
}

}  // namespace vtx52::cli
