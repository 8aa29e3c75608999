// The information records the virtual printer reports in DAT fields when asked for them.
#include "info_records.h"

#include <ctime>
#include <string_view>

namespace vtx52::printer {
namespace {

std::vector<std::uint8_t> Text(std::string_view s) {
  return {s.begin(), s.end()};
}

std::vector<std::uint8_t> Clock() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char digits[16] = {};
  std::strftime(digits, sizeof digits, "%Y%m%d%H%M", &local);
  return Text(std::string_view(digits, 12));
}

}  // namespace

std::optional<InfoRecord> MakeInfoRecord(std::uint8_t number, const PrinterSettings& s) {
  InfoRecord r;
  r.number = number;
  switch (number) {
    case 1:  // sleep time, then the power-off time big-endian
      r.data = {s.sleep_minutes, 0, static_cast<std::uint8_t>(s.power_off_minutes >> 8),
                static_cast<std::uint8_t>(s.power_off_minutes)};
      break;
    case 4:
      r.data = Clock();
      break;
    case 6:
      r.data = Text("01.00");
      break;
    case 9:
      r.data = {s.cut_stop, s.cut_position};
      break;
    case 18:
      r.data = Text("BLX-7700C ");
      break;
    case 27:
      r.data = {s.special1, s.special2};
      break;
    case kTearOffRecord:
      r.data = {s.tear_off, 0, 0, 0};
      break;
    case 'G':  // a locally administered hardware address
      r.data = {0x02, 0x00, 0x00, 0x77, 0x00, 0x0C};
      break;
    case 'H':  // address, mask, gateway, a reserved byte, address by DHCP
      r.data = {127, 0, 0, 1, 255, 0, 0, 0, 0, 0, 0, 0, 0, 1};
      break;
    default:
      return std::nullopt;
  }
  return r;
}

}  // namespace vtx52::printer
