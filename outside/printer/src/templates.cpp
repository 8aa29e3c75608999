// Recognising operation, utility and setting commands by the device information's templates.
#include "templates.h"

#include <algorithm>

#include "vtx52/devinfo.h"

namespace vtx52::printer {
namespace {

// Which template the builders use for each operation selector and utility kind.
constexpr std::pair<int, int> kOperationTemplates[] = {
    {0, 6031}, {1, 6030}, {2, 6029},  {4, 6033},  {5, 6032},  {7, 6034},
    {8, 6035}, {9, 6038}, {10, 6039}, {11, 6040}, {12, 6041}, {13, 6042},
};
// Pairs are (utility kind, template id); UtilityKind scans them in order.
constexpr std::pair<int, int> kUtilityTemplates[] = {
    {0, 6025}, {1, 6026}, {3, 6027}, {4, 6028}, {5, 6036}, {10, 6037},
};
// Identifiers 7000 through 7026 inclusive are all tried at load; those the device information
// lacks are simply absent.
constexpr int kFirstSubCommand = 7000;
constexpr int kLastSubCommand = 7026;

}  // namespace

CommandTemplates CommandTemplates::Load() {
  CommandTemplates t;
  // If the device information cannot be opened, the set is empty and every lookup returns nothing.
  const auto info = devinfo::DeviceInfo::Open();
  if (!info) return t;
  auto take = [&](int id) {
    // Missing or empty templates are skipped, so an empty template can never match.
    if (auto bytes = info->Template(static_cast<std::uint32_t>(id)); bytes && !bytes->empty())
      t.templates_[id].assign(bytes->begin(), bytes->end());
  };
  for (auto [key, id] : kOperationTemplates) take(id);
  for (auto [key, id] : kUtilityTemplates) take(id);
  for (int id = kFirstSubCommand; id <= kLastSubCommand; ++id) take(id);
  return t;
}

CommandTemplates CommandTemplates::FromMap(
    const std::map<int, std::vector<std::uint8_t>>& templates) {
  CommandTemplates t;
  t.templates_ = templates;
  return t;
}

// Needs exact equality with the whole command; the first match in table order wins.
std::optional<int> CommandTemplates::OperationSelector(Bytes command) const {
  for (auto [selector, id] : kOperationTemplates) {
    const auto it = templates_.find(id);
    if (it != templates_.end() && std::ranges::equal(it->second, command)) return selector;
  }
  return std::nullopt;
}

// Matches by prefix and keeps the longest matching template. For example, if 3-byte and 5-byte
// templates both start a 12-byte command, the 5-byte template's kind is returned.
std::optional<int> CommandTemplates::UtilityKind(Bytes command) const {
  std::optional<int> kind;
  std::size_t longest = 0;
  for (auto [k, id] : kUtilityTemplates) {
    const auto it = templates_.find(id);
    if (it == templates_.end() || it->second.size() > command.size()) continue;
    if (std::equal(it->second.begin(), it->second.end(), command.begin()) &&
        it->second.size() > longest) {
      kind = k;
      longest = it->second.size();
    }
  }
  return kind;
}

std::optional<int> CommandTemplates::SubCommandTemplate(std::uint16_t code) const {
  for (const auto& [id, bytes] : templates_) {
    // Reads the template's first two bytes as big-endian. The map is ordered, so the lowest
    // matching identifier at or above 7000 wins; this includes identifiers above 7026 given
    // through FromMap.
    if (id >= kFirstSubCommand && bytes.size() >= 2 && LoadBe16(bytes.data()) == code) return id;
  }
  return std::nullopt;
}

}  // namespace vtx52::printer
