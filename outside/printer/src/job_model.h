// What the virtual printer takes from one decoded job: operations, settings, pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vtx52/stream/decoder.h"

namespace vtx52::printer {

// A setting sub-command of an `m` command: its code and the template it was made from.
struct SubCommand {
  int template_id = 0;
  std::uint16_t code = 0;
  std::vector<std::uint8_t> data;
};

struct JobModel {
  std::vector<int> operations;                // operation command selectors, in order
  std::optional<int> utility_kind;            // a utility print's `z` kind
  std::vector<SubCommand> sub_commands;       // setting sub-commands, in order (peaks excluded)
  std::vector<std::uint8_t> record_requests;  // bare 0x72NN sub-commands: report record NN
  std::vector<stream::DecodedPage> pages;
  bool cut_after_last = false;  // the job end asks for a cut after the last label
};

// Where and why a stream was refused.
using StreamError = stream::Fault;

}  // namespace vtx52::printer
