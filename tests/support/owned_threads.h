#pragma once

// Background work on real threads, as in the program, but owned: the destructor cancels the
// timers that have not fired and joins every thread, so no task outlives the services it uses.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "coordinator/background.h"

namespace quorlet::testing {

class OwnedThreads final : public coordinator::Background {
 public:
  OwnedThreads() = default;
  OwnedThreads(const OwnedThreads&) = delete;
  OwnedThreads& operator=(const OwnedThreads&) = delete;
  ~OwnedThreads() override {
    // A task being joined may start another one.
    for (;;) {
      std::vector<std::jthread> threads;
      {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
      }
      if (threads.empty()) return;
      // Wake every timer before the first join.
      for (auto& thread : threads)
        thread.request_stop();
    }
  }

  void run(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    threads_.emplace_back([task = std::move(task)] { task(); });
  }

  void run_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    threads_.emplace_back([delay, task = std::move(task)](std::stop_token stop) {
      std::mutex mutex;
      std::condition_variable_any wake;
      std::unique_lock lock(mutex);
      wake.wait_for(lock, stop, delay, [] { return false; });
      if (!stop.stop_requested()) task();
    });
  }

 private:
  std::mutex mutex_;
  std::vector<std::jthread> threads_;
};

}  // namespace quorlet::testing
