#pragma once

#include "app/command_handler.h"

namespace quorlet::app {

// Runs work on GLib's worker threads and its completion on the main context of the thread
// that started it (the UI thread).
class GTaskRunner final : public TaskRunner {
 public:
  void run(std::function<Result<nlohmann::ordered_json>()> work,
           std::function<void(Result<nlohmann::ordered_json>)> done) override;
};

}  // namespace quorlet::app
