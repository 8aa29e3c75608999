// The per-user file of the status monitor's start-up and display modes.
#include "wakeup_mode.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "vtx52/private_paths.h"

namespace vtx52::analyze {
namespace {

namespace fs = std::filesystem;

constexpr char kValueName[] = "WakeupMode";
constexpr std::uint32_t kStartWithLogin = 40009, kStartManually = 40008;
constexpr std::uint32_t kTopmost = 2013;
constexpr std::uint32_t kShowNormally = 40010, kMinimised = 40011, kInTray = 40012;

// Each byte below 0x20, DEL and the five listed characters becomes % and two upper-case hex
// digits, e.g. '=' gives %3D. Escaping '%' and '\' too keeps the joining backslash the only bare
// one. Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable.
std::string Escape(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '%' || c == '\\' || c == '[' || c == ']' || c == '=') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::vector<std::string> ReadLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  // A missing or unreadable file yields no lines, so reading finds nothing and writing starts a
  // new file.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Strips spaces, tabs and carriage returns at both ends, so lines with CRLF endings still match;
// an all-blank line becomes empty.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool IsSection(const std::string& line, const std::string& header) {
  return Trim(line) == header;
}

// Any trimmed line opening with '[' ends the current section, whatever follows it.
bool IsAnySection(const std::string& line) {
  const std::string t = Trim(line);
  return !t.empty() && t.front() == '[';
}

// "WakeupMode = 5": the number, when this line holds the value.
std::optional<long> ValueOf(const std::string& line) {
  const std::string t = Trim(line);
  const auto eq = t.find('=');
  if (eq == std::string::npos || Trim(t.substr(0, eq)) != kValueName) return std::nullopt;
  const std::string number = Trim(t.substr(eq + 1));
  char* end = nullptr;
  const long v = std::strtol(number.c_str(), &end, 10);
  // A key line whose value is empty or not wholly a decimal number, e.g. "WakeupMode = 5x",
  // reports -1. Readers then reject it, while WriteWakeUpMode still treats that line as the one to
  // replace.
  if (number.empty() || *end != '\0') return -1;
  return v;
}

}  // namespace

fs::path WakeUpModeFile() {
  fs::path base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') {
    base = x;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    base = fs::path(home) / ".config";
  } else {
    return {};
  }
  return base / "vtx52" / "status-monitor.ini";
}

std::string WakeUpModeSection(const std::string& driver, const std::string& printer) {
  return Escape(driver) + "\\" + Escape(printer);
}

std::optional<std::uint8_t> ReadWakeUpMode(const fs::path& file, const std::string& section) {
  const std::string header = "[" + section + "]";
  bool inside = false;
  // inside follows every header, so a section repeated later in the file is searched again; the
  // first value line found decides the result.
  for (const auto& line : ReadLines(file)) {
    if (IsAnySection(line)) {
      inside = IsSection(line, header);
      continue;
    }
    if (!inside) continue;
    if (const auto v = ValueOf(line)) {
      // Negative, out-of-byte or malformed values, including strtol's clamped result on overflow,
      // give no mode rather than a truncated one.
      if (*v < 0 || *v > 0xFF) return std::nullopt;
      return static_cast<std::uint8_t>(*v);
    }
  }
  return std::nullopt;
}

bool WriteWakeUpMode(const fs::path& file, const std::string& section, std::uint8_t mode) {
  if (file.empty()) return false;
  std::error_code ec;
  // The error from creating the grandparent is ignored; only the private folder step decides
  // whether writing goes on.
  fs::create_directories(file.parent_path().parent_path(), ec);
  // A non-empty result from MakePrivateFolder is taken as failure.
  if (!MakePrivateFolder(file.parent_path()).empty()) return false;

  const std::string header = "[" + section + "]";
  const std::string value = std::string(kValueName) + "=" + std::to_string(mode);
  std::vector<std::string> lines = ReadLines(file);
  bool inside = false, written = false;
  std::size_t section_end = lines.size();
  // Scanning stops at the first value line of the section or at the header after it; section_end
  // stays lines.size() when the section runs to the end of the file.
  for (std::size_t i = 0; i < lines.size() && !written; ++i) {
    if (IsAnySection(lines[i])) {
      if (inside) {
        section_end = i;
        break;
      }
      inside = IsSection(lines[i], header);
      continue;
    }
    if (inside && ValueOf(lines[i])) {
      lines[i] = value;
      written = true;
    }
  }
  if (!written) {
    if (inside) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(section_end), value);
    } else {
      // A blank line separates the new section from the text before it, unless the file already
      // ends blank.
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
      lines.push_back(header);
      lines.push_back(value);
    }
  }
  std::ostringstream text;
  for (const auto& line : lines) text << line << "\n";
  const std::string bytes = text.str();

  const fs::path temp = file.string() + ".new";
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // fsync runs before the rename so the new contents are on disk before they replace the old file;
  // on any failure the temporary file is removed and the old file stays as it was.
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                  ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// Bits: 1 start with login, 2 topmost, 4 minimised, 8 in tray; e.g. (40009, 2013, 40012) gives 1 |
// 2 | 8 = 11. Any other number sets no bit.
std::uint8_t ModeByte(std::uint32_t start, std::uint32_t topmost, std::uint32_t display) {
  std::uint8_t mode = 0;
  if (start == kStartWithLogin) mode |= 1;
  if (topmost == kTopmost) mode |= 2;
  if (display == kMinimised) mode |= 4;
  if (display == kInTray) mode |= 8;
  return mode;
}

void ModeNumbers(std::uint8_t mode, std::uint32_t& start, std::uint32_t& topmost,
                 std::uint32_t& display) {
  start = (mode & 1) ? kStartWithLogin : kStartManually;
  topmost = (mode & 2) ? kTopmost : 0;
  // Bit 4 wins over bit 8, so mode 12 reads back as minimised; with neither bit the window is
  // shown normally.
  display = (mode & 4) ? kMinimised : (mode & 8) ? kInTray : kShowNormally;
}

}  // namespace vtx52::analyze
