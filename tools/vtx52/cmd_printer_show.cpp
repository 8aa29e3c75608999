// vtx52 printer show: a printer in its user's words (where it is, its default paper, medium,
// resolution and cutting); --raw shows the stored record and every printer data value instead.
#include <array>
#include <cstdio>
#include <iostream>
#include <memory>

#include "cmd_printer_util.h"
#include "exit_codes.h"
#include "job_words.h"
#include "vtx52/records.h"
#include "vtx52/settings/devmode_ops.h"
#include "vtx52/settings/job_option_table.h"
#include "vtx52/settings/printer_data_names.h"

namespace vtx52::cli::printer {
namespace {

using platform::Access;

struct ShowArgs {
  std::string name;
  bool raw = false;
};

// Prefixes are matched case-sensitively, and "null:" must match exactly. Any other port text is
// returned unchanged.
std::string Where(const std::string& port) {
  if (port.starts_with("socket://")) return port + " (network printer, raw TCP)";
  if (port.starts_with("file:")) return port + " (each job is added to the end of the file)";
  if (port.starts_with("usb:")) return port + " (USB printer)";
  if (port == "null:") return port + " (jobs are discarded)";
  return port;
}

// Formats tenths of a millimetre with one decimal; for example, 2970 becomes "297.0".
std::string Millimetres(std::uint32_t tenths) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", tenths / 10.0);
  return text;
}

// The medium's name from the printer's media list; its key when the list does not have it.
std::string MediumName(const platform::PrinterHandle& p, std::uint32_t key) {
  if (const auto media = p.GetData(settings::names::kMediaData)) {
    std::vector<std::uint8_t> copy(media->bytes);
    // Steps through the media data in fixed-size records and ignores a trailing partial record.
    // The first record with a matching key wins.
    for (std::size_t at = 0; at + kMediaRecordSize <= copy.size(); at += kMediaRecordSize) {
      const MediaView m(copy.data() + at);
      if (m.key() == key) return "\"" + m.name() + "\"";
    }
  }
  return "medium " + std::to_string(key);
}

// The printer info is required; the driver is optional and only adds its path in parentheses. A
// data value whose read fails is skipped without a message, and binary values are cut after 32
// bytes.
int RawShow(const platform::PrinterHandle& p) {
  const auto info = p.GetInfo();
  const auto driver = p.GetDriver();
  if (!info) return Report(p.last_error());
  std::cout << "Printer:  " << info->printer_name << "\nPort:     " << info->port_name
            << "\nDriver:   " << info->driver_name;
  if (driver) std::cout << " (" << driver->driver_path << ")";
  std::cout << "\nStatus:   " << info->status << "\nDefaults: "
            << (info->devmode ? std::to_string(info->devmode->size()) + " bytes" : "none")
            << "\nData:\n";
  for (const auto& value_name : p.DataNames())
    if (auto v = p.GetData(value_name))
      std::cout << "  " << value_name << " [" << TypeName(v->type) << ", " << v->bytes.size()
                << " bytes] " << DescribeValue(value_name, *v, 32) << "\n";
  return kOk;
}

// --raw returns before anything else is shown. Otherwise it counts the jobs that are not finished,
// then lists the defaults only when a record of this driver is stored.
int Show(const ShowArgs& args) {
  int code = kOk;
  auto spooler = OpenSpooler(code);
  if (!spooler) return code;
  auto p = OpenPrinter(*spooler, args.name, Access::kUse, code);
  if (!p) return code;
  if (args.raw) return RawShow(*p);
  const auto info = p->GetInfo();
  if (!info) return Report(p->last_error());
  int waiting = 0;
  for (const auto& job : p->Jobs())
    if (!JobIsFinished(job.status)) ++waiting;
  std::cout << "Printer:       " << info->printer_name
            << (EqualNoCase(spooler->DefaultPrinter(), info->printer_name) ? " (the default)" : "")
            << "\nConnection:    " << Where(info->port_name)
            << "\nModel:         " << info->driver_name << "\nJobs:          " << waiting
            << " waiting or printing\n";
  std::array<std::uint8_t, kDevmodeSize> record{};
  // The driver check runs only after a record was read. Either failure leads to the same none
  // stored message with exit code kOk.
  if (!settings::ReadPrinterDevmode(*p, record) || !settings::IsDriverDevmode(record)) {
    std::cout << "Default job settings: none stored (vtx52 printer show --raw shows the data)\n";
    return kOk;
  }
  const DevmodeView dm(record.data());
  const PaperView paper = dm.paper();
  std::cout << "Default job settings (vtx52 print -o NAME=VALUE changes them per job):\n"
            << "  paper:           \"" << paper.name() << "\", " << Millimetres(paper.width())
            << " x " << Millimetres(paper.length()) << " mm\n"
            << "  media:           " << MediumName(*p, dm.mediaKey()) << "\n";
  // Every other option the record holds, in the words vtx52 print -o takes.
  for (const auto& option : settings::JobOptions()) {
    const auto value = settings::CommandLineValueOf(option, dm);
    // An empty value means the record gives this option no value, so the option is left out.
    if (value.empty()) continue;
    std::string label = std::string(option.name) + ":";
    // Pads the label to 18 characters and keeps at least one space: "media:" becomes 18
    // characters, and a 20-character label becomes 21.
    label.resize(std::max<std::size_t>(label.size() + 1, 18), ' ');
    std::cout << "  " << label << value << "\n";
  }
  return kOk;
}

}  // namespace

void AddPrinterShowCommand(CLI::App& printer, int& exit_code) {
  auto* show = printer.add_subcommand(
      "show", "Show a printer: where it is, its default paper, medium, resolution and cutting");
  auto args = std::make_shared<ShowArgs>();
  show->add_option("NAME", args->name, "Printer")->required();
  show->add_flag("--raw", args->raw,
                 "Show the stored printer record and every printer data value instead");
  show->callback([args, &exit_code] { exit_code = Show(*args); });
}

}  // namespace vtx52::cli::printer
