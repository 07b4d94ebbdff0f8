#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "app/bridge/command_handler.h"

namespace quorlet::program {

// Each piece of work on a thread of its own, its outcome handed to `post`, which takes it to the
// UI thread: for a form whose event loop has no worker pool.
class ThreadTaskRunner final : public app::TaskRunner {
 public:
  using Post = std::function<void(std::function<void()> task)>;

  explicit ThreadTaskRunner(Post post) : post_(std::move(post)) {}
  // Waits for the work that still runs: its threads use this runner to the end.
  ~ThreadTaskRunner() override;
  ThreadTaskRunner(const ThreadTaskRunner&) = delete;
  ThreadTaskRunner& operator=(const ThreadTaskRunner&) = delete;

  void run(std::function<Result<nlohmann::ordered_json>()> work,
           std::function<void(Result<nlohmann::ordered_json>)> done) override;
  void wait_until_idle() override;

 private:
  Post post_;
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace quorlet::program
