// vtx52 printer caps: what the driver reports about a printer to applications.
#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>
#include <sstream>

#include "cmd_printer_util.h"
#include "exit_codes.h"
#include "vtx52/devinfo.h"
#include "vtx52/json_text.h"
#include "vtx52/records.h"
#include "vtx52/ui/device_caps.h"

namespace vtx52::cli::printer {
namespace {

// One row of the device information media table. Key, class and name are copied out of the record,
// so a row stays usable after the record view is gone.
struct Medium {
  std::uint32_t key, media_class;
  std::string name;
};

// Walks di.Media() in file order, reads each record's bytes through a MediaView and copies out its
// three fields. The result is empty when the file lists no media.
std::vector<Medium> MediaTable(const devinfo::DeviceInfo& di) {
  std::vector<Medium> out;
  for (auto record : di.Media()) {
    const MediaView m(record.data());
    out.push_back({m.key(), m.media_class(), m.name()});
  }
  return out;
}

// Converts tenths of a millimetre to millimetres as a double for the JSON output; for example,
// 2970 becomes 297.0.
double Mm(std::uint32_t tenths) {
  return tenths / 10.0;
}

// Uses integer quotient and remainder, so nothing is rounded: 2105 becomes "210.5" and 5 becomes
// "0.5".
std::string MmText(std::uint32_t tenths) {
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

nlohmann::json ToJson(const std::string& name, const ui::DeviceCaps& caps,
                      const std::vector<Medium>& media) {
  // The list keys start as empty arrays, so they appear in the output even when the driver reports
  // no entries. Each extent pair becomes a two-element array. media_ready stays null unless the
  // driver reports a value.
  nlohmann::json j = {{"printer", name},
                      {"papers", nlohmann::json::array()},
                      {"resolutions", nlohmann::json::array()},
                      {"copies", caps.copies},
                      {"min_extent_mm", {Mm(caps.min_extent.first), Mm(caps.min_extent.second)}},
                      {"max_extent_mm", {Mm(caps.max_extent.first), Mm(caps.max_extent.second)}},
                      {"color_device", caps.color_device},
                      {"bins", nlohmann::json::array()},
                      {"pages_per_side", caps.pages_per_side},
                      {"media", nlohmann::json::array()},
                      {"media_ready", nullptr}};
  for (const auto& p : caps.papers)
    j["papers"].push_back(
        {{"key", p.key}, {"name", p.name}, {"width_mm", Mm(p.width)}, {"length_mm", Mm(p.length)}});
  // Each resolution is written as a two-element [x, y] array, in the order the driver lists them.
  for (const auto& [x, y] : caps.resolutions) j["resolutions"].push_back({x, y});
  for (const auto& [bin, bin_name] : caps.bins)
    j["bins"].push_back({{"bin", bin}, {"name", bin_name}});
  for (const auto& m : media)
    j["media"].push_back({{"key", m.key}, {"class", m.media_class}, {"name", m.name}});
  // media_ready is optional: when it holds a value that string replaces the null, otherwise the
  // key stays null.
  if (caps.media_ready) j["media_ready"] = *caps.media_ready;
  return j;
}

// Accepts any list with size() and operator[]. A ", " goes before every item except the first, and
// an empty list prints as "none".
template <typename List, typename Show>
std::string Joined(const List& list, Show show) {
  std::ostringstream out;
  for (std::size_t i = 0; i < list.size(); ++i) out << (i ? ", " : "") << show(list[i]);
  return list.empty() ? "none" : out.str();
}

void PrintText(const std::string& name, const ui::DeviceCaps& caps,
               const std::vector<Medium>& media) {
  std::cout << "Printer \"" << name << "\"\n";
  std::cout << "Papers (" << caps.papers.size() << "; width x length):\n";
  for (const auto& p : caps.papers)
    std::cout << "  key " << p.key << "\t\"" << p.name << "\"\t" << MmText(p.width) << " x "
              << MmText(p.length) << " mm\n";
  // A resolution pair {300, 600} prints as "300 x 600 dpi".
  std::cout << "Resolutions: " << Joined(caps.resolutions, [](const auto& r) {
    return std::to_string(r.first) + " x " + std::to_string(r.second) + " dpi";
  }) << "\n";
  std::cout << "Copies: up to " << caps.copies << "\n";
  std::cout << "Extent: " << MmText(caps.min_extent.first) << " x "
            << MmText(caps.min_extent.second) << " mm to " << MmText(caps.max_extent.first) << " x "
            << MmText(caps.max_extent.second) << " mm\n";
  std::cout << "Colour device: " << (caps.color_device ? "yes" : "no") << "\n";
  std::cout << "Bins: " << Joined(caps.bins, [](const auto& b) {
    return std::to_string(b.first) + " \"" + b.second + "\"";
  }) << "\n";
  std::cout << "Pages per side: " << Joined(caps.pages_per_side, [](std::uint32_t n) {
    return std::to_string(n);
  }) << "\n";
  std::cout << "Media (" << media.size() << "):\n";
  for (const auto& m : media)
    std::cout << "  key " << m.key << "\tclass " << m.media_class << "\t\"" << m.name << "\"\n";
  // Prints the quoted medium name, or none when the driver reports nothing.
  std::cout << "Media ready: "
            << (caps.media_ready ? "\"" + *caps.media_ready + "\"" : std::string("none")) << "\n";
}

// Opens the spooler first, then the printer with use access. When either fails, the helper has
// already printed the reason and the exit code comes back through `code`. Capabilities are queried
// only when the device information file opened, and both failures give kFailed with the same
// message.
int Caps(const std::string& name, bool json) {
  int code = kOk;
  auto spooler = OpenSpooler(code);
  if (!spooler) return code;
  auto p = OpenPrinter(*spooler, name, platform::Access::kUse, code);
  if (!p) return code;
  const auto di = devinfo::DeviceInfo::Open();
  const auto caps = di ? ui::QueryDeviceCaps(*p) : std::nullopt;
  if (!caps) return Report(kFailed, "the device information file cannot be read");
  // caps is only set when di opened, so the check above guarantees that di holds a value here.
  const auto media = MediaTable(*di);
  if (json)
    std::cout << DumpJson(ToJson(name, *caps, media), 2) << "\n";
  else
    PrintText(name, *caps, media);
  return kOk;
}

}  // namespace

// name and json live in shared_ptrs because CLI11 writes the parsed arguments into them and the
// callback reads them after this function has returned. exit_code is captured by reference, so it
// must outlive argument parsing.
void AddPrinterCapsCommand(CLI::App& printer, int& exit_code) {
  auto* cmd = printer.add_subcommand(
      "caps", "Show what the driver reports about the printer: papers, resolutions, media");
  auto name = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  cmd->add_option("NAME", *name, "Printer")->required();
  cmd->add_flag("--json", *json, "Print the capabilities as JSON");
  cmd->callback([name, json, &exit_code] { exit_code = Caps(*name, *json); });
}

}  // namespace vtx52::cli::printer
