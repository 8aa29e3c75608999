// Following a maintenance operation: the printer's progress (PRG), its end (END) or its answer
// (DAT), from fresh status replies.
#include "maintain_wait.h"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <thread>

#include "cmd_status_query.h"
#include "exit_codes.h"
#include "vtx52/status/parsed_status.h"

namespace vtx52::cli::maintain {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPoll = std::chrono::milliseconds(300);
// A printer that shows nothing of the operation this long after it was sent has either done it
// at once or not taken it.
constexpr auto kQuietEnd = std::chrono::seconds(5);

// Device states while an operation runs: 3 (head, paper, utility prints), 8 (ink).
bool Running(const status::ParsedStatus& s) {
  const auto state = s.device_state();
  return state && (*state == 3 || *state == 8);
}

std::string Hex(std::span<const std::uint8_t> data) {
  std::string text;
  char byte[4];
  for (auto b : data) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    text += (text.empty() ? "" : " ") + std::string(byte);
  }
  return text.empty() ? "no data" : text;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> FindRecord(std::span<const std::uint8_t> reply,
                                                    std::uint8_t number) {
  constexpr std::string_view kTag = "DAT:";
  for (std::size_t at = 0; at + kTag.size() + 4 <= reply.size(); ++at) {
    if (std::string_view(reinterpret_cast<const char*>(reply.data() + at), kTag.size()) != kTag)
      continue;
    const std::size_t head = at + kTag.size();
    if (reply[head] != 'r' || reply[head + 1] != number) continue;
    const std::size_t length = std::size_t{reply[head + 2]} << 8 | reply[head + 3];
    if (head + 4 + length > reply.size()) return std::nullopt;  // cut short
    return std::vector<std::uint8_t>(
        reply.begin() + static_cast<std::ptrdiff_t>(head + 4),
        reply.begin() + static_cast<std::ptrdiff_t>(head + 4 + length));
  }
  return std::nullopt;
}

std::string DescribeRecord(std::uint8_t number, std::span<const std::uint8_t> data) {
  if (number == 1 && data.size() >= 4) {
    const unsigned off = unsigned{data[2]} << 8 | data[3];
    return "sleeps after " + std::to_string(data[0]) + " min, switches off after " +
           (off ? std::to_string(off) + " min" : std::string("never (0)")) + " (" + Hex(data) + ")";
  }
  if (number == 27 && data.size() >= 2) return "special settings " + Hex(data.first(2));
  if (number == 29 && !data.empty()) return "tear-off value " + std::to_string(data[0]);
  return Hex(data);
}

int FollowOperation(const platform::PrinterInfo& printer, const Operation& op, std::ostream& out,
                    std::ostream& err) {
  const auto start = Clock::now();
  const auto limit = std::chrono::seconds(op.seconds * 4 + 30);
  bool seen_running = false;
  int last_seconds = -1;
  for (;;) {
    const auto query = status_cmd::QueryStatus(printer);
    const auto waited = Clock::now() - start;
    if (!query.ok) {
      // A printer switched off or restarting stops answering: that is its end.
      if (seen_running || op.code == 15 || op.code == 39 || op.code == 40 || op.code == 41) {
        out << op.name << ": done (the printer no longer answers)\n";
        return kOk;
      }
      err << "vtx52 maintain: " << op.name
          << " was sent, but its end cannot be seen: " << query.reason << " (asked through "
          << query.path << ")\n";
      return kOk;
    }
    const status::ParsedStatus reply(query.text);
    if (op.answer_record) {
      if (const auto data = FindRecord(reply.bytes(), op.answer_record)) {
        out << op.name << ": the printer answers: " << DescribeRecord(op.answer_record, *data)
            << "\n";
        return kOk;
      }
    } else {
      const bool running = Running(reply);
      seen_running = seen_running || running;
      // One line per second left, not one per question.
      if (const auto p = reply.progress(); p && running && p->second != last_seconds) {
        last_seconds = p->second;
        out << op.name << ": " << int{p->first} << " % done, about " << int{p->second}
            << " s left\n"
            << std::flush;
      }
      // An end reported before the operation was seen running may be the one before it.
      const auto end = reply.end();
      if (!running && end && (seen_running || waited > kQuietEnd)) {
        if (!end->normal) {
          err << "vtx52 maintain: the printer reports that " << op.name << " failed\n";
          return kFailed;
        }
        out << op.name << ": done\n";
        return kOk;
      }
      if (!running && (seen_running || waited > kQuietEnd)) {
        out << op.name << ": done\n";
        return kOk;
      }
    }
    if (waited > limit) {
      err << "vtx52 maintain: " << op.name << " was sent, but the printer reported "
          << (op.answer_record ? "no answer" : "no end") << " within "
          << std::chrono::duration_cast<std::chrono::seconds>(limit).count() << " s\n";
      return kFailed;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace vtx52::cli::maintain
