// The mutex and mailslot names, and the lock and socket paths made from them.
#include "vtx52/langmon/monitor_names.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "vtx52/bytes.h"
#include "vtx52/name_paths.h"
#include "vtx52/utf16.h"

namespace vtx52::langmon {
namespace {

constexpr std::size_t kShortNameLimit = 520;
constexpr std::size_t kKeptUnits = 255;

// Converts UTF-8 to UTF-16 code units by way of little-endian bytes.
std::vector<std::uint16_t> Units(std::string_view text) {
  const auto bytes = Utf8ToUtf16Le(text);
  std::vector<std::uint16_t> units(bytes.size() / 2);
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = LoadLe16(bytes.data() + 2 * i);
  return units;
}

std::string Text(const std::vector<std::uint16_t>& units) {
  std::vector<std::uint8_t> bytes(units.size() * 2);
  for (std::size_t i = 0; i < units.size(); ++i) StoreLe16(bytes.data() + 2 * i, units[i]);
  return Utf16LeToUtf8(bytes);
}

}  // namespace

// Backslashes in both names become '|'. The sum of all units wraps modulo 65536 because it is a
// 16-bit value.
std::string MonitorMutexName(std::string_view printer_name, std::string_view port_name) {
  auto printer = Units(printer_name);
  auto port = Units(port_name);
  std::uint16_t sum = 0;
  for (auto* units : {&printer, &port}) {
    for (auto& u : *units) {
      if (u == '\\') u = '|';
      sum = static_cast<std::uint16_t>(sum + u);
    }
  }
  auto name = Units("Global\\");
  name.insert(name.end(), printer.begin(), printer.end());
  name.insert(name.end(), port.begin(), port.end());
  // For example, names of 100 and 150 units give 2 × 250 + 18 = 518 ≤ 520, so the full name is
  // kept. With 152 units, 522 exceeds the limit, so the name including the "Global\" prefix is cut
  // to 255 units and the decimal sum is appended.
  if (2 * (printer.size() + port.size()) + 18 <= kShortNameLimit) return Text(name);
  name.resize(std::min(name.size(), kKeptUnits));
  // A cut through a surrogate pair leaves half a character, which the text shows as U+FFFD.
  return Text(name) + std::to_string(sum);
}

// Unlike the mutex name, backslashes in the names are kept as they are.
std::string MailslotName(std::string_view printer_name, std::string_view port_name) {
  return "\\\\.\\mailslot\\" + std::string(printer_name) + "\\lmtosm\\" + std::string(port_name);
}

// VTX52_RUN_DIR wins whatever its value. XDG_RUNTIME_DIR is used only for the caller's own uid and
// only when it is absolute. Otherwise the path is built under /run/user from the uid.
std::filesystem::path MonitorRunDir(uid_t uid) {
  if (const char* dir = std::getenv("VTX52_RUN_DIR"); dir && *dir) return dir;
  if (uid == ::geteuid())
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir && dir[0] == '/')
      return std::filesystem::path(dir) / "vtx52";
  return std::filesystem::path("/run/user") / std::to_string(uid) / "vtx52";
}

// The lock and socket paths come from the same prefix and name pair and differ only in suffix, so
// both sit in the same run directory.
std::filesystem::path MonitorLockPath(const std::filesystem::path& run_dir,
                                      std::string_view printer_name, std::string_view port_name) {
  return run_dir / HashedFileName("sm-", {printer_name, port_name}, ".lock");
}

std::filesystem::path MailslotPath(const std::filesystem::path& run_dir,
                                   std::string_view printer_name, std::string_view port_name) {
  return run_dir / HashedFileName("sm-", {printer_name, port_name}, ".sock");
}

}  // namespace vtx52::langmon
