#include "coordinator/background.h"

#include <condition_variable>
#include <stop_token>

namespace quorlet::coordinator {

OwnedThreads::~OwnedThreads() {
  shut_down();
}

void OwnedThreads::run(std::function<void()> task) {
  start([task = std::move(task)](std::stop_token) { task(); });
}

void OwnedThreads::run_after(std::chrono::milliseconds delay, std::function<void()> task) {
  start([delay, task = std::move(task)](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, delay, [] { return false; });
    if (!stop.stop_requested()) task();
  });
}

void OwnedThreads::start(std::function<void(std::stop_token)> body) {
  std::vector<Worker> finished;
  {
    std::lock_guard lock(mutex_);
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto& worker = workers_.emplace_back(Worker{{}, done});
    worker.thread = std::jthread([body = std::move(body), done](std::stop_token stop) {
      body(stop);
      done->store(true);
    });
    if (shutting_down_) worker.thread.request_stop();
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
    for (auto& worker : workers)
      worker.thread.request_stop();
  }
}

}  // namespace quorlet::coordinator
