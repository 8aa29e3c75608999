// Lookup of the colour tables compiled into the library.
#include "tables.h"

namespace vtx52::cc {

std::span<const std::uint8_t> FindResource(std::string_view type, int id) {
  for (std::size_t i = 0; i < kResourceCount; ++i)
    if (kResources[i].id == id && type == kResources[i].type)
      return {kResources[i].data, kResources[i].size};
  return {};
}

}  // namespace vtx52::cc
