// vtx52 info: a readable summary of the device information (resolutions, papers, media, texts).
#include <dlfcn.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "commands.h"
#include "exit_codes.h"
#include "vtx52/devinfo.h"

namespace vtx52::cli {
namespace {

using devinfo::DeviceInfo;

struct KindName {
  std::uint32_t kind;
  const char* name;
};
// Paper kind codes and their names; codes 128-132 share one name, and any code not listed shows as
// "unknown".
constexpr KindName kKinds[] = {
    {0, "die-cut labels"},      {1, "gap-sensed labels"}, {2, "continuous"},
    {3, "black-mark labels"},   {7, "continuous tag"},    {8, "borderless labels"},
    {9, "black mark, narrow"},  {16, "shaped labels"},    {17, "fanfold labels"},
    {18, "black-mark fanfold"}, {19, "punched tags"},     {128, "fixed format"},
    {129, "fixed format"},      {130, "fixed format"},    {131, "fixed format"},
    {132, "fixed format"},
};

// printf-style formatting into a string, for the aligned table rows.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  // Rows longer than 511 characters are cut off by snprintf.
  char buf[512];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

const char* KindText(std::uint32_t kind) {
  for (const auto& k : kKinds)
    if (k.kind == kind) return k.name;
  return "unknown";
}

// Converts tenths of a millimetre to text: 254 becomes "25.4".
std::string Mm(std::uint32_t tenths) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u.%u", tenths / 10, tenths % 10);
  return buf;
}

// Where the library looks for its data: VTX52_DIF_PATH, or its own path with ".dif".
std::string DataPath() {
  // A VTX52_DIF_PATH that is set but empty is ignored.
  if (const char* over = std::getenv("VTX52_DIF_PATH"); over && *over) return over;
  Dl_info info{};
  // dladdr finds the shared object that holds DifmMapper; "?" is shown when that fails.
  if (dladdr(reinterpret_cast<void*>(&DifmMapper), &info) == 0 || !info.dli_fname) return "?";
  std::string path = info.dli_fname;
  const auto dot = path.rfind('.');
  // Replaces everything after the last dot, so "x.so" gives "x.dif"; a path with no dot gets
  // ".dif" appended.
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ".dif";
}

void PrintValues(const DeviceInfo& info) {
  std::cout << "Resolutions:";
  // Value 1006 holds one pair of words per resolution, and the first pair is the default. Missing
  // words print as 0.
  if (const auto r = info.Values(1006)) {
    for (std::uint32_t i = 0; i < r->count; ++i)
      std::cout << (i ? ", " : " ") << r->Word(i, 0).value_or(0) << " x "
                << r->Word(i, 1).value_or(0) << " dpi" << (i == 0 ? " (default)" : "");
  }
  std::cout << "\nMaximum copies: " << info.Scalar(1004).value_or(0) << "\n";
  // Both extents are in tenths of a millimetre, width then length; the line is left out unless
  // both values are present.
  const auto min = info.Values(1011), max = info.Values(1009);
  if (min && max)
    std::cout << "Paper extent: " << Mm(min->Word(0).value_or(0)) << " x "
              << Mm(min->Word(1).value_or(0)) << " mm to " << Mm(max->Word(0).value_or(0)) << " x "
              << Mm(max->Word(1).value_or(0)) << " mm\n";
}

void PrintPapers(const DeviceInfo& info) {
  auto papers = info.Papers();
  // Only the low 16 bits of value 2030 are compared with paper keys. Without the value, key 0 is
  // taken as the default.
  const std::uint32_t defaultKey = info.Scalar(2030).value_or(0) & 0xFFFF;
  std::cout << "\nPapers (" << papers.size() << "; sizes and margins in mm, * = default):\n";
  std::cout << Format("  %4s  %-19s %-42s %13s  %s\n", "key", "kind", "name", "width x length",
                      "margins t/b/l/r, gap");
  for (auto& rec : papers) {
    const PaperView p(rec.data());
    std::cout << Format("%c %4u  %-19s %-42s %6s x %-6s %s/%s/%s/%s, %s\n",
                        p.key() == defaultKey ? '*' : ' ', p.key(), KindText(p.kind()),
                        p.name().c_str(), Mm(p.width()).c_str(), Mm(p.length()).c_str(),
                        Mm(p.top()).c_str(), Mm(p.bottom()).c_str(), Mm(p.left()).c_str(),
                        Mm(p.right()).c_str(), Mm(p.gap()).c_str());
  }
}

void PrintMedia(const DeviceInfo& info) {
  auto slots = info.MediaSlots();
  const auto used = info.Media();
  std::cout << "\nMedia (" << used.size() << " of " << slots.size()
            << " slots; ink limits in %, single / mixed, K C M Y):\n";
  for (auto& rec : slots) {
    const MediaView m(rec.data());
    // Slots with key 0 are left out, which is why the header gives both the used and the total
    // count.
    if (m.key() == 0) continue;
    std::cout << Format("  %4u  class %-5u %-36s %u %u %u %u / %u %u %u %u\n", m.key(),
                        m.media_class(), m.name().c_str(), m.single_duty(0), m.single_duty(1),
                        m.single_duty(2), m.single_duty(3), m.mixed_duty(0), m.mixed_duty(1),
                        m.mixed_duty(2), m.mixed_duty(3));
  }
}

void PrintCounts(const DeviceInfo& info) {
  std::uint32_t messages = 0, strings = 0, commands = 0, subs = 0;
  for (std::uint32_t id = 4000; id < 6000; ++id) {
    // Identifiers 4000-4325 are looked up as messages and 4326-5999 as strings; each is counted
    // only if present.
    if (id <= 4325 ? info.Message(id).has_value() : info.Text(id).has_value())
      ++(id <= 4325 ? messages : strings);
  }
  // Identifiers 6000-6999 count as command templates and 7000-7999 as sub-command templates.
  for (std::uint32_t id = 6000; id < 8000; ++id)
    if (info.Template(id)) ++(id < 7000 ? commands : subs);
  std::cout << "\nTexts: " << messages << " messages, " << strings << " strings\n"
            << "Templates: " << commands << " commands, " << subs << " sub-commands\n";
}

}  // namespace

void AddInfoCommand(CLI::App& app, int& exit_code) {
  auto* cmd = app.add_subcommand(
      "info", "Show the printer's device information: resolutions, papers, media, texts");
  cmd->callback([&exit_code] {
    // Opened with no flags, unlike in vtx52 decode.
    const auto info = DeviceInfo::Open();
    if (!info) {
      // Names the path the library would read, so the user can check it.
      std::cerr << "vtx52 info: no usable device information at " << DataPath() << "\n";
      exit_code = kNotFound;
      return;
    }
    std::cout << "Brightlane BLX-7700C device information (" << DataPath() << ")\n";
    PrintValues(*info);
    PrintPapers(*info);
    PrintMedia(*info);
    PrintCounts(*info);
    exit_code = kOk;
  });
}

}  // namespace vtx52::cli
