#pragma once

#include <functional>
#include <memory>

namespace quorlet::cli {

// Calls `stop` on the first interruption (Ctrl+C, SIGINT or SIGTERM), from a thread of its
// own, until destroyed. Made before any other thread.
class StopOnInterrupt {
 public:
  explicit StopOnInterrupt(std::function<void()> stop);
  ~StopOnInterrupt();
  StopOnInterrupt(const StopOnInterrupt&) = delete;
  StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

 private:
  struct Waiter;
  std::unique_ptr<Waiter> waiter_;
};

}  // namespace quorlet::cli
