// The virtual BLX-7700C: jobs, operations, settings, inks and faults, and its status text.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cutter.h"
#include "job_model.h"
#include "operations.h"
#include "page_drawer.h"
#include "printer_state.h"
#include "status_text.h"

namespace vtx52::printer {

struct PrinterConfig {
  std::filesystem::path state_dir;  // state.json lives here
  std::filesystem::path out_dir;    // pages go here
  int page_ms = 300;                // printing time of one page
  int scale = 0;                    // PNG pixels are scale x scale dots; 0: a preview
  int silent_ms = 3000;             // how long a restart or power-off keeps the printer silent
  int end_keep_ms = 30000;          // how long END stays in the status after an operation
  int flash_ms = 3000;              // how long job state 5 shows after a cancel or a refusal
};

struct JobReport {
  bool accepted = false;
  std::string message;
  std::uint64_t job = 0;  // number of an accepted job; its pages go to out/job-NNNNNN
};

// Faults raised through the control interface.
struct Faults {
  std::set<std::uint16_t> operator_calls;  // DOC codes
  std::optional<std::uint16_t> service;    // DSC code
  bool no_answer = false;
  bool stall = false;
  std::optional<std::uint16_t> reduced;  // reduced reply with this DOC code
  bool ink_reports = true;               // device ID says whether ink warnings are reported
};

class VirtualPrinter {
 public:
  explicit VirtualPrinter(PrinterConfig config)
      : config_(std::move(config)),
        drawer_(std::make_unique<PageDrawer>(config_.out_dir, config_.scale)) {}

  bool Load(std::string& error);
  const PersistentState& state() const { return state_; }
  const PrinterConfig& config() const { return config_; }
  const Faults& faults() const { return faults_; }

  // Jobs: the server tells how many job connections are receiving; decoded jobs are submitted,
  // refused ones reported.
  void SetReceiving(int connections) { receiving_ = connections; }
  // How many connections are open and the bytes received or to be sent they hold, for `status`.
  struct LinkLoad {
    std::size_t open = 0;
    std::size_t held_bytes = 0;
  };
  void SetLinkLoad(LinkLoad load) { link_ = load; }
  // counted = false for commands written on the status channel: they are not a job.
  JobReport Submit(JobModel job, std::int64_t now, bool counted = true);
  JobReport Refuse(const StreamError& error, std::int64_t now);
  void Tick(std::int64_t now);
  bool Busy(std::int64_t now) const;
  // Jobs waiting or printing hold their decoded raster; the server stops reading further jobs
  // while this many are queued.
  bool QueueFull() const { return jobs_.size() >= kMaxQueuedJobs; }
  static constexpr std::size_t kMaxQueuedJobs = 2;

  // Status channel.
  bool Answering(std::int64_t now) const;
  bool Stalling() const { return faults_.stall; }
  std::vector<std::uint8_t> StatusText(std::int64_t now) const;
  StatusFields Status(std::int64_t now) const;
  std::string DeviceId() const;
  bool Reset(int code, std::int64_t now);
  void RequestRecord(std::uint8_t number, std::int64_t now);

  // Control interface: one command as words; the reply is a line of JSON.
  std::string Control(const std::vector<std::string>& words, std::int64_t now, bool& ok);
  std::string Describe(std::int64_t now) const;

 private:
  struct PendingJob {
    std::uint64_t number = 0;
    JobModel model;
    std::size_t next_page = 0;
    std::int64_t page_done_ms = -1;  // when the page in the works is done, -1 none
    bool drawing = false;            // the page in the works is with the drawer
  };

  bool Blocked() const;
  bool Printing(std::int64_t now) const;
  void StartOperation(int key, std::int64_t now);
  void FinishOperation(std::int64_t now);
  void ApplyJobCommands(const JobModel& job, std::int64_t now);
  void TakeDrawnPage();
  void FinishPage(const PageDrawer::Page& drawn);
  void UseInk(const stream::DecodedPage& page);
  void Save();
  std::string FaultCommand(const std::vector<std::string>& w, bool raise, std::int64_t now,
                           bool& ok);

  PrinterConfig config_;
  PersistentState state_;
  Faults faults_;
  int receiving_ = 0;
  LinkLoad link_;
  std::deque<PendingJob> jobs_;
  std::optional<RunningOperation> operation_;       // running
  std::optional<RunningOperation> last_operation_;  // ended, reported in END
  std::int64_t silent_until_ = 0;
  std::int64_t flash_until_ = 0;
  std::uint64_t port_resets_ = 0;  // RESET 0 and 2 since the start, shown by ctl status
  bool ready_state_ = true;        // DBS 7 after start until a job or sub-command 7023
  bool shake_mode_ = false;
  std::uint8_t tanks_out_ = 0;
  std::map<std::uint8_t, std::int64_t> records_;  // record number -> reported until
  std::string last_error_;
  std::string save_error_;
  Cutter cutter_;
  std::unique_ptr<PageDrawer> drawer_;  // last: its thread stops before the rest goes
};

}  // namespace vtx52::printer
