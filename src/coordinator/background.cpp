#include "coordinator/background.h"

namespace quorlet::coordinator {

OwnedThreads::~OwnedThreads() {
  shut_down();
}

void OwnedThreads::run(std::function<void()> task) {
  start(std::move(task));
}

// The timer waits on the owner's condition variable rather than on a stop token: on MinGW,
// std::stop_callback's hand-over goes through libstdc++'s atomic wait, which can miss its
// wake-up there and leave shut_down joining a thread that never ends.
void OwnedThreads::run_after(std::chrono::milliseconds delay, std::function<void()> task) {
  start([this, delay, task = std::move(task)] {
    {
      std::unique_lock lock(mutex_);
      if (shut_down_wake_.wait_for(lock, delay, [this] { return shutting_down_; })) return;
    }
    task();
  });
}

void OwnedThreads::start(std::function<void()> body) {
  std::vector<Worker> finished;
  {
    std::lock_guard lock(mutex_);
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto& worker = workers_.emplace_back(Worker{{}, done});
    worker.thread = std::jthread([body = std::move(body), done] {
      body();
      done->store(true);
    });
    // A finished thread still holds its stack until it is joined.
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->finished->load()) {
        finished.push_back(std::move(*it));
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Joined outside the lock; they have returned already.
}

void OwnedThreads::shut_down() {
  // A task being joined may start another one.
  for (;;) {
    std::vector<Worker> workers;
    {
      std::lock_guard lock(mutex_);
      shutting_down_ = true;
      workers.swap(workers_);
    }
    if (workers.empty()) return;
    // Wake every timer before the first join.
    shut_down_wake_.notify_all();
  }
}

}  // namespace quorlet::coordinator
