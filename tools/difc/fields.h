// Field tables of the JSON records: paper and media fields, value types, message box styles.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vtx52::difc {

struct U32Field {
  const char* name;
  std::size_t offset;
};
struct ReservedField {
  const char* name;
  std::size_t offset;
  std::size_t size;
};

// Paper record fields in JSON order (the name at 8 is handled on its own). Lengths in 0.1 mm.
inline constexpr U32Field kPaperFields[] = {
    {"key", 4},
    {"kind", 140},
    {"flags", 136},
    {"width", 148},
    {"length", 152},
    {"printableWidth", 156},
    {"printableLength", 160},
    {"top", 164},
    {"bottom", 168},
    {"left", 172},
    {"right", 176},
    {"gap", 180},
    {"leftGap", 184},
    {"rightGap", 188},
    {"unit", 192},
    {"borderless", 144},
    {"narrowMargin", 208},
};
// Carried fields, written to JSON only when they are not zero.
inline constexpr ReservedField kPaperReserved[] = {
    {"reserved0", 0, 4}, {"reserved196", 196, 12}, {"reserved212", 212, 12}};

inline constexpr U32Field kMediaFields[] = {{"key", 0}, {"class", 132}};
inline constexpr ReservedField kMediaReserved[] = {{"reserved168", 168, 12}};

// A style name: its value within the bits of `mask` (the names of one mask exclude each other).
struct StyleName {
  const char* name;
  std::uint32_t value;
  std::uint32_t mask;
};
inline constexpr StyleName kIconNames[] = {
    {"none", 0x00, 0xF0},
    {"MB_ICONERROR", 0x10, 0xF0},
    {"MB_ICONQUESTION", 0x20, 0xF0},
    {"MB_ICONWARNING", 0x30, 0xF0},
    {"MB_ICONINFORMATION", 0x40, 0xF0},
};
inline constexpr StyleName kButtonNames[] = {
    {"MB_OK", 0x0, 0xF},
    {"MB_OKCANCEL", 0x1, 0xF},
    {"MB_ABORTRETRYIGNORE", 0x2, 0xF},
    {"MB_YESNOCANCEL", 0x3, 0xF},
    {"MB_YESNO", 0x4, 0xF},
    {"MB_RETRYCANCEL", 0x5, 0xF},
    {"MB_DEFBUTTON2", 0x100, 0xF00},
    {"MB_DEFBUTTON3", 0x200, 0xF00},
};

// "name | name" (or "0x..") to its value; throws DifcError naming `where`.
template <std::size_t N>
std::uint32_t StyleCode(std::string_view text, const StyleName (&names)[N],
                        const std::string& where);
// A value as "name | name", or hex when the names do not cover it.
template <std::size_t N>
std::string StyleText(std::uint32_t value, const StyleName (&names)[N]);

// Bytes per element of a value type ("u32" 4, "i32x2" 8, "utf16[48]" 48 ...).
std::optional<std::size_t> ElementSize(std::string_view type);
// N of "utf16[N]" and "hex[N]".
std::optional<std::size_t> TypeWidth(std::string_view type);

template <std::size_t N>
void ReadReserved(const nlohmann::json& item, const ReservedField (&fields)[N],
                  std::uint8_t* record, const std::string& where);
template <std::size_t N>
void WriteReserved(nlohmann::ordered_json& item, const ReservedField (&fields)[N],
                   const std::uint8_t* record);

}  // namespace vtx52::difc

#include "fields_impl.h"
