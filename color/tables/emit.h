// Output of the colour table generator: C++ sources for the library and review pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vtx52::cc::gen {

// One table as the library finds it: resource type name, numeric id and bytes.
struct Named {
  std::string type;
  int id;
  std::vector<std::uint8_t> bytes;
};

// Writes one .cpp per table and the index of all of them into `dir`.
bool WriteSources(const std::string& dir, const std::vector<Named>& all);
// Writes one PNG per table into `dir`.
bool WritePictures(const std::string& dir, const std::vector<Named>& all);

}  // namespace vtx52::cc::gen
