// UTF-8 <-> UTF-16LE conversion for UTF-16 record fields.
#include "vtx52/utf16.h"

#include <algorithm>

namespace vtx52 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i`, advancing it; malformed sequences yield U+FFFD.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  // Needs i < s.size(). A sequence cut off by a byte that is not a continuation stops before that
  // byte, so the byte is decoded again as a lead: "\xC3A" gives U+FFFD and then 'A'.
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = 0;
  char32_t cp = 0;
  // Leads F5–F7 pass this mask test and are rejected below as lying past U+10FFFF. Continuation
  // bytes and F8–FF fall through to the final else.
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return kReplacement;
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  // Smallest code point each length may encode. C0 80 decodes to 0, which is below 0x80, so it
  // becomes U+FFFD.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

// Expects cp ≤ 0x10FFFF, which the only caller here keeps.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // No code point takes more UTF-16 units than UTF-8 bytes, so the byte count is enough room.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = DecodeUtf8(text, i);
    // For U+1F600, 0xF600 splits into high 0xD800+0x3D and low 0xDC00+0x200, giving D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::vector<std::uint8_t> Utf8ToUtf16Le(std::string_view text) {
  std::vector<std::uint8_t> out;
  const std::u16string units = Utf8ToUtf16(text);
  out.reserve(units.size() * 2);
  for (const char16_t u : units) {
    out.push_back(static_cast<std::uint8_t>(u));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return out;
}

std::string Utf16LeToUtf8(std::span<const std::uint8_t> field) {
  std::string out;
  // An odd trailing byte is ignored.
  const std::size_t units = field.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const auto u = static_cast<char16_t>(field[2 * i] | (field[2 * i + 1] << 8));
    if (u == 0) break;
    // A high surrogate joins a following low one. Without one, or as the field's last unit, it
    // becomes U+FFFD and the next unit is read on its own.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const auto lo = static_cast<char16_t>(field[2 * i + 2] | (field[2 * i + 3] << 8));
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(lo) - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : char32_t(u));
  }
  return out;
}

bool WriteUtf16Field(std::span<std::uint8_t> field, std::string_view text) {
  // Zeroed first, so the terminator and the unused tail need no separate writes.
  std::fill(field.begin(), field.end(), std::uint8_t{0});
  // A field under two bytes has no room even for the terminator, so only empty text counts as
  // fitting.
  if (field.size() < 2) return text.empty();
  const auto units = Utf8ToUtf16Le(text);
  // For example, a 10-byte field keeps 4 units and one zero unit.
  std::size_t room = field.size() / 2 - 1;  // keep one unit for the terminator
  std::size_t take = std::min(units.size() / 2, room);
  // Never cut a surrogate pair in half.
  if (take > 0 && take < units.size() / 2) {
    const std::uint16_t last = units[2 * take - 2] | (units[2 * take - 1] << 8);
    if (last >= 0xD800 && last <= 0xDBFF) --take;
  }
  std::copy_n(units.begin(), 2 * take, field.begin());
  return take == units.size() / 2;
}

}  // namespace vtx52
