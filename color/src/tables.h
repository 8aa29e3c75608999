// The colour tables compiled into the library, found by resource type name and numeric id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vtx52::cc {

struct ResourceEntry {
  const char* type;
  int id;
  const std::uint8_t* data;
  std::size_t size;
};

extern const ResourceEntry kResources[];
extern const std::size_t kResourceCount;

// The table of that type and id, or an empty span when the library has none.
std::span<const std::uint8_t> FindResource(std::string_view type, int id);

// Sizes of the table kinds.
inline constexpr std::size_t kLutSize = 16 * 16 * 16 * 3;
inline constexpr std::size_t kGammaSize = 256;
inline constexpr std::size_t kTrcSize = 6 * 256;
inline constexpr std::size_t kUcabgSize = 4 * 256;
inline constexpr std::size_t kDitherSize = 4 * 256;

}  // namespace vtx52::cc
