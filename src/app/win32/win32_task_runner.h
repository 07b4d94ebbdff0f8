#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/bridge/command_handler.h"
#include "app/win32/win32_ui_queue.h"

namespace quorlet::app {

// Runs work on the process's Windows thread pool and its completion on the UI thread, through
// the UI thread's queue.
class Win32TaskRunner final : public TaskRunner {
 public:
  explicit Win32TaskRunner(UiQueue& ui) : ui_(ui) {}
  void run(std::function<Result<nlohmann::ordered_json>()> work,
           std::function<void(Result<nlohmann::ordered_json>)> done) override;
  // Returns once no work runs: before the program destroys what the work uses.
  void wait_until_idle() override;

  struct Job;
  // Hands the outcome to the UI thread and counts the work as finished.
  void finish(std::function<void(Result<nlohmann::ordered_json>)> done,
              std::shared_ptr<Result<nlohmann::ordered_json>> outcome);

 private:
  UiQueue& ui_;
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace quorlet::app
