// The virtual BLX-7700C: jobs, operations, settings and inks over time.
#include "printer.h"

#include "utility_picture.h"

#include <algorithm>

#include "info_records.h"
#include "page_output.h"
#include "settings_apply.h"

namespace vtx52::printer {
namespace {

constexpr std::int64_t kRecordKeepMs = 10000;

// Which ink each plane letter draws from (light inks from their full-strength tank).
int InkOfPlane(char letter) {
  constexpr std::pair<char, int> kPlanes[] = {{'K', 0}, {'C', 1}, {'M', 2},
                                              {'Y', 3}, {'c', 1}, {'m', 2}};
  for (auto [l, ink] : kPlanes) {
    if (l == letter) return ink;
  }
  return -1;  // the mask plane is not ink
}

}  // namespace

bool VirtualPrinter::Load(std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(config_.state_dir, ec);
  std::filesystem::create_directories(config_.out_dir, ec);
  return LoadState(config_.state_dir / "state.json", state_, error);
}

void VirtualPrinter::Save() {
  std::string error;
  if (!SaveState(config_.state_dir / "state.json", state_, &error)) save_error_ = error;
}

bool VirtualPrinter::Blocked() const {
  return !faults_.operator_calls.empty() || faults_.service.has_value() || tanks_out_ != 0 ||
         std::any_of(state_.ink_left.begin(), state_.ink_left.end(),
                     [](auto left) { return left == 0; }) ||
         state_.waste >= kWasteCapacity;
}

bool VirtualPrinter::Printing(std::int64_t now) const {
  (void)now;
  return !jobs_.empty() && jobs_.front().page_done_ms >= 0;
}

bool VirtualPrinter::Busy(std::int64_t now) const {
  return !jobs_.empty() || operation_.has_value() || receiving_ > 0 || now < silent_until_ ||
         drawer_->Busy();
}

bool VirtualPrinter::Answering(std::int64_t now) const {
  return !faults_.no_answer && now >= silent_until_;
}

JobReport VirtualPrinter::Refuse(const StreamError& error, std::int64_t now) {
  ++state_.counters.refused_jobs;
  last_error_ = "offset " + std::to_string(error.offset) + ": " + error.reason;
  flash_until_ = now + config_.flash_ms;
  Save();
  return {false, "job refused at " + last_error_};
}

JobReport VirtualPrinter::Submit(JobModel job, std::int64_t now, bool counted) {
  // Check every sub-command before anything changes, so a bad job changes nothing.
  for (const auto& sub : job.sub_commands) {
    const SubCommandEntry* spec = FindSubCommand(sub.template_id);
    if (spec && sub.data.size() != spec->data_length) {
      return Refuse({0, "sub-command " + std::to_string(sub.template_id) + " carries " +
                            std::to_string(sub.data.size()) + " data bytes, expected " +
                            std::to_string(spec->data_length)},
                    now);
    }
  }
  if (!counted) {
    ApplyJobCommands(job, now);
    return {true, "commands taken"};
  }
  ++state_.counters.jobs;
  ready_state_ = false;
  ApplyJobCommands(job, now);
  // A utility print has no raster of its own: the picture is the printer's pattern.
  if (job.utility_kind) {
    std::string error;
    if (!WriteUtilityPicture(config_.out_dir, state_.counters.jobs, *job.utility_kind, &error))
      last_error_ = error;
  }
  const std::size_t pages = job.pages.size();
  if (pages > 0) jobs_.push_back({state_.counters.jobs, std::move(job), 0, -1, false});
  Save();
  return {true,
          "job " + std::to_string(state_.counters.jobs) + " accepted, " + std::to_string(pages) +
              " page(s)",
          state_.counters.jobs};
}

void VirtualPrinter::ApplyJobCommands(const JobModel& job, std::int64_t now) {
  for (const auto& sub : job.sub_commands) {
    const SubCommandEntry* spec = FindSubCommand(sub.template_id);
    if (!spec) continue;
    switch (spec->action) {
      case SubAction::kSetting:
        ApplySetting(sub.template_id, sub.data, state_.settings);
        break;
      case SubAction::kOperation:
        StartOperation(sub.template_id, now);
        break;
      case SubAction::kTearOffRecord:
        RequestRecord(kTearOffRecord, now);
        break;
      case SubAction::kShakeMode:
        shake_mode_ = sub.data[0] == 1;
        break;
      case SubAction::kWake:
      case SubAction::kIgnored:
        break;
    }
  }
  for (auto number : job.record_requests) RequestRecord(number, now);
  for (int selector : job.operations) StartOperation(selector, now);
  if (job.utility_kind) StartOperation(kUtilityPrintKey + *job.utility_kind, now);
}

void VirtualPrinter::RequestRecord(std::uint8_t number, std::int64_t now) {
  if (MakeInfoRecord(number, state_.settings)) records_[number] = now + kRecordKeepMs;
}

void VirtualPrinter::StartOperation(int key, std::int64_t now) {
  const OperationKind* spec = FindOperation(key);
  if (!spec) return;
  if (operation_) FinishOperation(now);  // a new command ends the one before it
  RunningOperation op;
  op.spec = spec;
  op.started_ms = now;
  op.ends_ms = now + spec->duration_ms;
  op.failed = faults_.service.has_value();
  if (op.failed) op.ends_ms = now;
  operation_ = op;
  last_operation_.reset();
  ++state_.counters.operations;
}

void VirtualPrinter::FinishOperation(std::int64_t now) {
  RunningOperation op = *operation_;
  operation_.reset();
  if (!op.failed) {
    switch (op.spec->effect) {
      case OpEffect::kClean:
        for (auto& left : state_.ink_left) {
          const std::uint64_t use = kInkCapacityDots / 1000 * op.spec->amount;
          left -= std::min(left, use);
        }
        state_.waste += kWasteCapacity / 1000 * op.spec->amount;
        break;
      case OpEffect::kDrain:
      case OpEffect::kTankRelease:
        tanks_out_ = 0x0F;
        break;
      case OpEffect::kFill:
        tanks_out_ = 0;
        shake_mode_ = false;
        break;
      case OpEffect::kRestart:
      case OpEffect::kPowerOff:
        silent_until_ = now + config_.silent_ms;
        ready_state_ = true;
        jobs_.clear();
        break;
      case OpEffect::kNone:
        break;
    }
  }
  last_operation_ = op;
  last_operation_->ends_ms = now;
  Save();
}

void VirtualPrinter::Tick(std::int64_t now) {
  // A service call stops the running operation at once; it then ends as failed.
  if (operation_ && faults_.service && !operation_->failed) {
    operation_->failed = true;
    operation_->ends_ms = now;
  }
  if (operation_ && now >= operation_->ends_ms) FinishOperation(now);
  if (last_operation_ && now - last_operation_->ends_ms > config_.end_keep_ms) {
    last_operation_.reset();
  }
  std::erase_if(records_, [now](const auto& r) { return r.second < now; });
  TakeDrawnPage();
  if (jobs_.empty() || operation_ || now < silent_until_ || drawer_->Busy()) return;
  PendingJob& job = jobs_.front();
  if (job.page_done_ms < 0) {
    if (Blocked()) return;  // held until the fault is cleared
    job.page_done_ms = now + config_.page_ms;
  }
  if (now < job.page_done_ms) return;
  // The page's time is up; it is printed once its picture is drawn, off this thread.
  // A utility print's page carries no raster: its picture is the pattern drawn when it came.
  auto& page = job.model.pages[job.next_page];
  const bool files = !(job.model.utility_kind && page.height == 0);
  job.drawing = drawer_->Draw(job.number, std::move(page), files);
}

// A drawn page is printed: its ink is used, and its job moves on to the next page. The page of a
// job cancelled while it was drawn was printed all the same.
void VirtualPrinter::TakeDrawnPage() {
  const auto drawn = drawer_->TakeDrawn();
  if (!drawn) return;
  FinishPage(*drawn);
  if (jobs_.empty() || !jobs_.front().drawing || jobs_.front().number != drawn->job) return;
  PendingJob& job = jobs_.front();
  job.drawing = false;
  job.page_done_ms = -1;
  if (++job.next_page < job.model.pages.size()) return;
  // The job's last page asks for the cut after the last label as its job end does.
  const auto& last = job.model.pages.back();
  const bool cut_last =
      job.model.cut_after_last || (last.end && (last.end->flags & kEndCutLast) != 0);
  if (const auto cuts = cutter_.JobEnd(cut_last); cuts > 0) {
    state_.counters.cuts += cuts;
    Save();
  }
  jobs_.pop_front();
}

void VirtualPrinter::FinishPage(const PageDrawer::Page& drawn) {
  const stream::DecodedPage& page = drawn.page;
  if (!drawn.error.empty()) last_error_ = drawn.error;
  UseInk(page);
  state_.counters.pages += page.copies;
  state_.counters.cuts += cutter_.Page(drawn.job, page);
  Save();
}

void VirtualPrinter::UseInk(const stream::DecodedPage& page) {
  for (int i = 0; i < page.ink_planes; ++i) {
    const int ink = InkOfPlane(page.plane_name(i));
    if (ink < 0) continue;
    const std::uint64_t dots = page.dots[i] * page.copies;
    auto& left = state_.ink_left[ink];
    left -= std::min(left, dots);
    state_.waste = std::min(kWasteCapacity, state_.waste + dots / 100);
  }
}

bool VirtualPrinter::Reset(int code, std::int64_t now) {
  // Codes 0 and 2 cancel the job in progress; the menu commands 10-12 are taken and ignored.
  if (code == 0 || code == 2) {
    ++port_resets_;
    if (!jobs_.empty()) flash_until_ = now + config_.flash_ms;
    jobs_.clear();
    return true;
  }
  return code == 10 || code == 11 || code == 12;
}

}  // namespace vtx52::printer
