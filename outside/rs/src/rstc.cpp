// rstc: compiles the status code tables (data/status_tables.json) into libvtx52rs.tab, after
// checking that every message names a status text of the device information and its picture.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "vtx52/main_guard.h"
#include "vtx52/rs/status_tables.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vtx52::rs::StatusTables;

// Exit codes of the package's programs.
constexpr int kOk = 0, kFailed = 1, kBadInput = 4;

// Input faults of the user's files. Run turns them into exit code 4, while any other exception
// leaves Run for RunGuarded.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

json Load(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw InputError(file.string() + ": cannot be read");
  try {
    return json::parse(in);
  } catch (const json::exception& e) {
    throw InputError(file.string() + ": not valid JSON: " + e.what());
  }
}

// A number, or a "0x" hex string (codes read best in hex).
std::uint32_t Number(const json& j, const std::string& where) {
  // Only non-negative integers pass: a negative or fractional JSON number fails
  // is_number_unsigned, and one above 0xFFFFFFFF is refused before get narrows it.
  if (j.is_number_unsigned() && j.get<std::uint64_t>() <= 0xFFFFFFFFu)
    return j.get<std::uint32_t>();
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    std::size_t used = 0;
    // At most eight hex digits after "0x", so the value fits 32 bits. For "0x1F", stoul reads "1F"
    // with used 2, which equals size 4 minus 2, giving 31. For "0x1G", used is 1, so it falls
    // through to the throw.
    if (s.size() > 2 && s.size() <= 10 && s.rfind("0x", 0) == 0) {
      try {
        const unsigned long v = std::stoul(s.substr(2), &used, 16);
        if (used == s.size() - 2) return static_cast<std::uint32_t>(v);
      } catch (const std::exception&) {
      }
    }
  }
  throw InputError(where + ": expected a number or 0x hex, got " + j.dump());
}

// Throws when j is not an object at all (a pair given as a bare number, say) as well as when the
// key is absent.
const json& Need(const json& j, const char* key, const std::string& where) {
  if (!j.is_object() || !j.contains(key)) throw InputError(where + ": \"" + key + "\" is missing");
  return j.at(key);
}

StatusTables ReadTables(const fs::path& file) {
  const json root = Load(file);
  const std::string name = file.filename().string();
  StatusTables t;
  for (const auto& map : Need(root, "maps", name)) {
    const std::uint32_t number = Number(Need(map, "map", name), name + " map");
    const std::string where = name + ", map " + std::to_string(number);
    // A repeated map number is refused here because t.maps[number] below would otherwise silently
    // merge both code lists into one map.
    if (t.maps.count(number)) throw InputError(where + ": appears twice");
    auto& pairs = t.maps[number];
    for (const auto& pair : Need(map, "codes", where))
      pairs.push_back({Number(Need(pair, "code", where), where + " code"),
                       Number(Need(pair, "key", where), where + " key")});
  }
  // Messages keep their file order; duplicate or zero keys are left for CheckStatusTables to
  // report.
  for (const auto& m : Need(root, "messages", name))
    t.messages.push_back({Number(Need(m, "key", name), name + " key"),
                          Number(Need(m, "text", name), name + " text")});
  return t;
}

// Faults of texts: each message must name a status message of the device information (one
// with a picture), and the picture must exist when a picture folder is given.
std::vector<std::string> CheckTexts(const StatusTables& t, const json& texts,
                                    const fs::path& pictures) {
  // Only entries of texts.json carrying both "id" and "picture" count as status messages; a
  // message whose text names any other entry becomes a fault below.
  std::map<std::uint32_t, const json*> status_texts;
  for (const auto& m : Need(texts, "messages", "texts.json"))
    if (m.contains("picture") && m.contains("id"))
      status_texts[Number(m.at("id"), "texts.json id")] = &m;
  std::vector<std::string> faults;
  for (const auto& m : t.messages) {
    const std::string where = "message key " + std::to_string(m.key);
    const auto it = status_texts.find(m.text);
    if (it == status_texts.end()) {
      faults.push_back(where + ": text " + std::to_string(m.text) +
                       " is not a status message of texts.json");
      continue;
    }
    const std::uint32_t picture = Number(it->second->at("picture"), where + " picture");
    // The picture is looked up as "<number>.svg" in the folder, so picture 12 needs
    // pictures/12.svg. Without --pictures, only the text's existence is checked.
    if (!pictures.empty() && !fs::exists(pictures / (std::to_string(picture) + ".svg")))
      faults.push_back(where + ": picture " + std::to_string(picture) + " is not in " +
                       pictures.string());
  }
  return faults;
}

int Run(int argc, char** argv) {
  CLI::App app{"Compiles the status code tables into the file libvtx52rs reads."};
  fs::path tables_file, texts_file, pictures, out;
  app.add_option("TABLES", tables_file, "status_tables.json")->required();
  app.add_option("TEXTS", texts_file, "texts.json of the device information")->required();
  app.add_option("-o,--output", out, "Compiled file to write")->required();
  app.add_option("--pictures", pictures, "Folder of the status pictures (NNN.svg) to check");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the usage error and returns the exit code to use.
    return app.exit(e);
  }
  try {
    const StatusTables t = ReadTables(tables_file);
    // Structural faults come first, then text faults. All of them are printed before exiting with
    // 1, so one run reports every fault and nothing is written.
    auto faults = vtx52::rs::CheckStatusTables(t);
    for (auto& f : CheckTexts(t, Load(texts_file), pictures)) faults.push_back(std::move(f));
    if (!faults.empty()) {
      for (const auto& f : faults)
        std::cerr << "rstc: " << tables_file.string() << ": " << f << "\n";
      return kFailed;
    }
    const auto bytes = vtx52::rs::EncodeStatusTables(t);
    // The temporary file sits in the same directory as out, so the rename replaces out in one step
    // and a reader never sees a half-written table file.
    const fs::path temp = out.string() + ".new";
    {
      std::ofstream o(temp, std::ios::binary | std::ios::trunc);
      o.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
      // This is a runtime_error, not an InputError, so the catch below lets it pass out of Run to
      // RunGuarded, as does a failing rename.
      if (!o.flush()) throw std::runtime_error(temp.string() + ": cannot be written");
    }
    fs::rename(temp, out);
    return kOk;
  } catch (const InputError& e) {
    std::cerr << "rstc: " << e.what() << "\n";
    return kBadInput;
  }
}

}  // namespace

int main(int argc, char** argv) {
  return vtx52::RunGuarded("rstc: ", [&] { return Run(argc, argv); });
}
