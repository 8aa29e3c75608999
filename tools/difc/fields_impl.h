// Template bodies of fields.h.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model.h"
#include "template_text.h"

namespace vtx52::difc {

template <std::size_t N>
std::uint32_t StyleCode(std::string_view text, const StyleName (&names)[N],
                        const std::string& where) {
  std::uint32_t value = 0;
  std::size_t pos = 0;
  // Uses "<=" so that an empty text, or a trailing "|", still yields a last empty part; that part
  // matches no name and throws. Parts are ORed together, so "MB_YESNO | MB_DEFBUTTON2" gives
  // 0x104.
  while (pos <= text.size()) {
    std::size_t end = text.find('|', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(pos, end - pos);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    const auto it = std::find_if(std::begin(names), std::end(names),
                                 [&](const StyleName& n) { return part == n.name; });
    if (it != std::end(names)) {
      value |= it->value;
    } else if (part.size() > 2 && part.substr(0, 2) == "0x") {
      value |= static_cast<std::uint32_t>(std::stoul(std::string(part), nullptr, 16));
    } else {
      throw DifcError(where + ": unknown style \"" + std::string(part) + "\"");
    }
    pos = end + 1;
  }
  return value;
}

template <std::size_t N>
std::string StyleText(std::uint32_t value, const StyleName (&names)[N]) {
  std::string out;
  std::uint32_t rest = value;
  for (const auto& n : names) {
    // Skips names whose bits differ. A zero-valued name is used only within the first name's mask,
    // which is how "none" and "MB_OK" still appear for a zero field. For example, 0x1203 with the
    // button names gives "MB_YESNOCANCEL | MB_DEFBUTTON3 | 0x1000", and StyleCode turns that back
    // into 0x1203.
    if ((value & n.mask) != n.value || (n.value == 0 && n.mask != names[0].mask)) continue;
    out += (out.empty() ? "" : " | ") + std::string(n.name);
    rest &= ~n.mask;
  }
  if (rest != 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", rest);
    out += (out.empty() ? "" : " | ") + std::string(buf);
  }
  return out;
}

// An absent name leaves those record bytes as they were, which is zero for a freshly made record.
template <std::size_t N>
void ReadReserved(const nlohmann::json& item, const ReservedField (&fields)[N],
                  std::uint8_t* record, const std::string& where) {
  for (const auto& f : fields) {
    if (!item.contains(f.name)) continue;
    const auto bytes = ParseHex(item.at(f.name).template get<std::string>());
    // The hex must decode to exactly the field's size, so the memcpy stays inside its slot.
    if (bytes.size() != f.size)
      throw DifcError(where + ": " + f.name + " needs " + std::to_string(f.size) + " bytes");
    std::memcpy(record + f.offset, bytes.data(), f.size);
  }
}

template <std::size_t N>
void WriteReserved(nlohmann::ordered_json& item, const ReservedField (&fields)[N],
                   const std::uint8_t* record) {
  // Writes a field only when one of its bytes is non-zero; this mirrors ReadReserved, which treats
  // an absent field as zeros.
  for (const auto& f : fields)
    if (std::any_of(record + f.offset, record + f.offset + f.size, [](auto b) { return b != 0; }))
      item[f.name] = FormatHex(record + f.offset, f.size);
}

}  // namespace vtx52::difc
