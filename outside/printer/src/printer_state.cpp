// The virtual printer's lasting state (inks, waste, settings, counters) and its JSON file.
#include "printer_state.h"
#include "vtx52/json_text.h"
#include "vtx52/safe_file.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace vtx52::printer {
namespace {

using nlohmann::json;

// Settings fields by name, so that reading and writing share one list.
struct SettingField {
  const char* name;
  std::uint8_t PrinterSettings::*field;
};
// StateToJson and StateFromJson walk the same list, so the two always use the same keys;
// power_off_minutes (16 bits) and registration (an array) do not fit the uint8_t member type and
// are handled separately.
constexpr SettingField kSettingFields[] = {
    {"sleep_minutes", &PrinterSettings::sleep_minutes},
    {"special1", &PrinterSettings::special1},
    {"special2", &PrinterSettings::special2},
    {"special_caps", &PrinterSettings::special_caps},
    {"cut_stop", &PrinterSettings::cut_stop},
    {"cut_position", &PrinterSettings::cut_position},
    {"cut_mode", &PrinterSettings::cut_mode},
    {"tear_off", &PrinterSettings::tear_off},
    {"extra_flags", &PrinterSettings::extra_flags},
    {"utility_value", &PrinterSettings::utility_value},
    {"sensor_mode", &PrinterSettings::sensor_mode},
};

struct CounterField {
  const char* name;
  std::uint64_t Counters::*field;
};
// Like kSettingFields, one list of keys shared by writing and reading.
constexpr CounterField kCounterFields[] = {
    {"pages", &Counters::pages},
    {"jobs", &Counters::jobs},
    {"refused_jobs", &Counters::refused_jobs},
    {"operations", &Counters::operations},
    {"cuts", &Counters::cuts},
};

// A missing key leaves `out` at its default. A value that is not an unsigned JSON number
// (negative, fractional or a string) throws, and so does one above T's maximum, such as 300 for a
// uint8_t setting. StateFromJson catches the throw and turns it into its error text.
template <typename T>
void ReadNumber(const json& j, const char* key, T& out) {
  if (!j.contains(key)) return;
  const auto& v = j.at(key);
  if (!v.is_number_unsigned()) throw std::runtime_error(std::string("bad value of ") + key);
  const auto n = v.get<std::uint64_t>();
  if (n > std::numeric_limits<T>::max()) throw std::runtime_error(std::string("too large: ") + key);
  out = static_cast<T>(n);
}

}  // namespace

// Rounds up. With a capacity of 4,000,000,000, one dot left gives (100 + 3,999,999,999) /
// 4,000,000,000 = 1, so only 0 dots reads 0. `left` is clamped first, so an overfull value reads
// 100.
std::uint8_t InkPercent(std::uint64_t left, std::uint64_t capacity) {
  left = std::min(left, capacity);
  return static_cast<std::uint8_t>((left * 100 + capacity - 1) / capacity);
}

std::uint8_t InkLevel(const PersistentState& s, int ink) {
  if (ink < kColourInks) return InkPercent(s.ink_left[ink], kInkCapacityDots);
  // Fullness is 100 minus the rounded-up free percent, so it rounds down: a waste of 999,999,999
  // leaves 1 free, which is 1 % free, so the box reads 99. It reads 100 only once waste reaches
  // capacity.
  return static_cast<std::uint8_t>(
      100 - InkPercent(kWasteCapacity - std::min(s.waste, kWasteCapacity), kWasteCapacity));
}

std::string StateToJson(const PersistentState& s) {
  json j;
  j["ink_left"] = s.ink_left;
  j["waste"] = s.waste;
  json settings;
  for (const auto& f : kSettingFields) settings[f.name] = s.settings.*(f.field);
  settings["power_off_minutes"] = s.settings.power_off_minutes;
  settings["registration"] = s.settings.registration;
  j["settings"] = settings;
  json counters;
  for (const auto& f : kCounterFields) counters[f.name] = s.counters.*(f.field);
  j["counters"] = counters;
  return DumpJson(j, 2) + "\n";
}

bool StateFromJson(const std::string& text, PersistentState& out, std::string& error) {
  // Parsing fills a fresh default record and copies it to `out` only on success, so a failure
  // leaves `out` unchanged.
  PersistentState s;
  try {
    const json j = json::parse(text);
    if (!j.is_object()) throw std::runtime_error("not an object");
    if (j.contains("ink_left")) {
      const auto& a = j.at("ink_left");
      if (!a.is_array() || a.size() != s.ink_left.size()) throw std::runtime_error("bad ink_left");
      for (std::size_t i = 0; i < s.ink_left.size(); ++i) {
        // Ink values above capacity are clamped and not refused.
        s.ink_left[i] = std::min(a.at(i).get<std::uint64_t>(), kInkCapacityDots);
      }
    }
    ReadNumber(j, "waste", s.waste);
    // A missing settings object reads as empty, which keeps every default.
    const json settings = j.value("settings", json::object());
    for (const auto& f : kSettingFields) ReadNumber(settings, f.name, s.settings.*(f.field));
    ReadNumber(settings, "power_off_minutes", s.settings.power_off_minutes);
    if (settings.contains("registration")) {
      const auto& r = settings.at("registration");
      if (!r.is_array() || r.size() != s.settings.registration.size())
        throw std::runtime_error("bad registration");
      for (std::size_t i = 0; i < r.size(); ++i)
        s.settings.registration[i] = r.at(i).get<std::uint8_t>();
    }
    const json counters = j.value("counters", json::object());
    for (const auto& f : kCounterFields) ReadNumber(counters, f.name, s.counters.*(f.field));
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  out = s;
  return true;
}

bool LoadState(const std::filesystem::path& file, PersistentState& out, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened counts as absent, so the defaults are used and the load succeeds.
  if (!in) {
    out = PersistentState{};
    return true;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (!StateFromJson(text.str(), out, error)) {
    // The reason is prefixed with the file path.
    error = file.string() + ": " + error;
    return false;
  }
  return true;
}

bool SaveState(const std::filesystem::path& file, const PersistentState& s, std::string* error) {
  // Private like the rest of the printer's state folder.
  return WriteFileSafely(file, StateToJson(s), error, 0600);
}

}  // namespace vtx52::printer
