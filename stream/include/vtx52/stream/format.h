// Listings of decoded commands and pages, as text lines and as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "vtx52/stream/decoder.h"

namespace vtx52::stream {

// One line per command: offset, letter and decoded parameters. Setting commands add one
// indented line per sub-command.
std::string DescribeCommand(const Command& command);
std::string DescribePage(const DecodedPage& page);

nlohmann::json CommandToJson(const Command& command);
nlohmann::json PageToJson(const DecodedPage& page);
nlohmann::json FaultToJson(const Fault& fault);

}  // namespace vtx52::stream
