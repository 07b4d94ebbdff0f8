#pragma once

// A countdown test threads meet at, as std::latch. std::latch waits through libstdc++'s atomic
// wait, which on MinGW (no futex) can miss its wake-up and hang a test under Wine; a condition
// variable cannot.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace quorlet::testing {

class Latch {
 public:
  explicit Latch(std::ptrdiff_t count) : count_(count) {}

  void count_down() {
    std::lock_guard lock(mutex_);
    arrive();
  }

  void wait() {
    std::unique_lock lock(mutex_);
    reached_.wait(lock, [this] { return count_ <= 0; });
  }

  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    arrive();
    reached_.wait(lock, [this] { return count_ <= 0; });
  }

 private:
  void arrive() {
    if (--count_ == 0) reached_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable reached_;
  std::ptrdiff_t count_;
};

}  // namespace quorlet::testing
