/*
 * Runs tasks and delayed timers on OwnedThreads and checks how shut_down ends them: running tasks
 * are waited for, while timers that have not fired are dropped.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "coordinator/background.h"

namespace quorlet::coordinator {
namespace {

using namespace std::chrono_literals;

TEST(OwnedThreads, ShutDownDropsTimersThatHaveNotFiredAndWaitsForRunningTasks) {
  std::atomic<int> ran{0};
  {
    OwnedThreads threads;
    // The timer would add 100 and the task adds 1, so a total of 1 shows which of them ran.
    threads.run_after(1h, [&] { ran += 100; });
    threads.run([&] {
      std::this_thread::sleep_for(20ms);
      ++ran;
    });
    threads.shut_down();
    EXPECT_EQ(ran.load(), 1);
  }
  EXPECT_EQ(ran.load(), 1);
}

TEST(OwnedThreads, ATimerFiresAfterItsDelay) {
  std::mutex mutex;
  std::condition_variable fired_cv;
  bool fired = false;
  // Declared after the mutex, the condition variable and the flag, so it is destroyed before the
  // state its callback uses.
  OwnedThreads threads;
  threads.run_after(10ms, [&] {
    std::lock_guard lock(mutex);
    fired = true;
    fired_cv.notify_all();
  });
  std::unique_lock lock(mutex);
  EXPECT_TRUE(fired_cv.wait_for(lock, 30s, [&] { return fired; }));
}

// Timers racing the shutdown, many times: a lost wake-up would leave shut_down joining forever.
TEST(OwnedThreads, TimersRacingTheShutDownNeverHangIt) {
  for (int round = 0; round < 200; ++round) {
    OwnedThreads threads;
    for (int i = 0; i < 4; ++i)
      threads.run_after(std::chrono::milliseconds(i % 2), [] {});
    threads.shut_down();
  }
}

TEST(OwnedThreads, TasksStartedAfterTheShutDownDropTheirTimers) {
  std::atomic<bool> ran{false};
  OwnedThreads threads;
  threads.shut_down();
  threads.run_after(1h, [&] { ran = true; });
  // A repeated shut_down must return as well, even with an hour-long timer requested in between.
  threads.shut_down();
  EXPECT_FALSE(ran.load());
}

}  // namespace
}  // namespace quorlet::coordinator
