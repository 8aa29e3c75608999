// The maintenance and setting operations of vtx52 maintain, in the words a user knows them by.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vtx52/platform/spooler.h"

namespace vtx52::cli::maintain {

// Values a setting operation takes from the command line.
struct Values {
  std::optional<unsigned> minutes, powerOff, first, second, paperType, stop, cut, tearOff, value;
  std::vector<unsigned> positions;
};

// Stores what the operation needs; an error message naming the missing or bad option, or empty.
using Store = std::string (*)(const Values&, platform::PrinterHandle&);

enum class Group { kCleaning, kInk, kPaperAndCutter, kSettings, kReports, kService };

struct Operation {
  const char* name;   // as the user knows it
  const char* alias;  // the name it had before; empty: none
  Group group;
  std::int32_t code;  // the command transform's function code
  const char* description;
  int seconds;  // how long the printer is busy with it, about
  Store store;  // null: the operation takes no values
  // For operations that ask the printer something: the information record it reports, else 0.
  std::uint8_t answer_record = 0;
};

std::span<const Operation> Operations();
const char* GroupName(Group group);
// By name or alias; null when there is none.
const Operation* FindOperation(std::string_view name);

}  // namespace vtx52::cli::maintain
