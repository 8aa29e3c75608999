// What each setting sub-command does to the virtual printer, by its template identifier.
#include "settings_apply.h"

#include <algorithm>

namespace vtx52::printer {
namespace {

// One row a line, so that each reads as the identifier it describes.
// clang-format off
constexpr SubCommandEntry kSubCommands[] = {
    {7000, 4, SubAction::kSetting},    // sleep and power-off timer
    {7001, 20, SubAction::kSetting},   // head registration and its paper type
    {7003, 12, SubAction::kIgnored},   // date and time
    {7005, 4, SubAction::kSetting},    // registration paper type
    {7006, 4, SubAction::kSetting},    // special settings
    {7007, 4, SubAction::kSetting},    // cut stop position and cut position
    {7013, 0, SubAction::kOperation},  // power off
    {7014, 0, SubAction::kIgnored},    // end of the settings
    {7015, 4, SubAction::kOperation},  // restart
    {7016, 4, SubAction::kOperation},
    {7017, 0, SubAction::kOperation},
    {7018, 4, SubAction::kSetting},  // tear-off
    {7019, 8, SubAction::kOperation},
    {7020, 4, SubAction::kSetting},  // utility value
    {7021, 0, SubAction::kTearOffRecord},  // report the tear-off record
    {7022, 4, SubAction::kShakeMode},
    {7023, 2, SubAction::kWake},
    {7024, 4, SubAction::kOperation},  // media sensor calibration
    {7025, 4, SubAction::kOperation},
    {7026, 4, SubAction::kOperation},
};
// clang-format on

}  // namespace

const SubCommandEntry* FindSubCommand(int template_id) {
  for (const auto& s : kSubCommands) {
    if (s.template_id == template_id) return &s;
  }
  return nullptr;
}

void ApplySetting(int template_id, std::span<const std::uint8_t> d, PrinterSettings& s) {
  switch (template_id) {
    case 7000:  // the timer word as stored: sleep minutes, 0, power-off minutes big-endian
      s.sleep_minutes = d[0];
      s.power_off_minutes = static_cast<std::uint16_t>(d[2] << 8 | d[3]);
      break;
    case 7001:
      std::copy_n(d.begin(), s.registration.size(), s.registration.begin());
      break;
    case 7005:
      s.registration[0] = d[0];
      break;
    case 7006:
      s.special1 = d[0];
      s.special2 = d[1];
      break;
    case 7007:
      s.cut_stop = d[0];
      s.cut_position = d[1];
      break;
    case 7018:
      s.tear_off = d[0];
      break;
    case 7020:
      s.utility_value = d[0];
      break;
    default:
      break;
  }
}

}  // namespace vtx52::printer
