// Reading a PPD's defaults and a job's option string.
#include <fstream>

#include "vtx52/cups/job_settings.h"

namespace vtx52::cups {
namespace {

// 4u << 20 is 4,194,304 bytes. A larger PPD is refused before it is opened.
constexpr std::uintmax_t kMaxPpdBytes = 4u << 20;
// A single line longer than this makes the whole read fail, not just that line.
constexpr std::size_t kMaxLineBytes = 255;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // Trailing '\r' is trimmed too, so the lines of a CRLF file give the same values.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

// Collects each "*DefaultKey: value" line into the map under Key, so "*DefaultPageSize: Letter"
// gives PageSize=Letter. A later line with the same key replaces an earlier one. Failures are
// reported through *error, which must be non-null.
std::optional<OptionMap> ReadPpdDefaults(const std::filesystem::path& ppd, std::string* error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(ppd, ec);
  if (ec || size > kMaxPpdBytes) {
    *error = "cannot read the PPD " + ppd.string() + (ec ? ": " + ec.message() : ": too large");
    return std::nullopt;
  }
  std::ifstream in(ppd, std::ios::binary);
  if (!in) {
    *error = "cannot open the PPD " + ppd.string();
    return std::nullopt;
  }
  OptionMap defaults;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.size() > kMaxLineBytes) {
      *error = "PPD " + ppd.string() + " line " + std::to_string(number) + " is too long";
      return std::nullopt;
    }
    if (!line.starts_with("*Default")) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    // "*Default" holds no colon, so colon is at least 8 and the key is everything between that
    // prefix and the first colon.
    const std::string_view key = std::string_view(line).substr(8, colon - 8);
    const std::string_view value = Trim(std::string_view(line).substr(colon + 1));
    if (!key.empty() && !value.empty()) defaults[std::string(key)] = std::string(value);
  }
  return defaults;
}

// Splits blank-separated words into name=value pairs. A bare name gets "true", quotes may enclose
// blanks and are dropped, a backslash keeps the next character as it is, and a repeated name keeps
// its last value. For a=1 b="x y" c the map is a=1, b=x y, c=true.
OptionMap ParseOptionString(std::string_view text) {
  OptionMap out;
  std::size_t i = 0;
  const auto skip_spaces = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  while (skip_spaces(), i < text.size()) {
    std::string name;
    while (i < text.size() && text[i] != '=' && text[i] != ' ' && text[i] != '\t')
      name.push_back(text[i++]);
    std::string value = "true";
    if (i < text.size() && text[i] == '=') {
      ++i;
      value.clear();
      char quote = 0;
      for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0 && c == quote) {
          quote = 0;
        } else if (quote == 0 && (c == '\'' || c == '"')) {
          quote = c;
        } else if (quote == 0 && (c == ' ' || c == '\t')) {
          break;
        } else if (c == '\\' && i + 1 < text.size()) {
          value.push_back(text[++i]);
        } else {
          value.push_back(c);
        }
      }
    }
    if (!name.empty()) out[name] = value;
  }
  return out;
}

}  // namespace vtx52::cups
