// The window registry: titles, sends that wait for the receiver's thread, posts, and workers
// that never hold up a window that goes away.
#include "vtx52/platform/windows.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace vtx52::platform {
namespace {

using namespace std::chrono_literals;

// Exercises the process-wide WindowRegistry with HeadlessWindow receivers. Send runs the handler
// on the window's own thread and returns its value, and Post queues messages that arrive in order.
// Unregister, or a StopSignal passed to Send, releases a Send waiting on a busy handler.
// WindowWorker threads bound to one window learn through CurrentWorkerBinding's stop signal when
// that window closes. StopSignal is also tested alone: Request wakes SleepFor, and each callback
// runs once.
TEST(WindowRegistry, SendRunsTheReceiverOnItsThreadAndReturnsItsResult) {
  std::thread::id receiver_thread;
  HeadlessWindow window("Sender test", [&](const WindowMessage& m) {
    receiver_thread = std::this_thread::get_id();
    // For wparam 20 and two data bytes the handler returns 20 * 2 + 2 = 42.
    return static_cast<std::int64_t>(m.wparam * 2 + m.data.size());
  });
  auto& registry = WindowRegistry::Instance();
  ASSERT_EQ(registry.FindByTitle("Sender test"), window.id());
  EXPECT_FALSE(registry.FindByTitle("Sender test "));  // titles match exactly
  const auto result = registry.Send(window.id(), {0x8003, 20, 0, {1, 2}});
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 42);
  // The handler ran on a thread other than the sender's.
  EXPECT_NE(receiver_thread, std::this_thread::get_id());
}

TEST(WindowRegistry, PostsArriveInOrderAfterwards) {
  std::mutex mutex;
  std::vector<std::uint32_t> seen;
  std::promise<void> all;
  HeadlessWindow window("Post test", [&](const WindowMessage& m) {
    std::lock_guard lock(mutex);
    seen.push_back(m.message);
    // The promise is set only when the third message arrives, and exactly once.
    if (seen.size() == 3) all.set_value();
    return std::int64_t{0};
  });
  auto& registry = WindowRegistry::Instance();
  for (std::uint32_t m : {1u, 2u, 3u}) EXPECT_TRUE(registry.Post(window.id(), {m, 0, 0, {}}));
  // Post returns before the handler runs, so the test waits up to 5 s for all three.
  ASSERT_EQ(all.get_future().wait_for(5s), std::future_status::ready);
  // The lock is needed because the handler's thread wrote seen.
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(WindowRegistry, ClosedWindowReleasesAPendingSendAndTakesNoMore) {
  std::promise<void> entered;
  std::promise<void> leave;
  auto leave_future = leave.get_future().share();
  HeadlessWindow window("Closing test", [&](const WindowMessage&) {
    entered.set_value();
    leave_future.wait();  // the dialog is busy when it goes away
    return std::int64_t{1};
  });
  auto& registry = WindowRegistry::Instance();
  // Send blocks until the handler returns or the window goes away, so it runs on another thread.
  auto sent = std::async(std::launch::async, [&] { return registry.Send(window.id(), {}); });
  // Waiting for entered makes sure the Send is in progress before the window is unregistered.
  entered.get_future().wait();
  registry.Unregister(window.id());
  ASSERT_EQ(sent.wait_for(5s), std::future_status::ready);
  // A Send released by unregistering yields no result, even though the handler would later return
  // 1.
  EXPECT_FALSE(sent.get());
  // Letting the handler finish allows the window's thread to end before the window is destroyed.
  leave.set_value();
  // Once unregistered, the id and title are unknown to every call.
  EXPECT_FALSE(registry.Send(window.id(), {}));
  EXPECT_FALSE(registry.Post(window.id(), {}));
  EXPECT_FALSE(registry.FindByTitle("Closing test"));
}

TEST(WindowRegistry, StopReleasesASendToABusyWindow) {
  std::promise<void> leave;
  auto leave_future = leave.get_future().share();
  HeadlessWindow window("Busy test", [&](const WindowMessage&) {
    leave_future.wait();
    return std::int64_t{1};
  });
  StopSignal stop;
  auto sent = std::async(std::launch::async,
                         [&] { return WindowRegistry::Instance().Send(window.id(), {}, &stop); });
  // The pause gives Send time to start waiting; the test does not rely on it, since Request must
  // release the Send either way.
  std::this_thread::sleep_for(50ms);
  stop.Request();
  ASSERT_EQ(sent.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(sent.get());
  leave.set_value();
}

TEST(StopSignal, WakesASleeperAndRunsCallbacksOnce) {
  StopSignal stop;
  int calls = 0;
  stop.OnStop([&] { ++calls; });
  const auto id = stop.OnStop([&] { calls += 100; });
  // The removed callback must never run, so calls ends at 1, not 101.
  stop.RemoveCallback(id);
  const auto start = std::chrono::steady_clock::now();
  auto slept = std::async(std::launch::async, [&] { return stop.SleepFor(10s); });
  std::this_thread::sleep_for(50ms);
  stop.Request();
  // A second Request runs no callbacks again.
  stop.Request();
  // SleepFor gives false when woken by a stop, and true after a full sleep (see the poller below).
  EXPECT_FALSE(slept.get());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(stop.SleepFor(1ms));
  stop.OnStop([&] { calls += 10; });  // after the stop: at once
  // A callback added after the stop runs at once: 1 + 10 = 11.
  EXPECT_EQ(calls, 11);
}

// Two dialogs share one title; each worker reaches its own, and learns when it goes away.
TEST(WindowWorker, ReachesItsOwnWindowAndStopsWhenItCloses) {
  auto& registry = WindowRegistry::Instance();
  std::atomic<int> a_got{0}, b_got{0};
  std::promise<std::uint64_t> b_ended;
  HeadlessWindow a("Same title", [&](const WindowMessage& m) {
    if (m.message == 0x8002) ++a_got;
    return std::int64_t{0};
  });
  HeadlessWindow b("Same title", [&](const WindowMessage& m) {
    if (m.message == 0x8002) ++b_got;
    if (m.message == kWorkerEnded) b_ended.set_value(m.wparam);
    return std::int64_t{0};
  });
  // report returns 7 when the send reached the bound window, -1 with no binding, and -2 when the
  // send failed.
  auto report = [&registry] {
    const auto binding = CurrentWorkerBinding();
    if (!binding) return std::int64_t{-1};
    return registry.Send(binding->window, {0x8002, 0, 0, {}}, binding->stop.get())
               ? 7
               : std::int64_t{-2};
  };
  {
    // Join waits for report to finish; the worker is destroyed when the block ends.
    WindowWorker worker(b.id(), report);
    worker.Join();
  }
  ASSERT_EQ(b_ended.get_future().wait_for(5s), std::future_status::ready);
  // Nothing reaching a shows the binding targets the window id, not the shared title.
  EXPECT_EQ(a_got, 0);
  EXPECT_EQ(b_got, 1);

  // A worker polling with pauses ends within one pause once its window closes.
  std::atomic<bool> returned{false};
  auto poller = std::make_unique<WindowWorker>(a.id(), [&] {
    const auto binding = CurrentWorkerBinding();
    // The loop runs until SleepFor returns false, which happens once a closes.
    while (binding->stop->SleepFor(500ms)) {
    }
    returned = true;
    return std::int64_t{0};
  });
  std::this_thread::sleep_for(50ms);
  const auto closed_at = std::chrono::steady_clock::now();
  a.Close();
  // Polls for up to one second.
  for (int i = 0; i < 100 && !returned; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(returned);
  // Returning within 500 ms means the close cut the current pause short.
  EXPECT_LT(std::chrono::steady_clock::now() - closed_at, 500ms);
  poller.reset();
  // The test thread itself has no binding.
  EXPECT_FALSE(CurrentWorkerBinding());  // this thread is no worker
}

}  // namespace
}  // namespace vtx52::platform
