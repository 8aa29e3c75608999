// Each wait's polling rule, its condition and the messages it sends on the way and at the end.
#include "vtx52/status/waits.h"

#include <algorithm>

#include "vtx52/status/parsed_status.h"

namespace vtx52::status {
namespace {

using Clock = std::chrono::steady_clock;
using platform::kWmCommand;
using platform::WindowMessage;

constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kBang = 0x21;

// The DOC list as the waits scan it: whole two-byte entries from value byte 1 up to "DSC:",
// without the empty slots.
std::vector<std::uint16_t> DocCodes(const ParsedStatus& s) {
  return s.operator_calls();
}

bool DocEmpty(const ParsedStatus& s) {
  return s.text().Value(Tag::kDOC, 1) == 0;
}
bool DscClear(const ParsedStatus& s) {
  return s.text().Value(Tag::kDSC, 1) == 0;
}
bool DscRaised(const ParsedStatus& s) {
  const auto b = s.text().Value(Tag::kDSC, 1);
  return b && *b != 0;
}
bool Idle(const ParsedStatus& s) {
  const auto dbs = s.device_state();
  return s.job_state() == 0 && dbs && (*dbs == 0 || *dbs == 7);
}

// A cartridge entry: code blank or '!' (as allowed), detail with bit 2 set and bits 0, 1, 3 clear.
bool HasCartridgeEntry(const ParsedStatus& s, bool blank_too) {
  for (const auto entry : DocCodes(s)) {
    const auto code = static_cast<std::uint8_t>(entry >> 8);
    const auto detail = static_cast<std::uint8_t>(entry);
    if ((code == kBang || (blank_too && code == kBlank)) && (detail & 0x0F) == 0x04) return true;
  }
  return false;
}

// '!' followed by 15 in the DOC values, read byte by byte until a 3, a 9 or a colon.
bool TanksReleased(const ParsedStatus& s) {
  const ReplyText text = s.text();
  const auto at = text.Find(Tag::kDOC);
  if (!at) return false;
  const auto bytes = text.bytes();
  for (std::size_t i = *at + 4; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    if (b == 3 || b == 9 || b == ':') return false;
    if (b == kBang && i + 1 < bytes.size() && bytes[i + 1] == 15) return true;
  }
  return false;
}

// The state of one running wait: its reporter, its stop signal and its pauses.
class Poller {
 public:
  Poller(const StatusSource& source, WaitReporter& reporter, const WaitOptions& options)
      : source_(source), reporter_(reporter), options_(options), started_(Clock::now()) {}

  bool stopped() const {
    return stopped_ || (options_.stop && options_.stop->requested()) || !reporter_.alive();
  }

  // A fresh reply, unless the wait was told to stop.
  std::optional<QueryResult> Query() {
    if (stopped()) return std::nullopt;
    return source_();
  }
  bool Pause(std::chrono::milliseconds duration) {
    if (stopped()) return false;
    if (options_.stop) return options_.stop->SleepFor(duration);
    std::this_thread::sleep_for(duration);
    return true;
  }
  // One poll's pause: `first_pause` after the first query when the wait starts that way.
  bool PausePoll(bool short_first) {
    const bool first = polls_++ == 0;
    return Pause(short_first && first ? options_.first_pause : options_.poll);
  }
  bool Send(std::uint32_t message, std::uint64_t wparam, std::vector<std::uint8_t> data = {}) {
    if (stopped()) return false;
    if (!reporter_.Send(WindowMessage{message, wparam, 0, std::move(data)})) stopped_ = true;
    return !stopped_;
  }
  bool Command(std::uint64_t id) { return Send(kWmCommand, id); }

  bool PastEndWaitLimit() const {
    return options_.end_wait_limit && Clock::now() - started_ >= *options_.end_wait_limit;
  }

  // 0x8003 with the DBS byte and copies of the two PRG bytes, when both are present.
  bool SendProgress(const ParsedStatus& s) {
    const auto dbs = s.device_state();
    const auto prg = s.progress();
    if (!dbs || !prg) return true;
    return Send(kMsgProgress, *dbs, {prg->first, prg->second});
  }

 private:
  const StatusSource& source_;
  WaitReporter& reporter_;
  const WaitOptions& options_;
  Clock::time_point started_;
  int polls_ = 0;
  bool stopped_ = false;
};

// What one poll decided.
struct Outcome {
  bool done = false;
  std::int32_t result = 0;
};
constexpr Outcome kGoOn{};
Outcome Done(std::int32_t result) {
  return {true, result};
}

// The two idle waits: one query and a short pause first, then a query per poll.
std::int32_t IdleWait(Poller& p, bool (*reached)(const QueryResult&, const ParsedStatus&)) {
  for (;;) {
    const auto q = p.Query();
    if (!q) return 0;
    const ParsedStatus s(q->text);
    if (reached(*q, s)) return p.Send(kMsgReached, 0) ? 1 : 0;
    if (!p.PausePoll(true)) return 0;
  }
}

bool StopOrWaitReached(const QueryResult& q, const ParsedStatus& s) {
  return q.result == 1 && Idle(s);
}

bool InkRefreshReached(const QueryResult& q, const ParsedStatus& s) {
  if (q.result != 1) return false;
  const auto dbs = s.device_state();
  if (dbs == 0) return true;
  if (dbs != 1 || !s.Has(Tag::kDOC)) return false;
  const auto codes = DocCodes(s);
  return std::all_of(codes.begin(), codes.end(), [](std::uint16_t e) {
    const auto code = e >> 8;
    return code == 0x38 || code == 0x39 || code == 0x3A;
  });
}

// The poll of WaitClnStart.
Outcome CleaningStartPoll(Poller& p, const QueryResult& q, const ParsedStatus& s) {
  if (q.result == -1) return Done(p.Command(kCommandFailed) ? 1 : 0);
  if (q.result != 1) return kGoOn;
  const auto dbs = s.device_state();
  if (dbs == 3 || dbs == 8) return Done(p.Send(kMsgReached, 0) ? 1 : 0);
  if (const auto end = s.end()) {
    if (end->normal) return Done(p.Command(kCommandEndedFirst) ? 1 : 0);
    p.Command(kCommandFailed);
    return Done(0);
  }
  return kGoOn;
}

// The poll of the two end waits; `drains` adds MInkDrainsWaitEndDlg's DOC and DSC stops.
Outcome EndPoll(Poller& p, const QueryResult& q, const ParsedStatus& s, bool drains) {
  if (q.result == -1) return Done(p.Command(kCommandFailed) ? 1 : 0);
  if (q.result != 1) return kGoOn;
  if (const auto end = s.end()) {
    if (end->normal) return Done(p.Send(kMsgReached, 0) ? 1 : 0);
    p.Command(kCommandFailed);
    return Done(0);
  }
  if (!p.SendProgress(s)) return Done(0);
  if (drains) {
    for (const auto entry : DocCodes(s)) {
      if ((entry >> 8) != kBlank && (entry & 0x04) == 0) {
        p.Command(kCommandEndedFirst);
        return Done(0);
      }
    }
    if (DscRaised(s)) {
      p.Command(kCommandFailed);
      return Done(0);
    }
  }
  return kGoOn;
}

Outcome TankReleasePoll(Poller& p, const QueryResult& q, const ParsedStatus& s) {
  if (q.result == 1 && TanksReleased(s)) return Done(p.Send(kMsgReached, 0) ? 1 : 0);
  return kGoOn;
}

// The cartridge waits share their query-result handling.
std::optional<Outcome> CartridgeResult(Poller& p, const QueryResult& q) {
  if (q.result == 0) return Done(0);
  if (q.result == -1) return Done(p.Command(kCommandFailed) ? 1 : 0);
  return std::nullopt;
}

Outcome Reached(Poller& p) {
  return Done(p.Send(kMsgReached, kMsgReached) ? 1 : 0);
}

Outcome ReplacePoll(Poller& p, const QueryResult& q, const ParsedStatus& s) {
  if (auto o = CartridgeResult(p, q)) return *o;
  if ((Idle(s) && DocEmpty(s) && DscClear(s)) || HasCartridgeEntry(s, true)) return Reached(p);
  return kGoOn;
}

Outcome RemovePoll(Poller& p, const QueryResult& q, const ParsedStatus& s) {
  if (auto o = CartridgeResult(p, q)) return *o;
  if (HasCartridgeEntry(s, false)) return Reached(p);
  return kGoOn;
}

Outcome InsertPoll(Poller& p, const QueryResult& q, const ParsedStatus& s) {
  if (auto o = CartridgeResult(p, q)) return *o;
  if (DscRaised(s)) {
    p.Command(kCommandFailed);
    return Done(0);
  }
  if (DocEmpty(s) && s.device_state() == 3) return Reached(p);
  return kGoOn;
}

Outcome FillPoll(Poller& p, const QueryResult& q, const ParsedStatus& s) {
  if (q.result == 0 || (q.result == 1 && DscRaised(s))) return Done(0);
  if (q.result == -1) return Done(p.Command(kCommandFailed) ? 1 : 0);
  if (Idle(s) && DocEmpty(s) && DscClear(s)) return Reached(p);
  if (const auto doc = s.text().Values(Tag::kDOC, 1, 2); doc && !DocEmpty(s)) {
    const auto list = s.text().ListBytes(Tag::kDOC).value_or(*doc);
    const std::uint64_t wparam = (*doc)[0] * 256u + (*doc)[1];
    if (!p.Send(kMsgOperatorCall, wparam, {list.begin(), list.end()})) return Done(0);
  }
  if (!p.SendProgress(s)) return Done(0);
  return kGoOn;
}

using PollFn = Outcome (*)(Poller&, const QueryResult&, const ParsedStatus&);

// Query, decide, pause; `short_first` for the waits that begin with a short pause.
std::int32_t PollUntilDone(Poller& p, PollFn poll, bool short_first, bool end_wait) {
  for (;;) {
    const auto q = p.Query();
    if (!q) return 0;
    const Outcome o = poll(p, *q, ParsedStatus(q->text));
    if (o.done) return o.result;
    if (end_wait && p.PastEndWaitLimit()) {
      p.Command(kCommandFailed);
      return 0;
    }
    if (!p.PausePoll(short_first)) return 0;
  }
}

// Ink filling asks twice per poll; the second answer decides.
std::int32_t FillWait(Poller& p) {
  for (;;) {
    if (!p.Query()) return 0;
    if (!p.PausePoll(true)) return 0;
    const auto q = p.Query();
    if (!q) return 0;
    const Outcome o = FillPoll(p, *q, ParsedStatus(q->text));
    if (o.done) return o.result;
  }
}

}  // namespace

std::string_view WaitDialogTitle(WaitKind kind) {
  switch (kind) {
    case WaitKind::kStopOrWait:
    case WaitKind::kStopOrWaitInkRefresh:
      return "Brightlane BLX-7700C";
    default:
      return "Brightlane BLX-7700C ";
  }
}

std::int32_t RunWait(WaitKind kind, const StatusSource& source, WaitReporter& reporter,
                     const WaitOptions& options) {
  Poller p(source, reporter, options);
  switch (kind) {
    case WaitKind::kStopOrWait:
      return IdleWait(p, StopOrWaitReached);
    case WaitKind::kStopOrWaitInkRefresh:
      return IdleWait(p, InkRefreshReached);
    case WaitKind::kWaitClnStart:
      return PollUntilDone(p, CleaningStartPoll, false, false);
    case WaitKind::kWaitEndDlg:
      return PollUntilDone(
          p,
          [](Poller& p, const QueryResult& q, const ParsedStatus& s) {
            return EndPoll(p, q, s, false);
          },
          false, true);
    case WaitKind::kReleaseInkTankWait:
      return PollUntilDone(p, TankReleasePoll, false, false);
    case WaitKind::kMInkDrainsWaitEndDlg:
      return PollUntilDone(
          p,
          [](Poller& p, const QueryResult& q, const ParsedStatus& s) {
            return EndPoll(p, q, s, true);
          },
          false, true);
    case WaitKind::kStopOrWaitCRInkReplace:
      return PollUntilDone(p, ReplacePoll, true, false);
    case WaitKind::kStopOrWaitCRInkRemove:
      return PollUntilDone(p, RemovePoll, true, false);
    case WaitKind::kStopOrWaitCRInkInsert:
      return PollUntilDone(p, InsertPoll, false, false);
    case WaitKind::kStopOrWaitCRInkFill:
      return FillWait(p);
  }
  return 0;
}

WindowReporter::WindowReporter(WaitKind kind) : title_(WaitDialogTitle(kind)) {
  if (const auto binding = platform::CurrentWorkerBinding()) {
    window_ = binding->window;
    stop_ = binding->stop;
  } else {
    window_ = platform::WindowRegistry::Instance().FindByTitle(title_);
    stop_ = std::make_shared<platform::StopSignal>();
  }
}

bool WindowReporter::alive() const {
  if (stop_->requested()) return false;
  return !window_ || platform::WindowRegistry::Instance().IsOpen(*window_);
}

bool WindowReporter::Send(const platform::WindowMessage& message) {
  auto& registry = platform::WindowRegistry::Instance();
  if (stop_->requested()) return false;
  if (!window_) {
    // No dialog when the wait started: deliver to one that has appeared since, else drop.
    if (const auto found = registry.FindByTitle(title_))
      registry.Send(*found, message, stop_.get());
    return !stop_->requested();
  }
  return registry.Send(*window_, message, stop_.get()).has_value();
}

}  // namespace vtx52::status
