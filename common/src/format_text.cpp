// Filling device information texts with declared values only.
#include "vtx52/format_text.h"

#include <cstdio>
#include <vector>

namespace vtx52 {
namespace {

// A width wider than any value a label program shows is taken as text, not as a width.
constexpr int kWidestField = 32;

// Builds the printf spec from `kind` alone and never from caller text, with the width passed as a
// * argument. Any kind other than d, u or x falls to uppercase hex, which FormatText reaches only
// for 'X'. The buffer holds a width of up to kWidestField plus the sign and 20 digits of the
// widest 64-bit value.
std::string FormatNumber(std::int64_t value, char kind, int width, bool zero_pad) {
  char text[kWidestField + 24];
  const char* spec = nullptr;
  switch (kind) {
    case 'd':
      spec = zero_pad ? "%0*lld" : "%*lld";
      break;
    case 'u':
      spec = zero_pad ? "%0*llu" : "%*llu";
      break;
    case 'x':
      spec = zero_pad ? "%0*llx" : "%*llx";
      break;
    default:
      spec = zero_pad ? "%0*llX" : "%*llX";
      break;
  }
  // %u and the hexadecimal forms show the value as the unsigned 32-bit number the texts mean.
  if (kind == 'd')
    std::snprintf(text, sizeof text, spec, width, static_cast<long long>(value));
  else
    std::snprintf(text, sizeof text, spec, width,
                  static_cast<unsigned long long>(static_cast<std::uint32_t>(value)));
  return text;
}

}  // namespace

// Walks the format once, copying plain bytes. A directive takes the next declared value only when
// its kind matches that value's type and its width is at most kWidestField. A directive that does
// not fit consumes no value: a lone '%' is emitted and the rest is copied as text, so "%s %d" with
// the values {3} gives "%s 3".
std::string FormatText(std::string_view format, std::initializer_list<TextValue> values) {
  const std::vector<TextValue> declared(values);
  std::size_t next = 0;
  std::string out;
  out.reserve(format.size());
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // %[0][width]kind
    std::size_t j = i + 1;
    const bool zero_pad = j < format.size() && format[j] == '0';
    if (zero_pad) ++j;
    int width = 0;
    // Digits stop being gathered once width passes kWidestField, so a long digit run cannot
    // overflow int. "%40d" then fails the width check and stays as literal text.
    while (j < format.size() && format[j] >= '0' && format[j] <= '9' && width <= kWidestField) {
      width = width * 10 + (format[j] - '0');
      ++j;
    }
    const char kind = j < format.size() ? format[j] : '\0';
    const bool wants_number = kind == 'd' || kind == 'u' || kind == 'x' || kind == 'X';
    // %s takes no flag or width, so "%05s" is left as text.
    const bool wants_text = kind == 's' && !zero_pad && width == 0;
    const bool fits = next < declared.size() && width <= kWidestField &&
                      ((wants_number && std::holds_alternative<std::int64_t>(declared[next])) ||
                       (wants_text && std::holds_alternative<std::string_view>(declared[next])));
    if (!fits) {
      out += '%';
      ++i;
      continue;
    }
    if (wants_text)
      out += std::get<std::string_view>(declared[next]);
    else
      out += FormatNumber(std::get<std::int64_t>(declared[next]), kind, width, zero_pad);
    ++next;
    i = j + 1;
  }
  return out;
}

}  // namespace vtx52
