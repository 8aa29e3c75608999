// The structure every command template must have for its builder to make a well-formed command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vtx52::difc {

// Faults of template `id`, one line each.
std::vector<std::string> TemplateFaults(std::uint32_t id, const std::vector<std::uint8_t>& t);

}  // namespace vtx52::difc
