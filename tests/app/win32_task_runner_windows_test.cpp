/*
 * Checks that work given to Win32TaskRunner runs away from the UI thread and that its answers come
 * back on it through a UiQueue. The test's own thread plays the UI thread, so answers and posted
 * tasks arrive only while pump_until runs its message loop. The tests therefore first wait for the
 * work or the posting thread to finish, and then pump until the expected number has arrived.
 */
#include "app/win32/win32_task_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace quorlet::app {
namespace {

using nlohmann::ordered_json;

// Runs the calling thread's message loop until `done` holds or the time runs out.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The wait below ends after 20 ms even without a message, so the condition and the time limit
  // are looked at again regularly.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    // Empties the queue completely, because the wait does not wake again for messages that were
    // already there when the queue was last looked at.
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  return true;
}

TEST(Win32TaskRunner, RunsWorkOffTheUiThreadAndAnswersOnIt) {
  // Declared before the runner and so destroyed after it: the queue is still there while the
  // runner shuts down.
  UiQueue ui;
  Win32TaskRunner runner(ui);
  const DWORD ui_thread = ::GetCurrentThreadId();
  constexpr int k_jobs = 20;
  // Atomic because the work counts from other threads. The two answer variables are plain, since
  // the answers are expected on this thread.
  std::atomic<int> off_ui{0};
  std::vector<int> answered;
  int answered_on_ui = 0;
  for (int i = 0; i < k_jobs; ++i) {
    runner.run(
        [i, ui_thread, &off_ui]() -> Result<ordered_json> {
          if (::GetCurrentThreadId() != ui_thread) ++off_ui;
          // Jobs 0, 5, 10 and 15 fail and are recorded as -1, which gives the 4 counted at the
          // end.
          if (i % 5 == 0) return Error{"job " + std::to_string(i) + " failed"};
          return ordered_json(i);
        },
        [&, ui_thread](Result<ordered_json> outcome) {
          if (::GetCurrentThreadId() == ui_thread) ++answered_on_ui;
          answered.push_back(outcome ? outcome->get<int>() : -1);
          if (!outcome) {
            EXPECT_TRUE(outcome.error().text.ends_with("failed"));
          }
        });
  }
  // Waits for the work alone. The answers still need the message loop, which is why they are
  // checked only after pumping.
  runner.wait_until_idle();
  EXPECT_EQ(off_ui, k_jobs);
  ASSERT_TRUE(pump_until([&] { return answered.size() == k_jobs; }));
  EXPECT_EQ(answered_on_ui, k_jobs);
  EXPECT_EQ(std::count(answered.begin(), answered.end(), -1), 4);
}

TEST(Win32TaskRunner, WaitsForRunningWorkBeforeCountingIdle) {
  UiQueue ui;
  Win32TaskRunner runner(ui);
  std::atomic<bool> finished{false};
  runner.run(
      [&finished]() -> Result<ordered_json> {
        // Long enough that a wait which returned too early would find the flag still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        finished = true;
        return ordered_json(nullptr);
      },
      [](Result<ordered_json>) {});
  runner.wait_until_idle();
  EXPECT_TRUE(finished);
}

TEST(UiQueue, RunsTasksFromAnotherThreadInTheirOrderOnTheUiThread) {
  UiQueue ui;
  std::vector<int> order;
  std::jthread poster([&ui, &order] {
    for (int i = 0; i < 100; ++i)
      ui.post([i, &order] { order.push_back(i); });
  });
  // All 100 tasks are posted before the loop first runs, so they must be held in the queue and
  // then run in the order of posting.
  poster.join();
  ASSERT_TRUE(pump_until([&] { return order.size() == 100; }));
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(order[i], i);
  // On the UI thread itself a task runs at once.
  bool ran = false;
  ui.run_or_post([&ran] { ran = true; });
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace quorlet::app
