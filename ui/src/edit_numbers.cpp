// Decimal texts, typed numbers and the signed-number edit's rule.
#include "vtx52/ui/edit_numbers.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <locale>

namespace vtx52::ui {

// An empty name selects the environment's locale; a name the library rejects throws, and a dot is
// then assumed.
bool DecimalPointIsDot(const std::string& locale_name) {
  try {
    const std::locale locale(locale_name.empty() ? "" : locale_name.c_str());
    return std::use_facet<std::numpunct<char>>(locale).decimal_point() == '.';
  } catch (const std::exception&) {
    return true;
  }
}

// The magnitude is taken in 64 bits so INT_MIN negates without overflow, and a divisor below 1 is
// treated as 1. Example: -1205 with divisor 100, dot and two decimals gives "-12.05"; with divisor
// 1 the fraction is 0, so 7 gives "7.0" or "7.00".
std::string FormatDecimal(int value, int divisor, bool dot, bool two_decimals) {
  if (divisor < 1) divisor = 1;
  const std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
  const std::int64_t whole = magnitude / divisor;
  const std::int64_t fraction = magnitude % divisor;
  std::string text = value < 0 ? "-" : "";
  text += std::to_string(whole);
  text += dot ? '.' : ',';
  // Only one zero is padded, so two decimals come out right only for divisors up to 100.
  if (two_decimals && fraction < 10) text += '0';
  text += std::to_string(fraction);
  return text;
}

// Returns the bytes needed, terminator included, and writes only when they fit; otherwise the
// buffer is left untouched, so an empty span just asks for the size.
std::size_t FormatDecimal(int value, int divisor, bool dot, bool two_decimals,
                          std::span<char> text) {
  const std::string formatted = FormatDecimal(value, divisor, dot, two_decimals);
  const std::size_t needed = formatted.size() + 1;
  if (text.size() >= needed) {
    formatted.copy(text.data(), formatted.size());
    text[formatted.size()] = '\0';
  }
  return needed;
}

int ReadEditNumber(std::string* edit_text) {
  std::string& text = *edit_text;
  if (text.empty()) return INT_MAX;
  // The caller's text is changed: one leading '0' is dropped when more follows, so "05" becomes
  // "5" in the edit.
  if (text.size() > 1 && text.front() == '0') text.erase(0, 1);
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping inside the loop keeps the 64-bit sum bounded, and INT_MAX + 1 is kept so that
    // "-2147483648" still gives INT_MIN; "99999999999" gives INT_MAX. Reading stops at the first
    // non-digit, and no digits gives 0.
    if (value > static_cast<std::int64_t>(INT_MAX) + 1)
      value = static_cast<std::int64_t>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::string WriteEditNumber(int value) {
  return std::to_string(value);
}

bool SignedEditAcceptsChar(char32_t typed, std::string_view text, std::size_t selection_start,
                           std::size_t selection_end) {
  constexpr char32_t kBackspace = 0x08;
  if ((typed >= U'0' && typed <= U'9') || typed == kBackspace) return true;
  // A minus is allowed only with the caret at the start, and only if the text has no minus yet or
  // a selection will replace text. Example: "-5" with selection 0..0 rejects it; 0..1 accepts it.
  if (typed != U'-' || selection_start != 0) return false;
  return text.find('-') == std::string_view::npos || selection_end > selection_start;
}

std::string SignedEditTextOnLeave(std::string_view text) {
  // An empty edit or a lone minus sign becomes "0" when the edit is left.
  if (text.empty() || text == "-") return "0";
  return std::string(text);
}

}  // namespace vtx52::ui
