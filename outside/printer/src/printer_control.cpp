// The virtual printer's control commands: raise and clear faults, set inks, describe itself.
#include <charconv>
#include <nlohmann/json.hpp>

#include "printer.h"
#include "vtx52/json_text.h"

namespace vtx52::printer {
namespace {

enum class FaultKind {
  kOperatorCall,
  kService,
  kNoAnswer,
  kStall,
  kReduced,
  kInkReports,
  kInkLow,
  kInkEmpty
};

struct FaultEntry {
  const char* name;
  FaultKind kind;
  std::uint16_t code;  // DOC or DSC code, or the default argument
};

constexpr FaultEntry kFaultTable[] = {
    {"paper-out", FaultKind::kOperatorCall, 0x0100},
    {"cover-open", FaultKind::kOperatorCall, 0x0200},
    {"paper-jam", FaultKind::kOperatorCall, 0x0300},
    {"cutter-jam", FaultKind::kOperatorCall, 0x0400},
    {"service", FaultKind::kService, 0x0500},
    {"no-answer", FaultKind::kNoAnswer, 0},
    {"stall", FaultKind::kStall, 0},
    {"reduced", FaultKind::kReduced, 1},
    {"no-ink-reports", FaultKind::kInkReports, 0},
    {"ink-low", FaultKind::kInkLow, 0},
    {"ink-empty", FaultKind::kInkEmpty, 0},
};

// Accepts decimal, or hex after a 0x or 0X prefix, and only when the whole string is digits:
// "0x1F" gives 31, while "12a", "" and a bare "0x" give nullopt, as does a value too large for
// unsigned.
std::optional<unsigned> ParseNumber(const std::string& s) {
  unsigned v = 0;
  int base = 10;
  std::string_view t = s;
  if (t.starts_with("0x") || t.starts_with("0X")) {
    base = 16;
    t.remove_prefix(2);
  }
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

// Clears `ok` so the caller can tell an error reply from a state reply; the reply is the one-key
// object {"error": message}.
std::string Error(const std::string& message, bool& ok) {
  ok = false;
  return DumpJson(nlohmann::json{{"error", message}});
}

}  // namespace

// Every successful command replies with Describe, so the caller sees the state the command left
// behind.
std::string VirtualPrinter::Control(const std::vector<std::string>& w, std::int64_t now, bool& ok) {
  ok = true;
  if (w.empty()) return Error("empty command", ok);
  const std::string& verb = w[0];
  if (verb == "status" && w.size() == 1) return Describe(now);
  if (verb == "fault" || verb == "clear") return FaultCommand(w, verb == "fault", now, ok);
  if (verb == "ink" && w.size() == 3) {
    const auto ink = ParseNumber(w[1]);
    const auto level = ParseNumber(w[2]);
    if (!ink || *ink >= kInks || !level || *level > 100) return Error("usage: ink 0-4 0-100", ok);
    if (*ink < kColourInks) {
      // Worked: kInkCapacityDots / 100 is 40,000,000 dots per percent, so "ink 1 5" leaves
      // 200,000,000 dots, which InkLevel reads back as 5.
      state_.ink_left[*ink] = kInkCapacityDots / 100 * *level;
    } else {
      // Ink 4 is the maintenance box, so the level is how full of waste it is: "ink 4 95" sets
      // waste to 950,000,000 of 1,000,000,000.
      state_.waste = kWasteCapacity / 100 * *level;
    }
    Save();
    return Describe(now);
  }
  if (verb == "tanks-in" && w.size() == 1) {
    // With tanks_out_ zero, Status no longer adds the 0x21xx operator call.
    tanks_out_ = 0;
    return Describe(now);
  }
  return Error("unknown control command: " + verb, ok);
}

std::string VirtualPrinter::FaultCommand(const std::vector<std::string>& w, bool raise,
                                         std::int64_t now, bool& ok) {
  // "clear all" resets every field of Faults, so ink_reports goes back to true; ink and waste
  // levels live in state_ and are left as they are.
  if (!raise && w.size() == 2 && w[1] == "all") {
    faults_ = Faults{};
    return Describe(now);
  }
  if (w.size() < 2 || w.size() > 3) return Error("usage: fault|clear NAME [ARGUMENT]", ok);
  const FaultEntry* spec = nullptr;
  // Names in the table are distinct, so at most one entry matches.
  for (const auto& f : kFaultTable) {
    if (w[1] == f.name) spec = &f;
  }
  if (!spec) return Error("unknown fault: " + w[1], ok);
  // The table code is the default; a third word replaces it, and a third word that does not parse
  // leaves nullopt, which is reported below through w.back().
  std::optional<unsigned> arg = spec->code;
  if (w.size() == 3) arg = ParseNumber(w[2]);
  const bool ink_fault = spec->kind == FaultKind::kInkLow || spec->kind == FaultKind::kInkEmpty;
  // Both raising and clearing an ink fault need the ink number, because it says which level to
  // set.
  if (ink_fault && w.size() != 3) return Error("usage: " + w[0] + " " + w[1] + " INK (0-4)", ok);
  if (!arg || *arg > 0xFFFF || (ink_fault && *arg >= kInks)) {
    return Error("bad argument for " + w[1] + ": " + w.back(), ok);
  }
  const auto code = static_cast<std::uint16_t>(*arg);
  switch (spec->kind) {
    case FaultKind::kOperatorCall:
      // Operator calls are kept in a set, so raising the same one twice holds one entry and
      // several different calls can be raised at once.
      if (raise)
        faults_.operator_calls.insert(spec->code);
      else
        faults_.operator_calls.erase(spec->code);
      break;
    case FaultKind::kService:
      // A raise stores the argument, for example "fault service 0x0510" stores 0x0510; a clear
      // ignores the argument.
      faults_.service = raise ? std::optional<std::uint16_t>(code) : std::nullopt;
      break;
    case FaultKind::kNoAnswer:
      faults_.no_answer = raise;
      break;
    case FaultKind::kStall:
      faults_.stall = raise;
      break;
    case FaultKind::kReduced:
      if (raise && (code < 1 || code > 4)) return Error("reduced takes 1-4", ok);
      // The sub-code goes in the low bits: "fault reduced 2" stores 0x3002, which Status then
      // reports as reduced_code.
      faults_.reduced = raise ? std::optional<std::uint16_t>(0x3000 | code) : std::nullopt;
      break;
    case FaultKind::kInkReports:
      // Raising this fault turns reporting off, and DeviceId then answers INKW:0.
      faults_.ink_reports = !raise;
      break;
    case FaultKind::kInkLow:
    case FaultKind::kInkEmpty: {
      // Raising sets the level (5 % or empty; a box 95 % or wholly full); clearing stands for a
      // new cartridge or box.
      unsigned level = !raise ? 100 : spec->kind == FaultKind::kInkLow ? 5 : 0;
      // The box counts fullness, so its level is turned around. For example, "fault ink-empty 4"
      // makes the box 100 % full, "fault ink-low 4" makes it 95 % full, and "clear ink-low 1"
      // refills cyan to 100 %.
      if (code == kColourInks) level = 100 - level;
      // The ink branch of Control checks, saves and replies, and `ok` is passed straight through.
      return Control({"ink", std::to_string(code), std::to_string(level)}, now, ok);
    }
  }
  return Describe(now);
}

std::string VirtualPrinter::Describe(std::int64_t now) const {
  const StatusFields f = Status(now);
  nlohmann::json j;
  j["answering"] = Answering(now);
  j["job_state"] = f.job_state;
  j["device_state"] = f.device_state;
  j["inks"] = f.ink;
  j["waste"] = state_.waste;
  j["warnings"] = f.warnings;
  j["operator_calls"] = f.operator_calls;
  j["service_calls"] = f.service_calls;
  j["jobs_pending"] = jobs_.size();
  j["port_resets"] = port_resets_;
  j["connections"] = {{"open", link_.open}, {"held_bytes", link_.held_bytes}};
  // A null value when no operation is running.
  j["operation"] = operation_ ? nlohmann::json(operation_->spec->name) : nlohmann::json();
  j["last_operation"] =
      last_operation_ ? nlohmann::json(last_operation_->spec->name) : nlohmann::json();
  j["last_error"] = last_error_;
  if (!save_error_.empty()) j["save_error"] = save_error_;
  j["faults"] = {{"no_answer", faults_.no_answer},
                 {"stall", faults_.stall},
                 {"reduced", faults_.reduced ? *faults_.reduced : 0},
                 {"ink_reports", faults_.ink_reports}};
  // The state is parsed back from its JSON text so it nests as an object and not as a string.
  j["state"] = nlohmann::json::parse(StateToJson(state_));
  return DumpJson(j);
}

}  // namespace vtx52::printer
