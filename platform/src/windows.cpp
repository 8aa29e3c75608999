// The process's window registry: titles, sends that wait for the receiver, posts, workers.
#include "vtx52/platform/windows.h"

#include <algorithm>

namespace vtx52::platform {

// Only the first call does anything: exchange makes repeats return early, and the callbacks are
// moved out under the lock but run after it is released, on the requesting thread.
void StopSignal::Request() {
  std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
  {
    std::lock_guard lock(mutex_);
    if (requested_.exchange(true)) return;
    callbacks.swap(callbacks_);
  }
  cv_.notify_all();
  for (auto& [id, callback] : callbacks) callback();
}

// True when the whole duration passed without a stop, false as soon as one is requested, including
// one requested before the call; requested_ is set under the same mutex, so no wake-up is lost.
bool StopSignal::SleepFor(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return !cv_.wait_for(lock, duration, [this] { return requested_.load(); });
}

// The check and the insertion share the lock with Request's swap, so each callback either lands in
// the list Request takes or runs here at once on the caller's thread, which then gets 0.
std::uint64_t StopSignal::OnStop(std::function<void()> callback) {
  {
    std::lock_guard lock(mutex_);
    if (!requested_) {
      callbacks_.emplace_back(next_id_, std::move(callback));
      return next_id_++;
    }
  }
  callback();
  return 0;
}

// Removing an id that Request has already taken out, or one never given, does nothing; such a
// callback may still be running on the stopping thread.
void StopSignal::RemoveCallback(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(callbacks_, [id](const auto& c) { return c.first == id; });
}

// One send waiting for its receiver: completed by the window's thread, or released when the
// window closes or the sender stops.
struct WindowRegistry::PendingSend {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  std::optional<std::int64_t> result;

  // The first caller wins and later calls are ignored, so whichever of the receiver, Unregister,
  // the sender's stop or a refused dispatch comes first decides the result.
  void Finish(std::optional<std::int64_t> value) {
    {
      std::lock_guard lock(mutex);
      if (done) return;
      done = true;
      result = value;
    }
    cv.notify_all();
  }
  bool finished() {
    std::lock_guard lock(mutex);
    return done;
  }
};

// Held by shared_ptr, so queued jobs and waiting senders keep an entry usable after Unregister has
// dropped it from the list; `open` under `mutex` tells them whether to deliver.
struct WindowRegistry::Entry {
  WindowId id = 0;
  std::string title;
  Receiver receiver;
  Dispatcher dispatcher;
  std::mutex mutex;
  bool open = true;
  std::vector<std::shared_ptr<PendingSend>> pending;
  std::vector<std::shared_ptr<StopSignal>> workers;
};

// A function-local static, built once on first use, even from several threads.
WindowRegistry& WindowRegistry::Instance() {
  static WindowRegistry registry;
  return registry;
}

WindowId WindowRegistry::Register(std::string title, Receiver receiver, Dispatcher dispatcher) {
  auto entry = std::make_shared<Entry>();
  entry->title = std::move(title);
  entry->receiver = std::move(receiver);
  entry->dispatcher = std::move(dispatcher);
  std::lock_guard lock(mutex_);
  entry->id = next_id_++;
  windows_.push_back(entry);
  return entry->id;
}

// Returns a shared owner, so the caller may keep using the entry after the lock is released, even
// if it is unregistered meanwhile.
std::shared_ptr<WindowRegistry::Entry> WindowRegistry::Find(WindowId id) const {
  std::lock_guard lock(mutex_);
  for (const auto& w : windows_)
    if (w->id == id) return w;
  return nullptr;
}

// Removing the entry from the list first means Find no longer returns it; then it is marked closed
// and its waiting sends and workers are released outside any lock. An unknown id does nothing, so
// a second Unregister is harmless.
void WindowRegistry::Unregister(WindowId id) {
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard lock(mutex_);
    const auto it =
        std::find_if(windows_.begin(), windows_.end(), [id](const auto& w) { return w->id == id; });
    if (it == windows_.end()) return;
    entry = *it;
    windows_.erase(it);
  }
  std::vector<std::shared_ptr<PendingSend>> pending;
  std::vector<std::shared_ptr<StopSignal>> workers;
  {
    std::lock_guard lock(entry->mutex);
    entry->open = false;
    pending.swap(entry->pending);
    workers.swap(entry->workers);
  }
  for (auto& p : pending) p->Finish(std::nullopt);
  for (auto& w : workers) w->Request();
}

bool WindowRegistry::IsOpen(WindowId id) const {
  return Find(id) != nullptr;
}

// With duplicate titles, the earliest registered window still open is returned.
std::optional<WindowId> WindowRegistry::FindByTitle(std::string_view title) const {
  std::lock_guard lock(mutex_);
  for (const auto& w : windows_)
    if (w->title == title) return w->id;
  return std::nullopt;
}

// Blocks until the receiver has run on the window's thread, or until the send is given up: nullopt
// when the window is missing or closed, the stop is already or later requested, or the dispatcher
// refuses.
std::optional<std::int64_t> WindowRegistry::Send(WindowId id, WindowMessage message,
                                                 StopSignal* stop) {
  const auto entry = Find(id);
  if (!entry || (stop && stop->requested())) return std::nullopt;
  auto pending = std::make_shared<PendingSend>();
  {
    std::lock_guard lock(entry->mutex);
    if (!entry->open) return std::nullopt;
    entry->pending.push_back(pending);
  }
  // Registered after the send is listed on the entry; a stop that came in between runs the
  // callback at once and finishes the send.
  const std::uint64_t callback =
      stop ? stop->OnStop([pending] { pending->Finish(std::nullopt); }) : 0;
  // The job may run after Send has returned, so it owns `entry` and `pending` rather than
  // borrowing them.
  const bool dispatched = entry->dispatcher([entry, pending, message = std::move(message)] {
    bool open = false;
    {
      std::lock_guard lock(entry->mutex);
      open = entry->open;
    }
    // A send already given up (window closed, sender stopped) is not delivered late.
    if (!open || pending->finished()) return pending->Finish(std::nullopt);
    pending->Finish(entry->receiver(message));
  });
  // A refused job will never run, so it is finished here and the wait below cannot hang.
  if (!dispatched) pending->Finish(std::nullopt);
  std::optional<std::int64_t> result;
  {
    std::unique_lock lock(pending->mutex);
    pending->cv.wait(lock, [&] { return pending->done; });
    result = pending->result;
  }
  // Erasing from `pending` is harmless when Unregister has already swapped the list out.
  if (stop) stop->RemoveCallback(callback);
  std::lock_guard lock(entry->mutex);
  std::erase(entry->pending, pending);
  return result;
}

// True only means the dispatcher accepted the job; the message is dropped if the window closes
// before it runs.
bool WindowRegistry::Post(WindowId id, WindowMessage message) {
  const auto entry = Find(id);
  if (!entry) return false;
  return entry->dispatcher([entry, message = std::move(message)] {
    {
      std::lock_guard lock(entry->mutex);
      if (!entry->open) return;
    }
    entry->receiver(message);
  });
}

void WindowRegistry::BindWorker(WindowId id, std::shared_ptr<StopSignal> stop) {
  const auto entry = Find(id);
  if (entry) {
    std::lock_guard lock(entry->mutex);
    if (entry->open) {
      entry->workers.push_back(std::move(stop));
      return;
    }
  }
  // A window that is gone or already closed leaves no one to stop the worker later, so it is
  // stopped here.
  stop->Request();  // the window is gone already: nothing to report to
}

void WindowRegistry::UnbindWorker(WindowId id, const std::shared_ptr<StopSignal>& stop) {
  const auto entry = Find(id);
  if (!entry) return;
  std::lock_guard lock(entry->mutex);
  std::erase(entry->workers, stop);
}

namespace {
// Set only while a worker's procedure runs on its thread; CurrentWorkerBinding returns a copy of
// it.
thread_local std::optional<WorkerBinding> current_binding;
}

std::optional<WorkerBinding> CurrentWorkerBinding() {
  return current_binding;
}

// Binding happens inside the new thread, so a window closed before it starts stops the worker
// through BindWorker. The thread's copy of stop_ keeps the signal alive, and `this` stays valid
// because the destructor joins.
WindowWorker::WindowWorker(WindowId window, std::function<std::int64_t()> procedure) {
  thread_ = std::thread([this, window, procedure = std::move(procedure), stop = stop_] {
    auto& registry = WindowRegistry::Instance();
    registry.BindWorker(window, stop);
    current_binding = WorkerBinding{window, stop};
    const std::int64_t result = procedure();
    current_binding.reset();
    registry.UnbindWorker(window, stop);
    // The result travels as an unsigned word: a procedure returning -1 posts 0xFFFFFFFFFFFFFFFF.
    registry.Post(window, {kWorkerEnded, static_cast<std::uint64_t>(result), 0, {}});
    finished_ = true;
  });
}

// RequestStop is called before Join, and the join means destruction waits until the procedure has
// returned.
WindowWorker::~WindowWorker() {
  RequestStop();
  Join();
}

// The joinable check makes a second Join, such as the destructor's after an explicit one,
// harmless.
void WindowWorker::Join() {
  if (thread_.joinable()) thread_.join();
}

HeadlessWindow::HeadlessWindow(std::string title, WindowRegistry::Receiver receiver,
                               WindowRegistry& registry)
    : registry_(registry) {
  thread_ = std::thread([this] { Loop(); });
  // The loop thread is started before registration, so queued work has somewhere to run. Once
  // closing_ is set, the dispatcher refuses work, and Send then releases its waiter at once.
  id_ = registry_.Register(std::move(title), std::move(receiver), [this](std::function<void()> f) {
    std::lock_guard lock(mutex_);
    if (closing_) return false;
    queue_.push_back(std::move(f));
    cv_.notify_one();
    return true;
  });
}

HeadlessWindow::~HeadlessWindow() {
  Close();
}

// Unregistering first releases the waiting sends and hides the window before the queue stops
// taking work.
void HeadlessWindow::Close() {
  registry_.Unregister(id_);
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  cv_.notify_one();
  // A thread cannot join itself, so Close called from within a receiver leaves the join undone.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void HeadlessWindow::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    // Leaves only when closing and empty, so work queued before Close still runs; those jobs find
    // the entry closed and only release their senders.
    if (queue_.empty()) return;
    auto work = std::move(queue_.front());
    queue_.pop_front();
    // Unlocked while the job runs, so the job can queue further work through the dispatcher
    // without blocking on this mutex.
    lock.unlock();
    work();
    lock.lock();
  }
}

}  // namespace vtx52::platform
