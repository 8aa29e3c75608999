// Reading the JSON files of the device information into the model.
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "fields.h"
#include "json_io.h"
#include "schema.h"
#include "template_text.h"
#include "vtx52/bytes.h"
#include "vtx52/utf16.h"

namespace vtx52::difc {
namespace {

using nlohmann::json;

// A read or syntax fault becomes a DifcError that names the file, so the caller reports it as bad
// input.
json Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw DifcError(file.string() + ": cannot be read");
  try {
    return json::parse(in);
  } catch (const json::exception& e) {
    throw DifcError(file.string() + ": not valid JSON: " + e.what());
  }
}

// A JSON item as an unsigned 32-bit number, or a fault naming `where`.
std::uint32_t U32(const json& j, const std::string& where) {
  // Accepts three forms. An unsigned value up to 0xFFFFFFFF is taken as is. A signed value down to
  // INT32_MIN is stored as its two's-complement bits, so -1 gives 0xFFFFFFFF. A "0x" string of one
  // to eight hex digits is also accepted, so "0x10" gives 16. Fractions are refused.
  if (j.is_number_unsigned() && j.get<std::uint64_t>() <= 0xFFFFFFFFu)
    return j.get<std::uint32_t>();
  if (j.is_number_integer() && j.get<std::int64_t>() >= INT32_MIN &&
      j.get<std::int64_t>() <= INT32_MAX)
    return static_cast<std::uint32_t>(j.get<std::int32_t>());
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if (s.rfind("0x", 0) == 0 && s.size() > 2 && s.size() <= 10) return std::stoul(s, nullptr, 16);
  }
  throw DifcError(where + ": expected a 32-bit number, got " + j.dump());
}

const json& Need(const json& j, const char* key, const std::string& where) {
  // A list entry that is not an object is reported as missing the key.
  if (!j.is_object() || !j.contains(key)) throw DifcError(where + ": \"" + key + "\" is missing");
  return j.at(key);
}

std::string Str(const json& j, const std::string& where) {
  if (!j.is_string()) throw DifcError(where + ": expected a string, got " + j.dump());
  return j.get<std::string>();
}

// Encodes one JSON element little-endian into exactly the bytes its type occupies.
std::vector<std::uint8_t> Element(const std::string& type, const json& e,
                                  const std::string& where) {
  std::vector<std::uint8_t> out;
  auto le32 = [&](std::uint32_t v) {
    out.resize(out.size() + 4);
    StoreLe32(out.data() + out.size() - 4, v);
  };
  if (type == "u32" || type == "i32") {
    le32(U32(e, where));
  } else if (type == "u16") {
    const std::uint32_t v = U32(e, where);
    // Refused rather than truncated, so 70000 does not quietly turn into 4464.
    if (v > 0xFFFF) throw DifcError(where + ": " + std::to_string(v) + " does not fit 16 bits");
    out = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  } else if (type == "i32x2") {
    if (!e.is_array() || e.size() != 2) throw DifcError(where + ": expected a pair [x, y]");
    le32(U32(e[0], where));
    le32(U32(e[1], where));
  } else if (const auto width = TypeWidth(type); width && type.rfind("utf16", 0) == 0) {
    out.resize(*width);
    // The message counts one code unit kept for the terminator, so "utf16[48]" allows 23
    // characters.
    if (!WriteUtf16Field(out, Str(e, where)))
      throw DifcError(where + ": text longer than " + std::to_string(*width / 2 - 1) +
                      " characters");
  } else if (width && type.rfind("hex", 0) == 0) {
    out = ParseHex(Str(e, where));
    if (out.size() != *width)
      throw DifcError(where + ": expected " + std::to_string(*width) + " bytes");
  } else {
    throw DifcError(where + ": unknown type \"" + type + "\"");
  }
  return out;
}

void ReadValues(const json& root, DeviceData& data) {
  for (const auto& item : Need(root, "values", "values.json")) {
    const std::uint32_t id = U32(Need(item, "id", "values.json"), "values.json id");
    const std::string where = "values.json, value " + std::to_string(id);
    const std::string type = Str(Need(item, "type", where), where);
    // A repeated identifier is refused before its elements are parsed, so the first entry is never
    // overwritten.
    if (data.values.count(id)) throw DifcError(where + ": the identifier appears twice");
    // The type is validated before it is compared with the schema; hex[N] stays allowed for known
    // identifiers so that their raw bytes can still be given.
    if (!ElementSize(type)) throw DifcError(where + ": unknown type \"" + type + "\"");
    // Known identifiers have one type, so that their text form is the same after a round trip.
    if (const auto* schema = FindValueSchema(id);
        schema && type != schema->type && type.rfind("hex", 0) != 0)
      throw DifcError(where + ": the type is \"" + std::string(schema->type) + "\" (or hex[N])");
    Value v;
    // An empty "elements" list is accepted and gives a value with no elements.
    for (const auto& e : Need(item, "elements", where))
      v.elements.push_back(Element(type, e, where));
    // This is never zero here, because an unknown type already threw above.
    v.elementSize = ElementSize(type).value_or(0);
    data.values[id] = std::move(v);
  }
}

void ReadPapers(const json& root, DeviceData& data) {
  for (const auto& item : Need(root, "papers", "papers.json")) {
    Paper p;
    // Papers have no identifier, so errors name the paper's position in the list.
    const std::string where = "papers.json, paper " + std::to_string(data.papers.size());
    // Every field of kPaperFields is required. The record starts zeroed, so bytes no field or
    // reserved block covers stay zero.
    for (const auto& f : kPaperFields)
      StoreLe32(p.bytes.data() + f.offset, U32(Need(item, f.name, where), where + " " + f.name));
    // The name fills the 128 bytes from offset 8: 64 code units, one of them the terminator, hence
    // 63 characters.
    if (!WriteUtf16Field({p.bytes.data() + 8, 128}, Str(Need(item, "name", where), where)))
      throw DifcError(where + ": name longer than 63 characters");
    ReadReserved(item, kPaperReserved, p.bytes.data(), where);
    data.papers.push_back(p);
  }
}

void ReadMedia(const json& root, DeviceData& data) {
  for (const auto& item : Need(root, "media", "media.json")) {
    Media m;
    const std::string where = "media.json, slot " + std::to_string(data.media.size());
    // A slot marked free stays all zeros, and any other members of that item are ignored.
    if (item.value("free", false)) {
      data.media.push_back(m);
      continue;
    }
    for (const auto& f : kMediaFields)
      StoreLe32(m.bytes.data() + f.offset, U32(Need(item, f.name, where), where + " " + f.name));
    if (!WriteUtf16Field({m.bytes.data() + 4, 128}, Str(Need(item, "name", where), where)))
      throw DifcError(where + ": name longer than 63 characters");
    // The two four-number duty blocks fill bytes 136 to 167, leaving 168 to 179 for reserved168.
    for (const auto& [name, offset] : {std::pair{"singleDuty", 136}, std::pair{"mixedDuty", 152}}) {
      const auto& duty = Need(item, name, where);
      if (!duty.is_array() || duty.size() != 4)
        throw DifcError(where + ": " + name + " needs four values (K, C, M, Y)");
      for (int i = 0; i < 4; ++i) StoreLe32(m.bytes.data() + offset + 4 * i, U32(duty[i], where));
    }
    ReadReserved(item, kMediaReserved, m.bytes.data(), where);
    data.media.push_back(m);
  }
}

void ReadTexts(const json& root, DeviceData& data) {
  for (const auto& item : Need(root, "strings", "texts.json")) {
    // Strings and messages each check duplicates only within their own map.
    const std::uint32_t id = U32(Need(item, "id", "texts.json"), "texts.json id");
    const std::string where = "texts.json, string " + std::to_string(id);
    if (data.strings.count(id)) throw DifcError(where + ": the identifier appears twice");
    data.strings[id] = Text{Str(Need(item, "text", where), where)};
  }
  for (const auto& item : Need(root, "messages", "texts.json")) {
    const std::uint32_t id = U32(Need(item, "id", "texts.json"), "texts.json id");
    const std::string where = "texts.json, message " + std::to_string(id);
    if (data.messages.count(id)) throw DifcError(where + ": the identifier appears twice");
    Message m;
    m.caption = Str(Need(item, "caption", where), where);
    m.text = Str(Need(item, "text", where), where);
    // The presence of "picture" selects the status form. The picture goes into codeB, where a
    // message box keeps its buttons, and "number" goes into codeA.
    if (item.contains("picture")) {
      // A status message: the picture shown beside it and a second number.
      m.codeB = U32(item.at("picture"), where + " picture");
      m.codeA = U32(Need(item, "number", where), where + " number");
      // A picture such as 5 would read back as MB_RETRYCANCEL, so only pictures with bits outside
      // 0xF0F are accepted; 0x1000 passes.
      if (!IsStatusMessage(m))
        throw DifcError(where + ": picture " + std::to_string(m.codeB) +
                        " cannot be told from a button style (use a number with bits above 0xF)");
    } else {
      m.codeA = StyleCode(Str(Need(item, "icon", where), where), kIconNames, where);
      m.codeB = StyleCode(Str(Need(item, "buttons", where), where), kButtonNames, where);
    }
    data.messages[id] = m;
  }
}

void ReadTemplates(const json& root, DeviceData& data) {
  for (const auto& item : Need(root, "templates", "templates.json")) {
    const std::uint32_t id = U32(Need(item, "id", "templates.json"), "templates.json id");
    const std::string where = "templates.json, template " + std::to_string(id);
    if (data.templates.count(id)) throw DifcError(where + ": the identifier appears twice");
    try {
      // Adds the template's location to the parser's fault.
      data.templates[id] = ParseTemplateText(Str(Need(item, "bytes", where), where));
    } catch (const DifcError& e) {
      throw DifcError(where + ": " + e.what());
    }
  }
}

}  // namespace

// The files are loaded and read one after another, and the first fault stops everything. For
// example, a missing templates.json is reported only after the other four have been read.
DeviceData ReadJsonDir(const std::filesystem::path& dir) {
  DeviceData data;
  ReadValues(Load(dir / "values.json"), data);
  ReadPapers(Load(dir / "papers.json"), data);
  ReadMedia(Load(dir / "media.json"), data);
  ReadTexts(Load(dir / "texts.json"), data);
  ReadTemplates(Load(dir / "templates.json"), data);
  return data;
}

}  // namespace vtx52::difc
