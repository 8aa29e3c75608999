// The analysis of one status reply or communication state into a summary and its entries.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "message_table.h"
#include "parsed_reply.h"

namespace vtx52::analyze {

// What one analysis gives: the summary's fields and the entries to point it at.
struct Analysis {
  std::array<std::uint16_t, 3> pie{};
  std::uint32_t pie4 = 0;
  std::uint16_t state = 0;
  std::array<std::int16_t, kInkImages> images{};
  std::vector<EntryBytes> entries;
  std::uint8_t speed_flag = 0, speed = 0;
  std::uint8_t progress1 = 0, progress2 = 0;
};

// Ink image number of ink 0-4 at a level (percent; 255 = no reading).
std::int16_t InkImage(std::size_t ink, std::uint8_t level);

Analysis AnalyzeReply(const ParsedReply& reply, MessageTable& table);

// One entry for a communication state (0 to 3), with its state code; empty when not even the
// general message can be loaded.
std::optional<EntryBytes> CommunicationEntry(std::uint32_t state, MessageTable& table);

}  // namespace vtx52::analyze
