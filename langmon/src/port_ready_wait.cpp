// The port-ready wait of a job start: network port products that take a job while the printer
// is still busy are asked for the printer's device ID until its STA field says ready.
#include <array>
#include <chrono>
#include <string_view>
#include <thread>

#include "port_record.h"

namespace vtx52::langmon {
namespace {

constexpr std::array<std::string_view, 2> kWaitingPortProducts = {"NEXLIN-Print CX Port",
                                                                  "NEXLIN-Print CX2 Port"};
constexpr std::uint32_t kAnswerBytes = 256;
constexpr auto kPollPeriod = std::chrono::milliseconds(1000);

// The answer to a port query, bounded by the bytes the port monitor says it returned.
std::optional<std::string> Ask(const PortRecord& record, std::uint32_t control) {
  std::array<std::uint8_t, kAnswerBytes> answer{};
  std::uint32_t returned = 0;
  if (!record.port_monitor.get_printer_data_from_port(record.port, control, nullptr, nullptr, 0,
                                                      answer.data(), kAnswerBytes, &returned))
    return std::nullopt;
  return std::string(answer.begin(), answer.begin() + std::min(returned, kAnswerBytes));
}

bool JobDeleting(const PortRecord& record) {
  if (!record.printer) return false;
  const auto job = record.printer->GetJob(record.job_id);
  return job && (job->status & (platform::kJobDeleting | platform::kJobDeleted));
}

// "STA:" followed by a character and then '0'.
bool ReportsReady(std::string_view device_id) {
  const auto at = device_id.find("STA:");
  return at != std::string_view::npos && at + 5 < device_id.size() && device_id[at + 5] == '0';
}

}  // namespace

void WaitForPortReady(PortRecord& record) {
  if (record.port_name.empty() || !record.port_monitor.get_printer_data_from_port) return;
  auto description = Ask(record, platform::kPortDescriptionControl);
  if (!description) return;
  description->resize(std::min(description->size(), description->find('\0')));
  bool waits = false;
  for (const auto product : kWaitingPortProducts)
    waits = waits || description->find(product) != std::string::npos;
  if (!waits) return;
  while (!JobDeleting(record)) {
    const auto device_id = Ask(record, platform::kDeviceIdControl);
    if (!device_id || ReportsReady(*device_id)) return;
    std::this_thread::sleep_for(kPollPeriod);
  }
}

}  // namespace vtx52::langmon
