#pragma once

// Where the coordinator's background work runs: the processing of a stopped recording and the
// timer that hides an error. The program uses free-running threads; tests substitute their own.

#include <chrono>
#include <functional>

namespace quorlet::coordinator {

class Background {
 public:
  virtual ~Background() = default;
  // Runs the task on a thread of its own, at once.
  virtual void run(std::function<void()> task) = 0;
  // Runs the task on a thread of its own once the delay has passed.
  virtual void run_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

// Ordinary threads that are never joined.
class DetachedThreads final : public Background {
 public:
  void run(std::function<void()> task) override;
  void run_after(std::chrono::milliseconds delay, std::function<void()> task) override;
};

}  // namespace quorlet::coordinator
