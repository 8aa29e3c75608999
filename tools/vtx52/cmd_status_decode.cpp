// The printer's state for vtx52 status, from the status library's parsed reply.
#include "cmd_status_words.h"
#include "vtx52/status/parsed_status.h"

namespace vtx52::cli::status_cmd {

PrinterState DecodeState(std::span<const std::uint8_t> text) {
  // The parser is given its own copy of the reply bytes.
  const status::ParsedStatus reply(std::vector<std::uint8_t>(text.begin(), text.end()));
  PrinterState s;
  s.job_state = reply.job_state();
  s.device_state = reply.device_state();
  if (const auto c = reply.counters()) {
    // The counters map in order to job number, pages printed and pages.
    s.job_number = c->value1;
    s.pages_printed = c->value2;
    s.pages = c->value3;
  }
  if (const auto levels = reply.inks()) {
    for (std::size_t i = 0; i < levels->size(); ++i) {
      // A level above 100 means no reading; for example, 101 becomes an empty percent. Indexes
      // past the four inks are named by InkName.
      const std::uint8_t level = (*levels)[i];
      s.inks.push_back({InkName(i), level <= 100 ? std::optional<int>(level) : std::nullopt});
    }
  }
  if (const auto p = reply.progress()) {
    s.progress_percent = p->first;
    s.seconds_left = p->second;
  }
  if (const auto end = reply.end()) s.last_operation_ok = end->normal;
  NameState(s, reply.warnings(), reply.operator_calls(), reply.service_calls());
  return s;
}

}  // namespace vtx52::cli::status_cmd
