#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string_view>

#include "core/error.h"

namespace quorlet::app {

// The core's command table as the bridge sees it: run a named command with its argument
// object, and tell whether a command runs on the worker pool instead of the UI thread. Results
// keep the member order of their records.
struct CommandHandler {
  std::function<Result<nlohmann::ordered_json>(std::string_view name, const nlohmann::json& args)>
      run;
  std::function<bool(std::string_view name)> is_async;
};

// Runs work off the UI thread and hands its outcome back to the UI thread.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void run(std::function<Result<nlohmann::ordered_json>()> work,
                   std::function<void(Result<nlohmann::ordered_json>)> done) = 0;
  // Returns once no work runs: before the program destroys what the work uses. The outcomes
  // not yet handed back are never handed back once the UI thread has stopped.
  virtual void wait_until_idle() = 0;
};

// What the tray's menu does.
struct TrayActions {
  std::function<void()> open;
  std::function<void()> toggle_recording;
  std::function<void()> quit;
};

}  // namespace quorlet::app
