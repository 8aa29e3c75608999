// Paper and media names made from the records, and sizes read from the names people give.
#include "vtx52/settings/media_names.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vtx52::settings {
namespace {

constexpr double kTenthsPerInch = 254.0;
constexpr std::size_t kMaxNameLength = 40;

struct Unit {
  std::string_view suffix;
  double tenths_mm;  // one of the unit
};
constexpr Unit kUnits[] = {{"in", 254.0}, {"mm", 10.0}, {"cm", 100.0}, {"pt", 254.0 / 72.0}};

struct StandardSize {
  std::string_view name;
  double width, length;  // 0.1 mm
};
constexpr StandardSize kStandardSizes[] = {
    {"letter", 2159, 2794}, {"legal", 2159, 3556}, {"a4", 2100, 2970},
    {"a5", 1480, 2100},     {"a6", 1050, 1480},    {"a7", 740, 1050},
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The words of a name: runs of letters and digits (a '-' inside a word stays).
std::vector<std::string> Words(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || (c == '-' && !word.empty())) {
      word.push_back(static_cast<char>(std::tolower(u)));
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  for (auto& w : words)
    while (!w.empty() && w.back() == '-') w.pop_back();
  return words;
}

std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) {
    if (w.empty()) continue;
    if (!out.empty()) out += '-';
    out += w;
  }
  return out;
}

// "4", "3.5", "0.125": at most three decimals, no trailing zeros.
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

bool WholeEighths(double tenths_mm) {
  const double eighths = tenths_mm * 8.0 / kTenthsPerInch;
  return std::fabs(eighths - std::round(eighths)) < 0.02;
}

std::optional<double> Decimal(std::string_view text) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || !(v > 0) ||
      !std::isfinite(v))
    return std::nullopt;
  return v;
}

// "WxH" with `scale` tenths of a millimetre per unit.
std::optional<NamedSize> Pair(std::string_view text, double scale) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto w = Decimal(text.substr(0, x));
  const auto h = Decimal(text.substr(x + 1));
  if (!w || !h) return std::nullopt;
  return NamedSize{*w * scale, *h * scale, false};
}

// "WxH" and a unit, or no unit meaning `bare`.
std::optional<NamedSize> SizeWithUnit(std::string_view text, double bare) {
  for (const auto& u : kUnits)
    if (text.size() > u.suffix.size() && text.ends_with(u.suffix))
      return Pair(text.substr(0, text.size() - u.suffix.size()), u.tenths_mm);
  return Pair(text, bare);
}

}  // namespace

std::string PaperMediaName(const PaperView& paper) {
  // The size is written by the name's own size part: drop the words from the first number on.
  std::vector<std::string> words;
  for (auto& w : Words(paper.name())) {
    if (std::isdigit(static_cast<unsigned char>(w.front()))) break;
    words.push_back(std::move(w));
  }
  std::string kind = Join(words);
  if (kind.empty()) kind = "paper-" + std::to_string(paper.key());
  const double w = paper.width(), h = paper.length();
  const bool inches = WholeEighths(w) && WholeEighths(h);
  const std::string size =
      inches ? Number(w / kTenthsPerInch) + "x" + Number(h / kTenthsPerInch) + "in"
             : Number(w / 10.0) + "x" + Number(h / 10.0) + "mm";
  // A PPD keyword holds at most 40 characters; the kind gives way.
  const std::size_t room = kMaxNameLength - 4 - std::min(size.size(), kMaxNameLength - 5);
  if (kind.size() > room) kind.resize(room);
  while (kind.size() > 1 && kind.back() == '-') kind.pop_back();
  return (inches ? "oe_" : "om_") + kind + "_" + size;
}

std::string MediaTypeName(const MediaView& medium) {
  std::vector<std::string> words;
  for (auto& w : Words(medium.name()))
    if (w != "label" && w != "labels" && w != "paper") words.push_back(std::move(w));
  if (words.empty()) words.push_back(std::to_string(medium.key()));
  return "labels-" + Join(words);
}

std::optional<NamedSize> SizeOfName(std::string_view text) {
  if (text.starts_with("Custom.") || text.starts_with("custom.")) {
    auto size = SizeWithUnit(Lower(text.substr(7)), 254.0 / 72.0);
    if (size) size->custom = true;
    return size;
  }
  const std::string lower = Lower(text);
  for (const auto& s : kStandardSizes)
    if (lower == s.name) return NamedSize{s.width, s.length, false};
  // CUPS's size in points: "w288h432".
  if (lower.size() > 3 && lower.front() == 'w') {
    const auto h = lower.find('h');
    if (h != std::string::npos) {
      const auto w_pt = Decimal(std::string_view(lower).substr(1, h - 1));
      const auto h_pt = Decimal(std::string_view(lower).substr(h + 1));
      if (w_pt && h_pt) return NamedSize{*w_pt * 254.0 / 72.0, *h_pt * 254.0 / 72.0, false};
    }
  }
  // A PWG name: its size part follows the last '_'.
  std::string_view size = lower;
  if (const auto last = size.rfind('_'); last != std::string_view::npos) {
    size.remove_prefix(last + 1);
    for (const auto& u : kUnits)
      if (size.ends_with(u.suffix)) return SizeWithUnit(size, 0);
    return std::nullopt;
  }
  return SizeWithUnit(size, kTenthsPerInch);
}

std::string DescribeSize(double width, double length) {
  return Number(std::round(width) / 10.0) + " x " + Number(std::round(length) / 10.0) + " mm";
}

}  // namespace vtx52::settings
