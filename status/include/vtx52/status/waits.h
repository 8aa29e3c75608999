// The operation waits: each polls the printer's status until its condition, reporting to its
// dialog by messages on the way and at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "vtx52/platform/windows.h"
#include "vtx52/status/query.h"

namespace vtx52::status {

enum class WaitKind {
  kStopOrWait,
  kStopOrWaitInkRefresh,
  kWaitClnStart,
  kWaitEndDlg,
  kReleaseInkTankWait,
  kMInkDrainsWaitEndDlg,
  kStopOrWaitCRInkReplace,
  kStopOrWaitCRInkRemove,
  kStopOrWaitCRInkInsert,
  kStopOrWaitCRInkFill,
};

// Messages a wait sends to its dialog.
inline constexpr std::uint32_t kMsgReached = platform::kWmApp + 2;       // wParam 0 or 0x8002
inline constexpr std::uint32_t kMsgProgress = platform::kWmApp + 3;      // DBS; data: PRG 1-2
inline constexpr std::uint32_t kMsgOperatorCall = platform::kWmApp + 4;  // DOC 1-2; data: DOC
inline constexpr std::uint64_t kCommandFailed = 1;                       // WM_COMMAND wParam
inline constexpr std::uint64_t kCommandEndedFirst = 6;                   // WM_COMMAND wParam

// The title of the dialog a wait reports to when it has no dialog of its own.
std::string_view WaitDialogTitle(WaitKind kind);

// Where a wait's messages go. False from Send: the dialog is gone or the wait was told to stop,
// and the wait ends.
class WaitReporter {
 public:
  virtual ~WaitReporter() = default;
  virtual bool Send(const platform::WindowMessage& message) = 0;
  // False once the dialog is gone: the wait ends before its next query.
  virtual bool alive() const { return true; }
};

struct WaitOptions {
  std::chrono::milliseconds first_pause{100};
  std::chrono::milliseconds poll{500};
  // The end waits give up after this long with WM_COMMAND 1 (result 0); empty: no limit.
  std::optional<std::chrono::milliseconds> end_wait_limit{std::chrono::minutes(30)};
  platform::StopSignal* stop = nullptr;  // ends the wait within one pause; result 0
};

using StatusSource = std::function<QueryResult()>;

// Runs one wait to its end and returns its result.
std::int32_t RunWait(WaitKind kind, const StatusSource& source, WaitReporter& reporter,
                     const WaitOptions& options = {});

// Reports to the window the calling worker is bound to (see platform::WindowWorker), else to
// the first window with the wait's title. Once that window has closed, or the worker's stop was
// requested, Send fails. With no window at all, messages are dropped and the wait goes on.
class WindowReporter : public WaitReporter {
 public:
  explicit WindowReporter(WaitKind kind);
  bool Send(const platform::WindowMessage& message) override;
  bool alive() const override;
  platform::StopSignal* stop() const { return stop_.get(); }

 private:
  std::string_view title_;
  std::optional<platform::WindowId> window_;
  std::shared_ptr<platform::StopSignal> stop_;
};

}  // namespace vtx52::status
