// Top-level windows of this process, found by title, with synchronous sends and posts that run
// on each window's own thread: what the operation waits report to.
//
// A window is registered with a receiver (what handles a message, and returns its result) and a
// dispatcher (how a piece of work gets onto the window's thread). HeadlessWindow provides both
// with a thread of its own, for programs without a screen and for tests; the dialog layer plugs
// its dialogs in with its own dispatcher.
//
// A send never outlives its window: when the window is closed, or the sender is told to stop,
// a pending send returns at once without a result, so a worker never holds up the dialog that
// waits for it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Exported from libvtx52win.so, so that one registry serves the whole process.
#define VTX52_WINDOWS_API __attribute__((visibility("default")))

namespace vtx52::platform {

inline constexpr std::uint32_t kWmCommand = 0x0111;
inline constexpr std::uint32_t kWmApp = 0x8000;
// Posted by a worker started with StartWindowWorker when its procedure returns; wParam is the
// procedure's result. A dialog that gets it without an end message before knows its worker
// gave up.
inline constexpr std::uint32_t kWorkerEnded = kWmApp + 0x70;

struct WindowMessage {
  std::uint32_t message = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
  // Values the sender copied for the receiver (the sender's own buffers may be gone by the time
  // the message is read).
  std::vector<std::uint8_t> data;
};

using WindowId = std::uint64_t;

// A stop request shared by a worker and whoever may end it. Sleeping through it wakes at once.
class VTX52_WINDOWS_API StopSignal {
 public:
  void Request();
  bool requested() const { return requested_.load(); }
  // Sleeps for `duration`; false when the stop was requested before or during it.
  bool SleepFor(std::chrono::milliseconds duration);
  // Called (once) when the stop is requested; returns an id for RemoveCallback.
  std::uint64_t OnStop(std::function<void()> callback);
  void RemoveCallback(std::uint64_t id);

 private:
  std::atomic<bool> requested_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t next_id_ = 1;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks_;
};

class VTX52_WINDOWS_API WindowRegistry {
 public:
  using Receiver = std::function<std::int64_t(const WindowMessage&)>;
  // Runs the work on the window's thread later; false when the window can take no more work.
  using Dispatcher = std::function<bool(std::function<void()>)>;

  // The registry of this process.
  static WindowRegistry& Instance();

  WindowId Register(std::string title, Receiver receiver, Dispatcher dispatcher);
  // Closes the window: releases every send waiting on it and stops its bound workers. Messages
  // that reach its thread later are dropped.
  void Unregister(WindowId id);
  bool IsOpen(WindowId id) const;

  // The first open top-level window with exactly this title (the one registered first).
  std::optional<WindowId> FindByTitle(std::string_view title) const;

  // Hands the message to the window's thread and waits until its receiver returned. Empty when
  // the window is closed (before or while waiting) or `stop` was requested.
  std::optional<std::int64_t> Send(WindowId id, WindowMessage message, StopSignal* stop = nullptr);
  // Queues the message for the window's thread; false when the window is closed.
  bool Post(WindowId id, WindowMessage message);

  // Stop signals of the workers bound to a window; they are requested when it closes.
  void BindWorker(WindowId id, std::shared_ptr<StopSignal> stop);
  void UnbindWorker(WindowId id, const std::shared_ptr<StopSignal>& stop);

 private:
  struct Entry;
  struct PendingSend;
  std::shared_ptr<Entry> Find(WindowId id) const;
  mutable std::mutex mutex_;
  WindowId next_id_ = 1;
  std::vector<std::shared_ptr<Entry>> windows_;
};

// The window a worker thread started with StartWindowWorker reports to, with its stop signal;
// empty on any other thread.
struct WorkerBinding {
  WindowId window = 0;
  std::shared_ptr<StopSignal> stop;
};
VTX52_WINDOWS_API std::optional<WorkerBinding> CurrentWorkerBinding();

// A worker thread bound to one window: code on it that reports to "its dialog" reaches this
// window even when others share its title. The procedure's result is posted as kWorkerEnded.
class VTX52_WINDOWS_API WindowWorker {
 public:
  WindowWorker(WindowId window, std::function<std::int64_t()> procedure);
  WindowWorker(const WindowWorker&) = delete;
  WindowWorker& operator=(const WindowWorker&) = delete;
  // Requests the stop and joins.
  ~WindowWorker();
  void RequestStop() { stop_->Request(); }
  void Join();
  bool finished() const { return finished_.load(); }
  const std::shared_ptr<StopSignal>& stop() const { return stop_; }

 private:
  std::shared_ptr<StopSignal> stop_ = std::make_shared<StopSignal>();
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// A window with a thread and a message queue of its own, handling messages with a function.
// Registered at construction, closed and joined at destruction.
class VTX52_WINDOWS_API HeadlessWindow {
 public:
  HeadlessWindow(std::string title, WindowRegistry::Receiver receiver,
                 WindowRegistry& registry = WindowRegistry::Instance());
  HeadlessWindow(const HeadlessWindow&) = delete;
  HeadlessWindow& operator=(const HeadlessWindow&) = delete;
  ~HeadlessWindow();
  WindowId id() const { return id_; }
  // Closes the window now (what a dialog that goes away does).
  void Close();

 private:
  void Loop();
  WindowRegistry& registry_;
  WindowId id_ = 0;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace vtx52::platform
