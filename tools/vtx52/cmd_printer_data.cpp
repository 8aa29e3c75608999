// vtx52 printer data get|set|delete: one printer data value at a time.
#include <cctype>
#include <charconv>
#include <iostream>
#include <memory>

#include "cmd_printer_util.h"
#include "exit_codes.h"
#include "vtx52/bytes.h"

namespace vtx52::cli::printer {
namespace {

using platform::Access;
using platform::DataType;

// A single instance is shared by get, set and delete; only one sub-command runs, and it fills the
// fields it declares. type defaults to "dword" when --type is not given.
struct DataArgs {
  std::string printer, value, data, type = "dword";
};

struct TypeWord {
  const char* word;
  DataType type;
};
// These are the words --type accepts. Set matches them exactly, so case matters.
constexpr TypeWord kTypes[] = {
    {"dword", DataType::kDword}, {"binary", DataType::kBinary}, {"sz", DataType::kSz}};

// Accepts decimal, or hex after a 0x or 0X prefix. The text is parsed into 64 bits so that values
// above 32 bits are rejected instead of wrapping: "4294967296" fails, while "0x10" gives 16.
std::optional<std::vector<std::uint8_t>> ParseDword(const std::string& text) {
  std::uint64_t v = 0;
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(first, last, v, hex ? 16 : 10);
  // first == last rejects both "" and a bare "0x". end != last rejects trailing characters such as
  // "12ab" in decimal. from_chars also refuses signs and leading spaces.
  if (first == last || ec != std::errc() || end != last || v > 0xFFFFFFFFu) return std::nullopt;
  std::vector<std::uint8_t> out(4);
  // The number goes into four bytes through StoreLe32; DescribeValue reads it back with LoadLe32.
  StoreLe32(out.data(), static_cast<std::uint32_t>(v));
  return out;
}

// Hex digits in pairs; spaces and ':' may separate bytes.
std::optional<std::vector<std::uint8_t>> ParseHex(const std::string& text) {
  // Separators are dropped before pairing, so "0a:ff" and "0a ff" both give {0x0a, 0xff}, and "0
  // a" gives {0x0a}. An odd digit count fails, while empty text gives an empty vector rather than
  // a failure.
  std::vector<std::uint8_t> out;
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == ':') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    digits += c;
  }
  if (digits.size() % 2) return std::nullopt;
  for (std::size_t i = 0; i < digits.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// Reading needs only use access. The value is printed uncut because max_bytes is 0.
int Get(const DataArgs& a) {
  int code = kOk;
  auto spooler = OpenSpooler(code);
  if (!spooler) return code;
  auto p = OpenPrinter(*spooler, a.printer, Access::kUse, code);
  if (!p) return code;
  const auto v = p->GetData(a.value);
  if (!v) return Report(p->last_error());
  std::cout << DescribeValue(a.value, *v, 0) << "\n";
  return kOk;
}

// Type and data are checked before the spooler is touched, so bad arguments return kUsage without
// opening anything. Writing needs administer access.
int Set(const DataArgs& a) {
  const TypeWord* type = nullptr;
  for (const auto& t : kTypes)
    if (a.type == t.word) type = &t;
  if (!type) return Report(kUsage, "unknown type \"" + a.type + "\" (use dword, binary or sz)");
  std::optional<std::vector<std::uint8_t>> bytes;
  if (type->type == DataType::kDword) bytes = ParseDword(a.data);
  if (type->type == DataType::kBinary) bytes = ParseHex(a.data);
  // sz data is the text's bytes exactly as typed, with no terminating zero added.
  if (type->type == DataType::kSz) bytes = std::vector<std::uint8_t>(a.data.begin(), a.data.end());
  if (!bytes)
    return Report(kUsage, "\"" + a.data + "\" is not a " + a.type +
                              " value (dword: 0..4294967295 or 0x hex; binary: hex bytes)");
  int code = kOk;
  auto spooler = OpenSpooler(code);
  if (!spooler) return code;
  auto p = OpenPrinter(*spooler, a.printer, Access::kAdminister, code);
  if (!p) return code;
  if (!p->SetData(a.value, type->type, *bytes)) return Report(p->last_error());
  return kOk;
}

int Delete(const DataArgs& a) {
  int code = kOk;
  auto spooler = OpenSpooler(code);
  if (!spooler) return code;
  auto p = OpenPrinter(*spooler, a.printer, Access::kAdminister, code);
  if (!p) return code;
  if (!p->DeleteData(a.value)) return Report(p->last_error());
  return kOk;
}

}  // namespace

void AddPrinterDataCommand(CLI::App& printer, int& exit_code) {
  auto* data = printer.add_subcommand("data", "Read, write or delete one printer data value");
  // Exactly one of get, set or delete must follow data.
  data->require_subcommand(1);
  auto args = std::make_shared<DataArgs>();

  auto* get = data->add_subcommand("get", "Show one value");
  get->add_option("NAME", args->printer, "Printer")->required();
  get->add_option("VALUE", args->value, "Value name, e.g. APUI_BSCALING")->required();
  get->callback([args, &exit_code] { exit_code = Get(*args); });

  auto* set = data->add_subcommand("set", "Write one value (needs administration rights)");
  set->add_option("NAME", args->printer, "Printer")->required();
  set->add_option("VALUE", args->value, "Value name")->required();
  set->add_option("DATA", args->data, "dword: number; binary: hex bytes; sz: text")->required();
  set->add_option("--type", args->type, "dword (default), binary or sz");
  set->callback([args, &exit_code] { exit_code = Set(*args); });

  auto* del = data->add_subcommand("delete", "Delete one value (needs administration rights)");
  del->add_option("NAME", args->printer, "Printer")->required();
  del->add_option("VALUE", args->value, "Value name")->required();
  del->callback([args, &exit_code] { exit_code = Delete(*args); });
}

}  // namespace vtx52::cli::printer
