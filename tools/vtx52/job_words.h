// Jobs in a user's words: their state, their size, names compared as the store compares them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vtx52::cli {

// "pending", "printing", "stopped", "printed", "cancelled", ... from the job's status bits.
std::string JobStateWord(std::uint32_t status);
// Printed or cancelled: nothing more happens to the job.
bool JobIsFinished(std::uint32_t status);
// "512 B", "48.2 kB", "3.1 MB".
std::string SizeInWords(std::uint64_t bytes);
bool EqualNoCase(std::string_view a, std::string_view b);

}  // namespace vtx52::cli
