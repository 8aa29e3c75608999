// The form file: its head, and the walk over a recorded job that checks every command against
// the bytes that are really there before any of them is sent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vtx52/page_setup.h"

namespace vtx52::command {

// Four 16-bit values that open every form file. Their low bytes alone ("OFE1") are enough to
// tell a form file from anything else; none of them is 0x00 or ESC.
inline constexpr std::array<std::uint16_t, 4> kFormSignature = {0xB74F, 0xB746, 0xB745, 0xB731};
inline constexpr std::size_t kFormNameOffset = 8;
inline constexpr std::size_t kFormNameBytes = 64;
inline constexpr std::size_t kFormWidthOffset = 72;
inline constexpr std::size_t kFormHeadSize = 76;
inline constexpr std::uint32_t kFormCountColumns = 5124;
inline constexpr std::size_t kFormCountBlockBytes = 2 * kFormCountColumns;

// The 76-byte head for a form called `name` (UTF-8, cut to 31 characters).
std::array<std::uint8_t, kFormHeadSize> MakeFormHead(const std::string& name);

// True when `bytes` starts with the four signature values.
bool HasFormSignature(std::span<const std::uint8_t> bytes);

// A raster block of a form page, as the walk found it.
struct FormBlock {
  std::size_t data = 0;    // offset of the encoded data in the file
  std::size_t size = 0;    // encoded bytes
  std::size_t counts = 0;  // offset of its column count block
};

// One stretch of a form page in stream order: a raster block, or `blank` numbered blocks that
// have no form raster (blank block and feed commands).
struct FormStretch {
  std::optional<FormBlock> block;
  std::uint64_t blank = 0;
  // Feeds are counted in lines; they are turned into blocks once the page's band size is known.
  std::uint64_t fedLines = 0;
  std::uint32_t headerBytes = 0;  // a raster block header: plane block size from here on
};

struct FormPage {
  std::uint16_t number = 0;
  std::size_t setupAt = 0;  // offset of its `p` command
  PageSetupBlock setup;
  std::array<char, 8> planes{};  // plane order text of its first raster block header
  std::uint32_t blockBytes = 0;  // plane block size of that header
  std::vector<FormStretch> stretches;
};

struct FormWalk {
  std::vector<FormPage> pages;
  // What goes to the printer: the commands in file order without the column count blocks.
  std::vector<std::span<const std::uint8_t>> send;
  std::uint16_t lastNumber = 0;
};

struct FormWalkResult {
  std::optional<FormWalk> walk;
  std::string error;  // why the file was refused
};

// Walks the whole recorded job of a form file. Every length is checked against what is left of
// the file; the walk must reach the job-end command.
FormWalkResult WalkForm(std::span<const std::uint8_t> file);

// The size the command at the start of `bytes` declares, which may reach past `bytes` (a raster
// data command written ahead of its data); none when its length fields are cut off.
std::optional<std::uint64_t> DeclaredCommandSize(std::span<const std::uint8_t> bytes);

// The offset of the first command `letter` in a run of whole commands, none when there is none.
std::optional<std::size_t> FindCommand(std::span<const std::uint8_t> bytes, char letter);

}  // namespace vtx52::command
