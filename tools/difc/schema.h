// What difc knows about each identifier: the element type of a value, the layout of a template.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vtx52::difc {

// Element types of values, as written in values.json.
struct ValueSchema {
  std::uint32_t id;
  std::string_view type;  // "u32", "i32", "u16", "i32x2", "utf16[N]", "hex[N]"
  std::string_view what;
};
const ValueSchema* FindValueSchema(std::uint32_t id);

// How a builder completes a template, which fixes the template's length fields.
enum class TemplateForm {
  kWhole,       // the template is the whole command: length field = bytes after it
  kDateTime,    // 22 bytes follow (12 digits, 10 zeros)
  kPageSetup,   // exactly ESC p 28 00: 40 bytes follow
  kCount16,     // 4 bytes follow (a 16-bit value and two zeros)
  kRaster,      // plane text at bytes 4-11; a 4-byte count follows
  kBare,        // ESC and the letter only (f, F, m): the builder writes the rest
  kEnd,         // ESC s: at least 8 bytes, type at byte 6
  kSub,         // 2-byte code, 16-bit big-endian data length
  kSubCodeOnly  // 2-byte code only; the builder writes the length
};

struct TemplateSchema {
  std::uint32_t id;
  char letter;  // 0 for sub-commands
  TemplateForm form;
  std::uint32_t extra;  // kRaster: plane text index; kEnd: type; kSub: data length
  std::string_view what;
};
const TemplateSchema* FindTemplateSchema(std::uint32_t id);

// Plane order texts of the raster block headers.
inline constexpr std::string_view kPlaneTexts[] = {"K", "CMYK", "CMYKcm"};

}  // namespace vtx52::difc
