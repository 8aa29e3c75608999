// Value element types.
#include "fields.h"

#include <charconv>

namespace vtx52::difc {

// Accepts only "utf16[N]" or "hex[N]", where N is plain decimal digits from 1 to 65536 and "]"
// closes the text. A utf16 width must be even because each code unit takes two bytes. For example,
// "utf16[48]" gives 48, while "utf16[7]", "hex[0]", "hex[]" and "hex[+4]" give nullopt.
std::optional<std::size_t> TypeWidth(std::string_view type) {
  const std::size_t open = type.find('[');
  if (open == std::string_view::npos || type.back() != ']') return std::nullopt;
  const auto prefix = type.substr(0, open);
  if (prefix != "utf16" && prefix != "hex") return std::nullopt;
  std::size_t n = 0;
  const auto digits = type.substr(open + 1, type.size() - open - 2);
  const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || p != digits.data() + digits.size() || n == 0 || n > 0x10000)
    return std::nullopt;
  if (prefix == "utf16" && n % 2 != 0) return std::nullopt;
  return n;
}

// The fixed-size types are tested first and anything else falls through to TypeWidth, so nullopt
// means the type is unknown.
std::optional<std::size_t> ElementSize(std::string_view type) {
  if (type == "u32" || type == "i32") return 4;
  if (type == "u16") return 2;
  if (type == "i32x2") return 8;
  return TypeWidth(type);
}

}  // namespace vtx52::difc
