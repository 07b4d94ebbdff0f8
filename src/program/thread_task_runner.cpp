#include "program/thread_task_runner.h"

#include <memory>
#include <thread>

namespace quorlet::program {

ThreadTaskRunner::~ThreadTaskRunner() {
  wait_until_idle();
}

void ThreadTaskRunner::run(std::function<Result<nlohmann::ordered_json>()> work,
                           std::function<void(Result<nlohmann::ordered_json>)> done) {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  std::thread([this, work = std::move(work), done = std::move(done)]() mutable {
    auto outcome = std::make_shared<Result<nlohmann::ordered_json>>(work());
    // What the work holds goes before it counts as finished: after that the program may tear
    // down what it refers to.
    work = nullptr;
    post_([done = std::move(done), outcome] { done(std::move(*outcome)); });
    std::lock_guard lock(mutex_);
    if (--running_ == 0) idle_.notify_all();
  }).detach();
}

void ThreadTaskRunner::wait_until_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace quorlet::program
