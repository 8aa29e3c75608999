// The status monitor's start-up and display modes of one printer, kept per user in
// $XDG_CONFIG_HOME/vtx52/status-monitor.ini: one section per driver and printer, the mode byte
// as a number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vtx52::analyze {

// The file (XDG_CONFIG_HOME, else ~/.config); empty when neither is known.
std::filesystem::path WakeUpModeFile();

// "driver\printer" with '%', '\', '[', ']', '=' and control characters written as %XX, so that
// any names make one section header.
std::string WakeUpModeSection(const std::string& driver, const std::string& printer);

std::optional<std::uint8_t> ReadWakeUpMode(const std::filesystem::path& file,
                                           const std::string& section);
// Replaces the section's value (or adds the section), keeping the rest of the file; the file is
// written whole beside the old one and renamed over it.
bool WriteWakeUpMode(const std::filesystem::path& file, const std::string& section,
                     std::uint8_t mode);

// The mode byte from the three menu numbers and back.
std::uint8_t ModeByte(std::uint32_t start, std::uint32_t topmost, std::uint32_t display);
void ModeNumbers(std::uint8_t mode, std::uint32_t& start, std::uint32_t& topmost,
                 std::uint32_t& display);

}  // namespace vtx52::analyze
