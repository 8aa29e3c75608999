// The analysed messages of a status reply for vtx52 status: the texts the status monitor shows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vtx52::cli::status_cmd {

struct AnalysedMessage {
  std::uint32_t key = 0;
  std::string kind;        // "error", "warning" or "info", from the message's picture
  std::string text;        // what happened and what to do
  std::uint16_t code = 0;  // the printer's code, when the message should name it
};

struct Analysed {
  std::string state;  // "ready", "error", "warning", "held"
  std::vector<AnalysedMessage> messages;
};

// Empty when the status analysis or its tables cannot be loaded, or the reply is not usable.
std::optional<Analysed> AnalyseReply(std::span<const std::uint8_t> text);

}  // namespace vtx52::cli::status_cmd
