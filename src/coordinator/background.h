#pragma once

// Where the coordinator's background work runs: the processing of a stopped recording and the
// timer that hides an error. The program owns its threads; tests substitute their own queue.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorlet::coordinator {

class Background {
 public:
  virtual ~Background() = default;
  // Runs the task on a thread of its own, at once.
  virtual void run(std::function<void()> task) = 0;
  // Runs the task on a thread of its own once the delay has passed.
  virtual void run_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

// Threads that are joined, never detached: a task never outlives the services it uses. The
// destructor (or `shut_down`) drops the timers that have not fired and waits for the tasks that
// run; threads that have finished are joined as new ones start.
class OwnedThreads final : public Background {
 public:
  OwnedThreads() = default;
  OwnedThreads(const OwnedThreads&) = delete;
  OwnedThreads& operator=(const OwnedThreads&) = delete;
  ~OwnedThreads() override;

  void run(std::function<void()> task) override;
  void run_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  // Returns once nothing runs; tasks started meanwhile (a flow's last step) are waited for too.
  void shut_down();

 private:
  struct Worker {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  void start(std::function<void()> body);

  std::mutex mutex_;
  std::condition_variable shut_down_wake_;
  std::vector<Worker> workers_;
  bool shutting_down_ = false;
};

}  // namespace quorlet::coordinator
