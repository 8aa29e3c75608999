// Listings of decoded commands and pages, as text lines and as JSON.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "vtx52/stream/decoder.h"

namespace vtx52::stream {

// Sub-command codes of the stream and the template identifiers (7000-7026) they come from, as
// the device information defines them; listings name a sub-command by its identifier when known.
using SubCommandIds = std::map<std::uint16_t, std::uint32_t>;

// One line per command: offset, letter and decoded parameters. Setting commands add one
// indented line per sub-command.
std::string DescribeCommand(const Command& command, const SubCommandIds& ids = {});
std::string DescribePage(const DecodedPage& page);

nlohmann::json CommandToJson(const Command& command, const SubCommandIds& ids = {});
nlohmann::json PageToJson(const DecodedPage& page);
nlohmann::json FaultToJson(const Fault& fault);

}  // namespace vtx52::stream
