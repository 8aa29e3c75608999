// Readable template bytes: parsing and the normal form.
#include "template_text.h"

#include <cctype>
#include <cstdio>

#include "model.h"
#include "schema.h"

namespace vtx52::difc {
namespace {

// Returns -1 for any non-hex character, and callers test for that before combining two digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits on spaces only. A quoted token runs to its closing quote, so it may hold spaces, and it
// ends there even if no space follows: "'ab'cd" gives 'ab' and cd. Empty text gives no tokens.
std::vector<std::string_view> Tokens(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    if (text[i] == '\'') {
      end = text.find('\'', i + 1);
      if (end == std::string_view::npos)
        throw DifcError("unterminated quote in \"" + std::string(text) + "\"");
      ++end;
    } else {
      while (end < text.size() && text[end] != ' ') ++end;
    }
    out.push_back(text.substr(i, end - i));
    i = end;
  }
  return out;
}

void AppendHexByte(std::string& out, std::uint8_t b) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", b);
  // Bytes are separated by one space, with no leading space when the string is empty.
  if (!out.empty()) out += ' ';
  out += buf;
}

}  // namespace

// "ESC 'p' 28 00" becomes 1B 70 28 00. A quoted token needs at least one character between its
// quotes; '' falls through to the error.
std::vector<std::uint8_t> ParseTemplateText(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (const auto tok : Tokens(text)) {
    if (tok == "ESC") {
      out.push_back(0x1B);
    } else if (tok.size() >= 3 && tok.front() == '\'' && tok.back() == '\'') {
      for (const char c : tok.substr(1, tok.size() - 2))
        out.push_back(static_cast<std::uint8_t>(c));
    } else if (tok.size() == 2 && HexDigit(tok[0]) >= 0 && HexDigit(tok[1]) >= 0) {
      // The first digit is the high nibble: "2A" is 2 * 16 + 10 = 42.
      out.push_back(static_cast<std::uint8_t>(HexDigit(tok[0]) * 16 + HexDigit(tok[1])));
    } else {
      throw DifcError("bad template token \"" + std::string(tok) +
                      "\" (expected ESC, a quoted 'text' or two hex digits)");
    }
  }
  return out;
}

std::string FormatTemplateText(std::uint32_t id, const std::vector<std::uint8_t>& bytes) {
  const TemplateSchema* schema = FindTemplateSchema(id);
  // Only command identifiers get ESC and the letter named; sub-commands, and templates that don't
  // start with ESC, print as plain hex.
  const bool command = id < 7000 && !bytes.empty() && bytes[0] == 0x1B;
  std::string out;
  std::size_t i = 0;
  if (command) {
    out = "ESC";
    i = 1;
    // A second byte that is not a letter stays hex, and the loop resumes at byte 1.
    if (bytes.size() > 1 && std::isalpha(bytes[1])) {
      out += std::string(" '") + static_cast<char>(bytes[1]) + "'";
      i = 2;
    }
  }
  // The plane text of a raster header: bytes 4-11 up to the first zero.
  const bool raster = schema != nullptr && schema->form == TemplateForm::kRaster;
  for (; i < bytes.size(); ++i) {
    // Letters in bytes 4-11 are gathered into one quoted token, and the zero padding after them
    // stays hex, as in "'CMYK' 00 00 00 00".
    if (raster && i == 4 && std::isalpha(bytes[4])) {
      std::string text;
      while (i < bytes.size() && i < 12 && std::isalpha(bytes[i]))
        text += static_cast<char>(bytes[i++]);
      out += " '" + text + "'";
      // This undoes the loop's increment, because the inner loop already moved past the last
      // letter.
      --i;
      continue;
    }
    AppendHexByte(out, bytes[i]);
  }
  return out;
}

std::string FormatHex(const std::uint8_t* bytes, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) AppendHexByte(out, bytes[i]);
  return out;
}

std::vector<std::uint8_t> ParseHex(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (const auto tok : Tokens(text)) {
    // Unlike template text, only two-digit hex tokens are accepted here; quotes and ESC are
    // errors.
    if (tok.size() != 2 || HexDigit(tok[0]) < 0 || HexDigit(tok[1]) < 0)
      throw DifcError("bad hex byte \"" + std::string(tok) + "\"");
    out.push_back(static_cast<std::uint8_t>(HexDigit(tok[0]) * 16 + HexDigit(tok[1])));
  }
  return out;
}

}  // namespace vtx52::difc
