// The virtual printer's lasting state (inks, waste, settings, counters) and its JSON file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vtx52::printer {

// Inks 0-3 are black, cyan, magenta and yellow; ink 4 is the maintenance box, whose level is
// how full of waste ink it is.
inline constexpr int kColourInks = 4;
inline constexpr int kInks = 5;
inline constexpr std::uint64_t kInkCapacityDots = 4'000'000'000ULL;
inline constexpr std::uint64_t kWasteCapacity = 1'000'000'000ULL;

// Settings kept inside the printer, as the setting jobs send them.
struct PrinterSettings {
  std::uint8_t sleep_minutes = 4;
  std::uint16_t power_off_minutes = 240;
  std::uint8_t special1 = 0;
  std::uint8_t special2 = 0;
  std::uint8_t special_caps = 0x28;  // which special settings this model offers
  std::uint8_t cut_stop = 20;
  std::uint8_t cut_position = 20;
  std::uint8_t cut_mode = 0;
  std::uint8_t tear_off = 0;
  std::uint8_t extra_flags = 0;
  std::uint8_t utility_value = 0;
  std::uint8_t sensor_mode = 0;
  std::array<std::uint8_t, 13> registration{};  // paper type, then the head positions
};

struct Counters {
  std::uint64_t pages = 0;
  std::uint64_t jobs = 0;
  std::uint64_t refused_jobs = 0;
  std::uint64_t operations = 0;
  std::uint64_t cuts = 0;
};

struct PersistentState {
  std::array<std::uint64_t, kColourInks> ink_left{kInkCapacityDots, kInkCapacityDots,
                                                  kInkCapacityDots, kInkCapacityDots};
  std::uint64_t waste = 0;
  PrinterSettings settings;
  Counters counters;
};

// Percent 0-100, rounded up so that only a truly empty ink reads 0.
std::uint8_t InkPercent(std::uint64_t left, std::uint64_t capacity);
// Inks 0-3: percent left. Ink 4: percent full, rounded down so that only a full box reads 100.
std::uint8_t InkLevel(const PersistentState& s, int ink);

std::string StateToJson(const PersistentState& s);
// Fails (with a reason) on a file that is not a state record; fields it lacks keep defaults.
bool StateFromJson(const std::string& text, PersistentState& out, std::string& error);

// Load a state file; a missing file gives the defaults. Save replaces it whole (WriteFileSafely).
bool LoadState(const std::filesystem::path& file, PersistentState& out, std::string& error);
bool SaveState(const std::filesystem::path& file, const PersistentState& s, std::string* error);

}  // namespace vtx52::printer
