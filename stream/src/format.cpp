// Text lines and JSON objects for decoded commands and pages.
#include "vtx52/stream/format.h"

#include <cstdio>

namespace vtx52::stream {
namespace {

constexpr std::size_t kHexShown = 48;

std::string Hex(const std::vector<std::uint8_t>& data) {
  std::string out;
  char b[4];
  for (std::size_t i = 0; i < data.size() && i < kHexShown; ++i) {
    std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", data[i]);
    out += b;
  }
  if (data.size() > kHexShown) out += " ...";
  return out;
}

std::string Code(std::uint16_t code) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%04X", code);
  return b;
}

std::string EndText(const PageEnd& e) {
  char b[80];
  std::snprintf(b, sizeof b, "%s value=%u flags=0x%02X",
                e.type == 1 ? "page end" : (e.type == 2 ? "job end" : "end of unknown type"),
                e.value, e.flags);
  return b;
}

// Shows only the first part present, checked in this order, so a command that carries several
// parts is described by the first one alone; the sub-commands and dot-count table of an 'm'
// command are appended by DescribeCommand, not here.
std::string Parameters(const Command& c) {
  if (c.page_setup) {
    std::string out = "page setup";
    for (const auto& [name, value] : SetupFieldList(*c.page_setup))
      out += std::string(" ") + name + "=" + std::to_string(value);
    return out;
  }
  if (c.count) {
    // 'n' is copies and 'e' feed lines; any other letter with a count, such as the decoder's 'E',
    // is described as blank blocks.
    const char* what =
        c.letter == 'n' ? "copies" : (c.letter == 'e' ? "feed lines" : "blank blocks");
    return std::string(what) + "=" + std::to_string(*c.count);
  }
  if (c.header) {
    return "raster block header planes=\"" + c.header->plane_text + "\"" +
           (c.header->mask_plane ? "+mask" : "") +
           " type=" + std::to_string(c.header->raster_type()) +
           " bytes=" + std::to_string(c.header->byte_count);
  }
  if (c.raster) {
    const auto& r = *c.raster;
    // A plane name of 0 is shown as '?'; planes past the ink planes arrive already named 'X'.
    return "raster data plane=" + std::string(1, r.plane_name ? r.plane_name : '?') +
           " lines=" + std::to_string(r.line) + "+" + std::to_string(r.lines) + " " +
           std::to_string(r.encoded_size) + " bytes -> " + std::to_string(r.decoded_size) +
           (r.compressed ? " (PackBits)" : " (raw)");
  }
  if (c.end) return EndText(*c.end);
  if (c.setting) return "settings count=" + std::to_string(c.setting->count);
  if (c.timestamp) return "utility print at " + *c.timestamp + " data: " + Hex(c.data);
  if (c.compression) return *c.compression ? "compression on" : "compression off";
  // With nothing else to show and no data, the line ends after the offset and letter.
  return c.data.empty() ? "" : "data: " + Hex(c.data);
}

// The sub-command's offset is zero-padded to eight digits; its numeric id in `ids` appears in
// brackets only when its code is found there.
std::string SubText(const SubCommand& s, const SubCommandIds& ids) {
  const auto id = ids.find(s.code);
  const std::string name = id == ids.end() ? "" : " (" + std::to_string(id->second) + ")";
  char head[64];
  std::snprintf(head, sizeof head, "    %08zu  sub %s%s length=%zu", s.offset, Code(s.code).c_str(),
                name.c_str(), s.data.size());
  return std::string(head) + (s.data.empty() ? "" : " data: " + Hex(s.data));
}

// Prints six rows of `t.blocks` values each, read as values[row * blocks + i], so `values` must
// hold at least 6 * blocks entries.
std::string PeakText(const PeakTable& t) {
  std::string out = "    dot-count table, " + std::to_string(t.blocks) + " blocks per row";
  for (int row = 0; row < 6; ++row) {
    out += "\n      row " + std::to_string(row) + ":";
    for (std::size_t i = 0; i < t.blocks; ++i)
      out += " " + std::to_string(t.values[row * t.blocks + i]);
  }
  return out;
}

}  // namespace

// Starts with the zero-padded offset and the letter, which is shown as '?' outside printable ASCII
// (0x20 to 0x7E), then adds each sub-command and the peak table on indented lines of their own.
std::string DescribeCommand(const Command& c, const SubCommandIds& ids) {
  char head[32];
  std::snprintf(head, sizeof head, "%08zu  %c  ", c.offset,
                c.letter >= 0x20 && c.letter < 0x7F ? c.letter : '?');
  std::string out = head + Parameters(c);
  if (c.setting) {
    for (const auto& s : c.setting->subs) out += "\n" + SubText(s, ids);
    if (c.setting->peaks) out += "\n" + PeakText(*c.setting->peaks);
  }
  return out;
}

// Dot counts follow plane order; plane_name gives 'X' past the ink planes, so a mask plane is
// listed as X=.
std::string DescribePage(const DecodedPage& p) {
  std::string out = "page " + std::to_string(p.number) + ": " + std::to_string(p.width()) + " x " +
                    std::to_string(p.height) + " dots, planes \"" + p.plane_text + "\"" +
                    (p.mask_plane ? "+mask" : "") + " type " + std::to_string(p.raster_type()) +
                    ", copies " + std::to_string(p.copies) + ", dots";
  for (int i = 0; i < p.planes(); ++i)
    out += std::string(" ") + p.plane_name(i) + "=" + std::to_string(p.dots[i]);
  return out;
}

nlohmann::json CommandToJson(const Command& c, const SubCommandIds& ids) {
  nlohmann::json j = {{"offset", c.offset}, {"size", c.size}, {"letter", std::string(1, c.letter)}};
  // A page setup's bytes are left out here because its named fields follow under "pageSetup".
  if (!c.data.empty() && !c.page_setup) j["data"] = c.data;
  // The key follows the letter just as in Parameters: 'n' copies, 'e' lines, any other letter
  // blocks.
  if (c.count) j[c.letter == 'n' ? "copies" : (c.letter == 'e' ? "lines" : "blocks")] = *c.count;
  if (c.page_setup) {
    nlohmann::json f = nlohmann::json::object();
    for (const auto& [name, value] : SetupFieldList(*c.page_setup)) f[name] = value;
    j["pageSetup"] = f;
  }
  if (c.header) {
    j["header"] = {{"planes", c.header->plane_text},
                   {"mask", c.header->mask_plane},
                   {"type", c.header->raster_type()},
                   {"bytes", c.header->byte_count}};
  }
  if (c.raster) {
    const auto& r = *c.raster;
    j["raster"] = {{"plane", r.plane},
                   {"planeName", std::string(1, r.plane_name)},
                   {"line", r.line},
                   {"lines", r.lines},
                   {"encodedSize", r.encoded_size},
                   {"decodedSize", r.decoded_size},
                   {"compressed", r.compressed}};
  }
  if (c.end) j["end"] = {{"type", c.end->type}, {"value", c.end->value}, {"flags", c.end->flags}};
  if (c.timestamp) j["timestamp"] = *c.timestamp;
  if (c.compression) j["compression"] = *c.compression;
  if (c.setting) {
    nlohmann::json subs = nlohmann::json::array();
    for (const auto& s : c.setting->subs) {
      nlohmann::json sub = {{"offset", s.offset}, {"code", s.code}, {"data", s.data}};
      // The "template" key is added only for codes found in `ids`.
      if (const auto id = ids.find(s.code); id != ids.end()) sub["template"] = id->second;
      subs.push_back(sub);
    }
    j["setting"] = {{"count", c.setting->count}, {"subCommands", subs}};
    if (c.setting->peaks)
      j["setting"]["peaks"] = {{"blocks", c.setting->peaks->blocks},
                               {"values", c.setting->peaks->values}};
  }
  return j;
}

nlohmann::json PageToJson(const DecodedPage& p) {
  nlohmann::json dots = nlohmann::json::object();
  // Keys are plane letters, so if two planes share a letter the later plane's count replaces the
  // earlier one.
  for (int i = 0; i < p.planes(); ++i) dots[std::string(1, p.plane_name(i))] = p.dots[i];
  nlohmann::json j = {{"number", p.number},   {"offset", p.offset},        {"width", p.width()},
                      {"height", p.height},   {"lineBytes", p.line_bytes}, {"planes", p.plane_text},
                      {"mask", p.mask_plane}, {"type", p.raster_type()},   {"copies", p.copies},
                      {"dots", dots}};
  // Only the value and flags of the end are kept, not its type.
  if (p.end) j["end"] = {{"value", p.end->value}, {"flags", p.end->flags}};
  return j;
}

nlohmann::json FaultToJson(const Fault& f) {
  return {{"offset", f.offset}, {"reason", f.reason}};
}

}  // namespace vtx52::stream
