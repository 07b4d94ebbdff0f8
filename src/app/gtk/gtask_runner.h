#pragma once

#include <condition_variable>
#include <mutex>

#include "app/bridge/command_handler.h"

namespace quorlet::app {

// Runs work on GLib's worker threads and its completion on the main context of the thread
// that started it (the UI thread).
class GTaskRunner final : public TaskRunner {
 public:
  void run(std::function<Result<nlohmann::ordered_json>()> work,
           std::function<void(Result<nlohmann::ordered_json>)> done) override;
  // Returns once no work runs: before the program destroys what the work uses.
  void wait_until_idle() override;

 private:
  void work_finished();

  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace quorlet::app
