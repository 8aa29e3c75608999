// Recognising operation, utility and setting commands by the device information's templates.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "vtx52/bytes.h"

namespace vtx52::printer {

class CommandTemplates {
 public:
  // From the device information file; empty (nothing recognised) when it cannot be opened.
  static CommandTemplates Load();
  // For tests: template bytes by identifier.
  static CommandTemplates FromMap(const std::map<int, std::vector<std::uint8_t>>& templates);

  bool empty() const { return templates_.empty(); }
  // The selector of a whole `c` command.
  std::optional<int> OperationSelector(Bytes command) const;
  // The kind of a `z` command (its template, then the date and time).
  std::optional<int> UtilityKind(Bytes command) const;
  // The template identifier (7000-7026) of a sub-command code.
  std::optional<int> SubCommandTemplate(std::uint16_t code) const;

 private:
  std::map<int, std::vector<std::uint8_t>> templates_;
};

}  // namespace vtx52::printer
