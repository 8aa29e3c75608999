// vtx52 status PRINTER [--watch] [--json]: the printer's state, decoded from its status reply.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cmd_printer_util.h"
#include "cmd_status_messages.h"
#include "cmd_status_query.h"
#include "cmd_status_words.h"
#include "commands.h"
#include "exit_codes.h"
#include "vtx52/analyze/status_summary.h"
#include "vtx52/json_text.h"

namespace vtx52::cli {
namespace {

using status_cmd::Analysed;
using status_cmd::PrinterState;
using status_cmd::StatusQuery;

// Each of the 20 cells stands for 5 % of an ink level.
constexpr int kBarWidth = 20;
constexpr auto kWatchPeriod = std::chrono::seconds(1);

// The signal handler only sets this flag. The watch loop reads it between looks and between its
// short sleeps, and a volatile sig_atomic_t is the kind of object a handler may write.
volatile std::sig_atomic_t g_interrupted = 0;
void OnInterrupt(int) {
  g_interrupted = 1;
}

// Rounds to the nearest cell. For 37 %, filled = (740 + 50) / 100 = 7 cells; for 38 %, (760 + 50)
// / 100 = 8. The clamp keeps out-of-range readings from giving a negative or too-long bar. The
// number is padded to three columns, so " 5 %" and "100 %" line up.
std::string Bar(std::optional<int> percent) {
  if (!percent) return "[" + std::string(kBarWidth, '?') + "]  no reading";
  const int p = std::clamp(*percent, 0, 100);
  const int filled = (p * kBarWidth + 50) / 100;
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] " +
         (p < 10    ? "  "
          : p < 100 ? " "
                    : "") +
         std::to_string(p) + " %";
}

// Joins the texts with "; ". An empty list prints as "none", so the line is never blank.
std::string Calls(const std::vector<status_cmd::Call>& calls) {
  if (calls.empty()) return "none";
  std::string out;
  for (const auto& c : calls) out += (out.empty() ? "" : "; ") + c.text;
  return out;
}

// A message as the user reads it; the printer's code is added where the message asks for it
// (service calls) or where no message of its own names it.
std::string MessageLine(const status_cmd::AnalysedMessage& m, bool service_call) {
  // Any kind other than "error" or "warning" gets no prefix.
  std::string line = m.kind == "error" ? "Error: " : m.kind == "warning" ? "Warning: " : "";
  line += m.text;
  // The code is shown for every message once the decoded state holds any service call. Without
  // one, it is shown only for keys at or above kCategoryKey, or for the general key when it has a
  // code.
  const bool name_code = service_call || m.key >= analyze::kCategoryKey ||
                         (m.key == analyze::kGeneralKey && m.code != 0);
  // A zero code is never shown, whatever name_code says.
  if (name_code && m.code != 0) {
    char code[16];
    std::snprintf(code, sizeof code, " (code 0x%04X)", m.code);
    line += code;
  }
  return line;
}

// When the query failed, only the heading and the reason are printed. When `a` is empty, even
// after a good read (the analysis could not run), the state and message lines are left out and the
// decoded fields still follow.
std::string Plain(const platform::PrinterInfo& printer, const StatusQuery& q, const PrinterState& s,
                  const std::optional<Analysed>& a) {
  std::ostringstream out;
  out << printer.printer_name << " (" << printer.port_name << "), through " << q.path << "\n";
  if (!q.ok) {
    out << "  cannot be read: " << q.reason << "\n";
    return out.str();
  }
  if (a) {
    out << "  state:          " << a->state << "\n";
    const char* label = "  messages:       ";
    for (const auto& m : a->messages) {
      // The service-call flag comes from the decoded state, not from the message itself, so one
      // service call changes every message line.
      out << label << MessageLine(m, !s.service_calls.empty()) << "\n";
      label = "                  ";
    }
  }
  out << "  job:            " << (s.job_state ? s.job_text : "not reported");
  // A job number of zero counts as no job here. The page counts are shown only when both of them
  // are present.
  if (s.job_number && *s.job_number) {
    out << "; job " << *s.job_number;
    if (s.pages_printed && s.pages)
      out << ", " << *s.pages_printed << " of " << *s.pages << " pages printed";
  }
  out << "\n  device:         " << (s.device_state ? s.device_text : "not reported") << "\n";
  const char* label = "  inks:           ";
  for (const auto& ink : s.inks) {
    std::string name = ink.name;
    // Pads names to 21 columns so the bars line up. "maintenance box full" is 20 characters and
    // gets one space; longer names are not cut.
    name.resize(std::max<std::size_t>(name.size(), 21), ' ');
    out << label << name << Bar(ink.percent) << "\n";
    label = "                  ";
  }
  // When inks were listed, label has become blank indentation, but then this line is skipped. When
  // none were listed, label still reads "inks:".
  if (s.inks.empty()) out << label << "not reported\n";
  out << "  warnings:       " << Calls(s.warnings) << "\n";
  out << "  operator calls: " << Calls(s.operator_calls) << "\n";
  out << "  service calls:  " << Calls(s.service_calls) << "\n";
  // A missing time left shows as 0 s.
  if (s.progress_percent)
    out << "  progress:       " << *s.progress_percent << " % done, " << s.seconds_left.value_or(0)
        << " s left\n";
  if (s.last_operation_ok)
    out << "  last operation: " << (*s.last_operation_ok ? "ended normally" : "failed") << "\n";
  return out.str();
}

nlohmann::json CallsJson(const std::vector<status_cmd::Call>& calls) {
  auto list = nlohmann::json::array();
  for (const auto& c : calls) list.push_back({{"code", c.code}, {"text", c.text}});
  return list;
}

// Follows the same order as Plain. For an unreachable printer it gives only the four keys plus
// "reason". Absent job and device states become null rather than missing keys, so scripts can test
// them.
nlohmann::json Json(const platform::PrinterInfo& printer, const StatusQuery& q,
                    const PrinterState& s, const std::optional<Analysed>& a) {
  nlohmann::json j = {{"printer", printer.printer_name},
                      {"port", printer.port_name},
                      {"through", q.path},
                      {"reachable", q.ok}};
  if (!q.ok) {
    j["reason"] = q.reason;
    return j;
  }
  auto state = [](const std::optional<int>& code, const std::string& text) -> nlohmann::json {
    if (!code) return nullptr;
    return {{"code", *code}, {"text", text}};
  };
  if (a) {
    j["state"] = a->state;
    auto messages = nlohmann::json::array();
    for (const auto& m : a->messages) {
      nlohmann::json item = {{"key", m.key}, {"kind", m.kind}, {"text", m.text}};
      // A zero code is left out of the object, as it is left out of the text line.
      if (m.code != 0) item["code"] = m.code;
      messages.push_back(item);
    }
    j["messages"] = messages;
  }
  j["job_state"] = state(s.job_state, s.job_text);
  j["device_state"] = state(s.device_state, s.device_text);
  // Unlike the text form, a job number of zero still produces a "job" object, with missing page
  // counts as 0.
  if (s.job_number)
    j["job"] = {{"number", *s.job_number},
                {"pages_printed", s.pages_printed.value_or(0)},
                {"pages", s.pages.value_or(0)}};
  auto inks = nlohmann::json::array();
  for (const auto& ink : s.inks)
    inks.push_back({{"name", ink.name},
                    {"percent", ink.percent ? nlohmann::json(*ink.percent) : nlohmann::json()}});
  j["inks"] = inks;
  j["warnings"] = CallsJson(s.warnings);
  j["operator_calls"] = CallsJson(s.operator_calls);
  j["service_calls"] = CallsJson(s.service_calls);
  j["progress"] = s.progress_percent ? nlohmann::json{{"percent", *s.progress_percent},
                                                      {"seconds_left", s.seconds_left.value_or(0)}}
                                     : nlohmann::json();
  if (s.last_operation_ok) j["last_operation_ok"] = *s.last_operation_ok;
  return j;
}

struct StatusArgs {
  std::string printer;
  bool watch = false;
  bool json = false;
};

// One look at the printer, shown; true when its status could be read.
bool ShowOnce(const platform::PrinterInfo& printer, const StatusArgs& a, bool clear_screen) {
  // Decoding and analysis run only on a good read; otherwise an empty state and no analysis are
  // passed on, and the printers' code paths for !q.ok never read them.
  const StatusQuery q = status_cmd::QueryStatus(printer);
  const PrinterState s = q.ok ? status_cmd::DecodeState(q.text) : PrinterState{};
  const auto analysed = q.ok ? status_cmd::AnalyseReply(q.text) : std::nullopt;
  if (a.json) {
    // Under --watch the indent is -1, for the one-object-per-line output that the --json flag
    // promises; a single look gets an indent of 2.
    std::cout << DumpJson(Json(printer, q, s, analysed), a.watch ? -1 : 2) << std::endl;
  } else {
    // Cursor home plus clear screen, so that each watch look redraws in place on a terminal.
    if (clear_screen) std::cout << "\x1b[H\x1b[2J";
    std::cout << Plain(printer, q, s, analysed) << std::flush;
    // A single look also puts the reason on stderr for scripts. Under --watch the reason is
    // already in the redrawn text.
    if (!q.ok && !a.watch)
      std::cerr << "vtx52 status: " << printer.printer_name << ": " << q.reason << "\n";
  }
  return q.ok;
}

// Opens the spooler, then the printer, then reads its info. Each failure returns the exit code
// that the helper set or reported. The info is read once and reused for every look.
int RunStatus(const StatusArgs& a) {
  int code = kOk;
  auto spooler = printer::OpenSpooler(code);
  if (!spooler) return code;
  auto handle = printer::OpenPrinter(*spooler, a.printer, platform::Access::kUse, code);
  if (!handle) return code;
  const auto info = handle->GetInfo();
  if (!info) return printer::Report(handle->last_error());
  // A single look exits with kFailed when the status could not be read.
  if (!a.watch) return ShowOnce(*info, a, false) ? kOk : kFailed;

  // The handlers are installed only for --watch. Ctrl-C or SIGTERM ends the loop after the current
  // look instead of killing the program.
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  // The screen is cleared only for plain text on a terminal. Piped plain text instead separates
  // looks with a blank line.
  const bool terminal = !a.json && ::isatty(STDOUT_FILENO);
  while (!g_interrupted) {
    // The deadline is taken before the look, so the query time counts toward the one-second
    // period. A look that takes longer than that is followed at once by the next.
    const auto next = std::chrono::steady_clock::now() + kWatchPeriod;
    ShowOnce(*info, a, terminal);
    if (!a.json && !terminal) std::cout << std::endl;
    // Sleeps in 50 ms steps so an interrupt ends the wait quickly instead of after the full
    // period.
    while (!g_interrupted && std::chrono::steady_clock::now() < next)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Watch mode returns kOk even when some looks could not read the printer.
  return kOk;
}

}  // namespace

void AddStatusCommand(CLI::App& app, int& exit_code) {
  // The arguments live in a shared_ptr so the callback, which runs after this function returns,
  // still owns them. exit_code must outlive the parse.
  auto args = std::make_shared<StatusArgs>();
  auto* cmd = app.add_subcommand(
      "status",
      "Show a printer's state: what happened and what to do, then job, device, inks, "
      "warnings, operator and service calls, progress. Exit code 1 when the printer cannot be "
      "read.");
  cmd->add_option("PRINTER", args->printer, "Printer to ask")->required();
  cmd->add_flag("--watch", args->watch, "Ask again every second until interrupted (Ctrl-C)");
  cmd->add_flag("--json", args->json, "Print JSON for scripts (one object per line with --watch)");
  cmd->callback([args, &exit_code] { exit_code = RunStatus(*args); });
}

}  // namespace vtx52::cli
