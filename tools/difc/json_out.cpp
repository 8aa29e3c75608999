// Writing the model as the normal JSON text of each file.
#include <fstream>
#include <nlohmann/json.hpp>

#include "fields.h"
#include "json_io.h"
#include "schema.h"
#include "template_text.h"
#include "vtx52/bytes.h"
#include "vtx52/json_text.h"
#include "vtx52/safe_file.h"
#include "vtx52/utf16.h"

namespace vtx52::difc {
namespace {

using nlohmann::ordered_json;

// Every file gets the same indentation and ends with a newline.
std::string Dump(const ordered_json& j) {
  return DumpJson(j, 2) + "\n";
}

// The type a value is written with: its schema type when the element size fits, else hex.
std::string TypeOf(std::uint32_t id, const Value& v) {
  // The schema type is used only when its size equals the stored element size. For example, value
  // 1001 (u16) stored with 4-byte elements is written as "hex[4]". Unknown identifiers are always
  // written as hex.
  if (const auto* s = FindValueSchema(id); s && ElementSize(s->type) == v.elementSize)
    return std::string(s->type);
  return "hex[" + std::to_string(v.elementSize) + "]";
}

ordered_json ElementJson(const std::string& type, const std::vector<std::uint8_t>& e) {
  // Each element has the size of its type, because TypeOf chose that type from elementSize.
  if (type == "u32") return LoadLe32(e.data());
  // Written signed, so 0xFFFFFFFF appears as -1, which U32 reads back to the same bits.
  if (type == "i32") return static_cast<std::int32_t>(LoadLe32(e.data()));
  if (type == "u16") return LoadLe16(e.data());
  if (type == "i32x2")
    return ordered_json::array({static_cast<std::int32_t>(LoadLe32(e.data())),
                                static_cast<std::int32_t>(LoadLe32(e.data() + 4))});
  if (type.rfind("utf16", 0) == 0) return Utf16LeToUtf8(e);
  return FormatHex(e.data(), e.size());
}

}  // namespace

std::string ValuesJson(const DeviceData& data) {
  ordered_json list = ordered_json::array();
  for (const auto& [id, v] : data.values) {
    std::string type = TypeOf(id, v);
    // A text that would not come back unchanged (bytes after its terminator) stays hex.
    if (type.rfind("utf16", 0) == 0)
      for (const auto& e : v.elements) {
        std::vector<std::uint8_t> again(e.size());
        if (!WriteUtf16Field(again, Utf16LeToUtf8(e)) || again != e)
          type = "hex[" + std::to_string(v.elementSize) + "]";
      }
    ordered_json item;
    item["id"] = id;
    // "what" is only for readers; ReadValues ignores it.
    if (const auto* s = FindValueSchema(id)) item["what"] = s->what;
    item["type"] = type;
    item["elements"] = ordered_json::array();
    for (const auto& e : v.elements) item["elements"].push_back(ElementJson(type, e));
    list.push_back(item);
  }
  return Dump(ordered_json{{"values", list}});
}

std::string PapersJson(const DeviceData& data) {
  ordered_json list = ordered_json::array();
  for (const auto& p : data.papers) {
    ordered_json item;
    // "key" and "name" are written first and the other fields follow in kPaperFields order,
    // matching the order the reader expects.
    item["key"] = LoadLe32(p.bytes.data() + 4);
    item["name"] = Utf16LeToUtf8({p.bytes.data() + 8, 128});
    for (const auto& f : kPaperFields)
      if (std::string_view(f.name) != "key") item[f.name] = LoadLe32(p.bytes.data() + f.offset);
    WriteReserved(item, kPaperReserved, p.bytes.data());
    list.push_back(item);
  }
  return Dump(ordered_json{{"papers", list}});
}

std::string MediaJson(const DeviceData& data) {
  ordered_json list = ordered_json::array();
  for (const auto& m : data.media) {
    const std::uint8_t* b = m.bytes.data();
    // Only an entirely zero record becomes {"free": true}. A record whose key is 0 but which has
    // other non-zero bytes is written in full.
    if (std::all_of(m.bytes.begin(), m.bytes.end(), [](auto x) { return x == 0; })) {
      list.push_back(ordered_json{{"free", true}});
      continue;
    }
    ordered_json item;
    item["key"] = LoadLe32(b);
    item["name"] = Utf16LeToUtf8({b + 4, 128});
    item["class"] = LoadLe32(b + 132);
    for (const auto& [name, offset] : {std::pair{"singleDuty", 136}, std::pair{"mixedDuty", 152}})
      item[name] = ordered_json::array({LoadLe32(b + offset), LoadLe32(b + offset + 4),
                                        LoadLe32(b + offset + 8), LoadLe32(b + offset + 12)});
    WriteReserved(item, kMediaReserved, b);
    list.push_back(item);
  }
  return Dump(ordered_json{{"media", list}});
}

std::string TextsJson(const DeviceData& data) {
  ordered_json strings = ordered_json::array(), messages = ordered_json::array();
  for (const auto& [id, m] : data.messages) {
    // Uses the same bit test as ReadTexts, so each message is written in the form the reader will
    // choose for it again.
    if (IsStatusMessage(m)) {
      messages.push_back(ordered_json{{"id", id},
                                      {"caption", m.caption},
                                      {"text", m.text},
                                      {"picture", m.codeB},
                                      {"number", m.codeA}});
      continue;
    }
    messages.push_back(ordered_json{{"id", id},
                                    {"caption", m.caption},
                                    {"text", m.text},
                                    {"icon", StyleText(m.codeA, kIconNames)},
                                    {"buttons", StyleText(m.codeB, kButtonNames)}});
  }
  for (const auto& [id, s] : data.strings)
    strings.push_back(ordered_json{{"id", id}, {"text", s.text}});
  // ordered_json keeps insertion order, so messages come before strings in the file.
  return Dump(ordered_json{{"messages", messages}, {"strings", strings}});
}

std::string TemplatesJson(const DeviceData& data) {
  ordered_json list = ordered_json::array();
  for (const auto& [id, bytes] : data.templates) {
    ordered_json item;
    item["id"] = id;
    if (const auto* s = FindTemplateSchema(id)) item["what"] = s->what;
    // The text form is built with the identifier, while ParseTemplateText reads it back from the
    // text alone.
    item["bytes"] = FormatTemplateText(id, bytes);
    list.push_back(item);
  }
  return Dump(ordered_json{{"templates", list}});
}

void WriteJsonDir(const DeviceData& data, const std::filesystem::path& dir) {
  // Creates missing parent folders too; an existing folder is left as it is.
  std::filesystem::create_directories(dir);
  // All five texts are built before anything is written, so a fault while formatting leaves the
  // folder untouched.
  const std::pair<const char*, std::string> files[] = {{"values.json", ValuesJson(data)},
                                                       {"papers.json", PapersJson(data)},
                                                       {"media.json", MediaJson(data)},
                                                       {"texts.json", TextsJson(data)},
                                                       {"templates.json", TemplatesJson(data)}};
  for (const auto& [name, text] : files) {
    std::string error;
    // Stops at the first failed write; files already written stay in place.
    if (!WriteFileSafely(dir / name, text, &error)) throw DifcError(error);
  }
}

}  // namespace vtx52::difc
