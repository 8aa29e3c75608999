// The readable form of template bytes: "ESC", quoted letters ('p', 'CMYK') and hex bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vtx52::difc {

// Parses e.g. "ESC 'p' 28 00"; throws DifcError naming the bad token.
std::vector<std::uint8_t> ParseTemplateText(std::string_view text);

// The normal form: ESC and the command letter named, plane texts of raster headers quoted,
// every other byte as two upper-case hex digits.
std::string FormatTemplateText(std::uint32_t id, const std::vector<std::uint8_t>& bytes);

// Hex bytes separated by spaces, and back (used for reserved fields and untyped values).
std::string FormatHex(const std::uint8_t* bytes, std::size_t n);
std::vector<std::uint8_t> ParseHex(std::string_view text);

}  // namespace vtx52::difc
